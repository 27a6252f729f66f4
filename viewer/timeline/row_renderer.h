#pragma once
// Draws one timeline line in Event Timelines mode (run bars, kernel gaps,
// service-call brackets, ticks, error dots) and the time axis of the header.
//
// Paint cost does not grow with the capture: each line keeps a small index
// (run marks, error marks) so a row starts at the first mark in view by
// binary search, and a stretch of complete runs that all fall into one pixel
// column is drawn as the few fills that would be left on top (found in the
// line's PaintSummary), so the pixels are exactly those of drawing every
// mark in turn. A run too narrow to show its inside is drawn from the same
// tables without reading its marks.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "viewer/platform/canvas.h"
#include "viewer/timeline/paint_summary.h"
#include "viewer/timeline/timeline_data.h"

namespace kvo {

namespace timeline_colors {
inline constexpr Color kTask{0, 0, 230};
inline constexpr Color kLsr{0, 128, 0};
inline constexpr Color kIsr{255, 0, 0};
inline constexpr Color kKernelGap{255, 128, 0};
inline constexpr Color kCall{255, 255, 255};
inline constexpr Color kError{205, 0, 0};
inline constexpr Color kPortal{255, 0, 255};
inline constexpr Color kGuideline{232, 232, 232};
inline constexpr Color kHeaderFill{192, 192, 192};
inline constexpr Color kEdgeLight{255, 255, 255};
inline constexpr Color kEdgeDark{128, 128, 128};
inline constexpr Color kIdleName{148, 148, 255};
}  // namespace timeline_colors

// Results of drawMark besides a width.
inline constexpr int32_t kMarkBeforeView = -2;
inline constexpr int32_t kMarkAfterView = -1;

// Fills one mark shape (2, 3, 7, 9 bar; 5, 16 bracket; 10, 13, 14 tick;
// 11, 12 dot; 17, 18 wide tick) for t1 .. t2 in the row; returns the width of
// the last rectangle drawn, or a negative code when the mark is outside the view.
int32_t drawMark(Canvas& canvas,
                 const Rect& row,
                 double vs,
                 double ve,
                 double t1,
                 double t2,
                 Color color,
                 int shape);

// Pixel of a time in a row (the conversion drawMark uses, before clamping).
int64_t TimeToPixel(const Rect& row, double vs, double ve, double t);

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
    const LineIndex& For(const EVENT_LIST_TYPE& line);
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

struct RowContext {
    const TimelineData* data = nullptr;
    Rect row;  // left 0, right = pane width, top and bottom of the row
    double viewStart = 0.0;
    double viewEnd = 0.0;
    bool horizontalGuidelines = false;
    RowIndexCache* cache = nullptr;  // null: draw every mark in turn
};

// Draws one line in Event Timelines mode.
void DrawEventRow(Canvas& canvas, const RowContext& context, const EVENT_LIST_TYPE& line);

// The fills of each row for the last view it was drawn in, kept relative to
// the row's top: a repaint with an unchanged view (pointer moves, crosshair,
// scrolling rows) replays them instead of walking the marks again.
class RowPictureCache {
  public:
    void Clear() { rows_.clear(); }
    // Draws the row from the picture of the same view, or draws it afresh
    // and keeps the picture.
    void Draw(Canvas& canvas, const RowContext& context, const EVENT_LIST_TYPE& line);

    struct Shape {
        uint8_t kind = 0;  // 0 rectangle, 1 ellipse, 2 line
        Rect rect;         // lines: from (left, top) to (right, bottom)
        Color color;
    };
    struct Picture {
        double viewStart = 0.0;
        double viewEnd = 0.0;
        int32_t width = 0;
        int32_t height = 0;
        bool guidelines = false;
        std::size_t markCount = 0;
        int32_t lineKind = 0;
        std::vector<Shape> shapes;
    };

  private:
    // Keyed by the line's mark storage, which moves with the line when the
    // list is reordered.
    std::unordered_map<const EVENT_ARRAY_TYPE*, Picture> rows_;
};

// Ticks of the time axis: the ticks are k x unit for k = firstIndex,
// firstIndex + stride, ... up to lastIndex (integers, so that no rounding
// adds or drops a tick); step = unit x stride.
struct AxisTicks {
    int64_t firstIndex = 0;
    int64_t lastIndex = 0;
    int64_t stride = 1;
    double unit = 0.0;
    double step = 0.0;
    bool any = false;
    double First() const { return static_cast<double>(firstIndex) * unit; }
    double Last() const { return static_cast<double>(lastIndex) * unit; }
};
AxisTicks niceTicks(double viewStart, double viewEnd, int maxIntervals = 5);
// Label format for a tick step.
const char* AxisLabelFormat(double step);

// Draws the ticks and labels of the time axis into the header band.
void DrawTimeAxis(Canvas& canvas,
                  const Rect& header,
                  int maxIntervals,
                  double viewStart,
                  double viewEnd);

}  // namespace kvo
