#pragma once
// The time axis in the header band of the timeline panes: where its ticks
// fall, how their labels are formatted, and drawing them.

#include <cstdint>

#include "viewer/platform/canvas.h"

namespace kvo {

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
