#pragma once
// Draws one timeline line in Event Timelines mode (run bars, kernel gaps,
// service-call brackets, ticks, error dots). The row caches and the time
// axis of the header have headers of their own, included here for callers.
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
#include "viewer/timeline/row_index_cache.h"
#include "viewer/timeline/row_picture_cache.h"
#include "viewer/timeline/time_axis.h"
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

// How a mark is drawn.
enum class MarkShape {
    kBar,       // a run of a task, LSR or ISR, or a kernel gap
    kBracket,   // a service call, from its entry to its return
    kTick,      // an LSR invoke, a user event or print
    kDot,       // an error
    kWideTick,  // a portal entry or exit
};

// Fills one mark for t1 .. t2 in the row; returns the width of the last
// rectangle drawn, or a negative code when the mark is outside the view.
int32_t drawMark(Canvas& canvas,
                 const Rect& row,
                 double vs,
                 double ve,
                 double t1,
                 double t2,
                 Color color,
                 MarkShape shape);

// Pixel of a time in a row (the conversion drawMark uses, before clamping).
int64_t TimeToPixel(const Rect& row, double vs, double ve, double t);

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

}  // namespace kvo
