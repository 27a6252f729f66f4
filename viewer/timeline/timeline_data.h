#pragma once
// TimelineData: what the timelines window reads of a capture: records by
// index, the lines with their marks and the few queries the panes need
// (visibility, lines by row, nearest mark, zoom window). A view over the
// session's EventTrace; it owns nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/capture/event_record.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/line_model.h"

namespace kvo {

// The toolbar's line filters.
struct LineFilters {
    bool showTasks = true;
    bool showLsrs = true;
    bool showIsrs = true;
};

inline constexpr int kAnyMarkKind = 255;
// Rows are given to at most this many lines (indices 0 .. 998).
inline constexpr int32_t kMaxDrawnLines = 999;

// A mark found near a time.
struct NearestResult {
    int32_t recordIndex = -1;  // -1: none
    double time = 0.0;
};

class TimelineData {
  public:
    explicit TimelineData(EventTrace& trace) : trace_(trace) {}

    EventTrace& Trace() const { return trace_; }

    // Decoded records; the count never exceeds what the array holds.
    int32_t EventCount() const;
    // Any slot of the record array (marks may point past the count, to the
    // spare slot); none outside it.
    std::optional<EventRecord> Record(int64_t index) const;
    // Fields of a record for hot paths: 0.0 and -1 outside the array.
    double RecordTime(int64_t index) const {
        return Held(index) ? trace_.records().time(static_cast<std::size_t>(index)) : 0.0;
    }
    int RecordType(int64_t index) const {
        return Held(index) ? trace_.records().type(static_cast<std::size_t>(index)) : -1;
    }
    double FirstTime() const { return trace_.firstTime(); }
    double LastTime() const { return trace_.lastTime(); }
    // Smallest step between events, never below 1e-8 s.
    double MinInterval() const;
    uint32_t InternalError() const { return trace_.internalError(); }

    int32_t LineCount() const { return static_cast<int32_t>(trace_.lines().size()); }
    const EVENT_LIST_TYPE* Line(int32_t index) const;

    // -1 past the last line; 1 when the line is shown under the filters, 0
    // when a filter hides it, 2 for kinds no filter knows.
    int LineVisible(int32_t index, const LineFilters& filters) const;
    // Visible under the filters and not the null task: the line gets a row.
    bool LineDrawn(int32_t index, const LineFilters& filters) const;
    // The first line whose row number is `key`; null for none (or key <= 0).
    const EVENT_LIST_TYPE* FindLineByKey(int32_t key) const;
    int32_t FindLineIndexByKey(int32_t key) const;

    // Gives row numbers 1, 2, ... to the drawn lines (in list order, at most
    // the first 999 lines), 0 to every other line. Returns the row count.
    int32_t AssignRows(const LineFilters& filters) const;

    // The mark of `line` nearest to t among marks of `kind` (kAnyMarkKind =
    // all): the last mark at or before t, or the first after t when t lies
    // strictly beyond the midpoint between the two. Marks farther than
    // `window` seconds from t are not considered (negative = no limit); the
    // answer is the same as without the limit whenever it lies within it.
    NearestResult NearestMark(const EVENT_LIST_TYPE& line,
                              double t,
                              int kind,
                              double window = -1.0) const;
    // About n records around t: from the record n places before the index
    // (first record at or after t) + n / 2, kept within n .. count - 1. False
    // with fewer than 2 records.
    bool ZoomWindow(int32_t n, double t, double& start, double& end) const;
    // Index of the first record at or after t (EventCount() when none).
    int32_t FirstRecordAtOrAfter(double t) const;

    // The row text of a line: "%-18.18s   %8.8x" with name and handle.
    static std::string LineLabel(const EVENT_LIST_TYPE& line);
    static constexpr const char* kLineLabelHeader = " Name                 Handle";

    // Name tests on the first 12 characters, without regard to case.
    static bool IsNullTask(std::string_view name);
    static bool IsSystemStack(std::string_view name);

    // List reordering (indices into the line list).
    // Moves line `from` so that it stands directly before line `target`.
    void MoveBefore(int32_t from, int32_t target) const;
    void MoveToEnd(int32_t from) const;

  private:
    bool Held(int64_t index) const {
        return index >= 0 && index < static_cast<int64_t>(trace_.records().size());
    }

    EventTrace& trace_;
};

}  // namespace kvo
