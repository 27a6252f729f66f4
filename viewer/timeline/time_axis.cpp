/*
 * Turns a view range into time-axis ticks and draws them. niceTicks picks a power-of-ten step,
 * halves it when fewer than six intervals fit and strides by two past maxIntervals.
 * AxisLabelFormat picks the decimals from the final step, and DrawTimeAxis walks the integer tick
 * indices from first to last.
 */
#include "viewer/timeline/time_axis.h"

#include <algorithm>
#include <cmath>

#include "viewer/platform/str_format.h"
#include "viewer/platform/text_fit.h"
#include "viewer/timeline/row_renderer.h"

namespace kvo {

AxisTicks niceTicks(double viewStart, double viewEnd, int maxIntervals) {
    AxisTicks ticks;
    const double r = viewEnd - viewStart;
    // Negative, NaN or infinite ranges, and ends beyond 1e12, give no ticks (any stays false).
    if (!(r >= 0.0) || !std::isfinite(r) || std::fabs(viewEnd) > 1e12)
        return ticks;
    // An empty range still gets one unit interval ending at ceil(viewEnd): 2.3 gives ticks 2 and
    // 3.
    if (r == 0.0) {
        ticks.unit = 1.0;
        ticks.lastIndex = static_cast<int64_t>(std::ceil(viewEnd));
        ticks.firstIndex = ticks.lastIndex - 1;
        ticks.step = 1.0;
        ticks.any = true;
        return ticks;
    }
    // A power of ten at or above a tenth of the range, so the range spans at most about ten steps:
    // r = 3 gives 10^ceil(log10 0.3) = 1.
    const double step = std::pow(10.0, std::ceil(std::log10(r / 10.0)));
    if (!(step > 0.0) || !std::isfinite(step))
        return ticks;
    // last becomes the smallest multiple of step at or above viewEnd. first walks down to the
    // largest at or below viewStart, and n counts the intervals between.
    int64_t last = static_cast<int64_t>(std::trunc(viewEnd / step));
    if (static_cast<double>(last) * step < viewEnd)
        ++last;
    int64_t first = last;
    int n = 0;
    while (static_cast<double>(first) * step > viewStart && n < 1000) {
        --first;
        ++n;
    }
    ticks.unit = step;
    ticks.step = step;
    // View 0.2 .. 3.2 gives step 1, first 0, last 4 and n 4. Halving gives indices 0 .. 8, and 3.5
    // still covers 3.2, so last is 7. Seven intervals exceed 5, so stride 2 puts ticks at 0, 1, 2
    // and 3.
    if (n < 6) {
        // Half steps: indices count halves from here on.
        ticks.unit = step / 2.0;
        ticks.step = ticks.unit;
        first *= 2;
        last *= 2;
        if (static_cast<double>(first + 1) * ticks.unit <= viewStart)
            first += 1;
        if (viewEnd <= static_cast<double>(last - 1) * ticks.unit)
            last -= 1;
    }
    if (static_cast<double>(last - first) > maxIntervals) {
        ticks.stride = 2;
        ticks.step = ticks.unit * 2.0;
    }
    ticks.firstIndex = first;
    ticks.lastIndex = last;
    ticks.any = true;
    return ticks;
}

const char* AxisLabelFormat(double step) {
    if (step > 0.01)
        return "%.2f";
    if (step > 0.001)
        return "%.3f";
    if (step > 0.0001)
        return "%.4f";
    if (step > 0.00001)
        return "%.5f";
    if (step > 0.000001)
        return "%.6f";
    return "%.7f";
}

void DrawTimeAxis(Canvas& canvas,
                  const Rect& header,
                  int maxIntervals,
                  double viewStart,
                  double viewEnd) {
    const AxisTicks ticks = niceTicks(viewStart, viewEnd, maxIntervals);
    if (!ticks.any || !(ticks.step > 0.0))
        return;
    const char* format = AxisLabelFormat(ticks.step);
    // Labels stand whole in the band; a tick outside it has none.
    AxisLabelRow labels(canvas, header.left, header.right, header.bottom - 3, kAnchorBaseline);
    // At most a handful of intervals; the bound only guards odd inputs.
    int guard = 0;
    for (int64_t k = ticks.firstIndex; k <= ticks.lastIndex && guard < 64;
         k += ticks.stride, ++guard) {
        const double t = static_cast<double>(k) * ticks.unit;
        // Clamped before narrowing so a far-off tick cannot overflow int32; such ticks still draw
        // but get no label.
        const auto x = static_cast<int32_t>(std::clamp<int64_t>(
            TimeToPixel(header, viewStart, viewEnd, t) + header.left, -100000, 100000));
        canvas.DrawLine(Point{x, header.bottom}, Point{x, header.bottom - 4}, colors::kBlack);
        if (x >= header.left && x <= header.right)
            labels.Draw(x, StrFormat(format, t));
    }
}

}  // namespace kvo
