#pragma once
// Per-line lookup tables for painting timeline rows (run and error marks,
// run tables, kernel gaps, task switches, pixel column starts), so that a
// paint starts at the first mark in view instead of the first of the line.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "viewer/platform/canvas.h"
#include "viewer/timeline/paint_summary.h"
#include "viewer/timeline/timeline_data.h"

namespace kvo {

// Per-line lookup tables, built once per capture on first use.
class RowIndexCache {
  public:
    struct LineIndex {
        std::vector<int32_t> runMarks;    // marks of kinds 1, 2, 6, 7, 8, 9
        std::vector<int32_t> errorMarks;  // marks of kinds 11, 12
        // Runs of one kind that open and close in turn: the row may start at
        // the last run start before the view and fold dense columns.
        bool simple = false;
        // The line's whole runs, for folding dense columns (simple lines).
        PaintSummary summary;
        bool summaryBuilt = false;
    };

    // Forgets everything (new capture).
    void Clear();
    const LineIndex& For(const TimelineData& data, const EVENT_LIST_TYPE& line);
    // The run tables of a line (empty unless the line is simple); needs the
    // records for the kernel gaps of task runs.
    const PaintSummary& Summary(const TimelineData& data, const EVENT_LIST_TYPE& line);
    // Bytes held by the run tables built so far.
    std::size_t SummaryBytes() const;
    // Records j that end an LSR or ISR and are followed by an LSR enter.
    const std::vector<int32_t>& Gaps(const TimelineData& data);
    // Whether record e - 1 is an LSR exit (one bit per record, so the test
    // does not touch the large record array).
    bool AfterLsrExit(const TimelineData& data, int64_t e);
    // Whether the record times never decrease (searches by time need it).
    bool RecordsInOrder(const TimelineData& data);
    // Indices of the task switch records.
    const std::vector<int32_t>& TaskSwitches(const TimelineData& data);
    // Their times, in the same order (a compact copy for searches).
    const std::vector<double>& TaskSwitchTimes(const TimelineData& data);
    // For each pixel column of the row, the smallest time TimeToPixel puts
    // right of it; kept for the last view, so all rows of a paint share it.
    // Null when the view has no usable span.
    const std::vector<double>* ColumnStarts(const Rect& row, double vs, double ve);

  private:
    // Whether the times of the line's marks never decrease.
    bool MarkTimesInOrder(const TimelineData& data, const EVENT_LIST_TYPE& line);

    std::unordered_map<const EVENT_ARRAY_TYPE*, LineIndex> lines_;
    std::vector<int32_t> gaps_;
    std::vector<uint64_t> afterLsrExit_;
    bool gapsBuilt_ = false;
    bool recordsInOrder_ = true;
    std::vector<int32_t> switches_;
    std::vector<double> switchTimes_;
    bool switchesBuilt_ = false;
    struct ColumnStartsOfView {
        double vs = 0.0;
        double ve = 0.0;
        int32_t left = 0;
        int32_t right = 0;
        bool built = false;
        bool ok = false;
        std::vector<double> first;
    };
    ColumnStartsOfView columnStarts_;
};

}  // namespace kvo
