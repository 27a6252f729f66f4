/*
 * Paints the CPU Usage and Stack Usage rows, their header axes and the header text for the value
 * under the pointer. CPU rows turn a line's share into a bar starting at x = 70, where (row width
 * − 110) pixels stand for 100 %. Stack rows get their figures from a StackFigureSource through
 * RowFigures. StackUsagePainter carries the bytes-mode scale, which ComputeScale sets before the
 * rows of a paint and which PaintRow, PaintAxis and ValueAtX then read. In percent mode that scale
 * is not used, and 115 % fills the row.
 */
#include "viewer/timeline/usage_views.h"

#include <algorithm>

#include "viewer/platform/str_format.h"
#include "viewer/platform/text_fit.h"

namespace kvo {
namespace {

// The lowest value the pointer readouts return, so a pointer left of the bar start, or a
// zero-width header, still gives a small positive number.
constexpr double kMinValue = 0.00001;
// Above this, for either figure, FiguresText switches to whole thousands.
constexpr uint32_t kTextLimit = 99999;

// Bars end at a whole pixel; the fractional length is cut off as the
// device would.
int32_t BarEnd(int32_t from, double length) {
    // With kMinBarLength of 1.1, a bar still ends one pixel past its start.
    return from + static_cast<int32_t>(length);
}

}  // namespace

// --- CPU Usage ---

std::optional<Color> CpuBarColor(int32_t lineKind) {
    switch (lineKind) {
        case kLineTask:
            return kTaskBarColor;
        case kLineLsr:
            return kLsrBarColor;
        case kLineIdleTask:
            return kIdleTaskBarColor;
        case kLineStack:
            return std::nullopt;
        default:
            // Every kind not listed here, including unknown ones, gets the ISR colour.
            return kIsrBarColor;
    }
}

std::optional<double> CpuRowShare(const EVENT_LIST_TYPE& line) {
    // Only the stack line has no colour, so it is the only line without a CPU row.
    if (!CpuBarColor(line.lineKind))
        return std::nullopt;
    return static_cast<double>(line.share);
}

void PaintCpuRow(Canvas& canvas, const EVENT_LIST_TYPE* line, const Rect& row) {
    if (line == nullptr)
        return;
    const std::optional<double> rowShare = CpuRowShare(*line);
    if (!rowShare)
        return;
    // CpuRowShare returned a value, so CpuBarColor has one for this kind as well.
    const Color color = *CpuBarColor(line->lineKind);
    const double share = *rowShare;
    canvas.DrawTextInRect(Rect{row.left, row.top, row.left + kCpuTextRight, row.bottom},
                          StrFormat("%3.2f%%", share), kTextRight | kTextVCenter);
    // Example: a 610-pixel row at 25 % gives 500 × 25 / 100 = 125, so the bar runs from x = 70 to
    // 195.
    const double length = std::max(
        static_cast<double>(row.right - row.left - kCpuBarSpare) * share / 100.0, kMinBarLength);
    canvas.FillRect(Rect{kCpuBarLeft, row.top + 2, BarEnd(kCpuBarLeft, length), row.bottom - 2},
                    color);
}

void PaintCpuAxis(Canvas& canvas, const Rect& header) {
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    const int32_t width = header.right - header.left - kCpuBarSpare;
    AxisLabelRow labels(canvas, header.left, header.right, header.bottom - 1, kAnchorBottom);
    for (int32_t p = 0; p <= 100; p += 10)
        labels.Draw(width * p / 100 + kCpuBarLeft, StrFormat("%i%%", p));
}

double CpuValueAtX(const Rect& header, int32_t x) {
    const int32_t width = header.right - header.left - kCpuBarSpare;
    if (width <= 0)
        return kMinValue;
    // Example: with a width of 500, x = 320 gives 250 × 100 / 500 = 50 %.
    const double value = static_cast<double>(x - kCpuBarLeft) * 100.0 / width;
    if (value <= kMinValue)
        return kMinValue;
    return std::min(value, 100.0);
}

std::string CpuHeaderText(double percent) {
    return StrFormat(" CPU Usage Percent %1.1f                     ", percent);
}

// --- Stack Usage ---

int32_t StackUsagePainter::FullWidth(const Rect& row) {
    // Example: a 700-pixel row gives (700 − 125) × 100 / 115 = 500 pixels for 100 %, so 115 %
    // reaches the row's right edge.
    return (row.right - row.left - kStackBarSpare) * 100 / kStackFullScale;
}

std::string StackUsagePainter::FiguresText(uint32_t used, uint32_t size) {
    if (used > kTextLimit || size > kTextLimit) {
        // Integer division truncates: 123456 of 200000 shows as "  123K/200K".
        return StrFormat("%5iK/%iK", static_cast<int>(used / 1000), static_cast<int>(size / 1000));
    }
    return StrFormat("%6i/%i", static_cast<int>(used), static_cast<int>(size));
}

void StackUsagePainter::ComputeScale(const std::vector<EVENT_LIST_TYPE>& lines,
                                     StackFigureSource& source) {
    // In percent mode the previous scale stays as it was.
    if (!stackInBytes_)
        return;
    // Starting at 100 keeps the scale at least 100 even when no task line has figures.
    int64_t used = 100;
    int64_t size = 100;
    for (const EVENT_LIST_TYPE& line : lines) {
        // Only task and idle-task lines set the scale; LSR and system stacks are left out.
        if (line.lineKind != kLineTask && line.lineKind != kLineIdleTask)
            continue;
        const std::optional<TaskStackFigures> task = source.TaskFigures(line.handle);
        if (!task)
            continue;
        used = std::max<int64_t>(used, task->stack.used);
        size = std::max<int64_t>(size, task->stack.size);
    }
    // Kept in int range: a damaged record must not turn the scale negative.
    constexpr int64_t kLimit = 1000000000;
    largestUsed_ = static_cast<int32_t>(std::min(used, kLimit));
    largestSize_ = static_cast<int32_t>(std::min(size, kLimit));
    // Rounds to the nearest hundred rather than up: 1234 gives 1200, so the largest bar can run
    // past the scale maximum.
    scaleMaximum_ = ((largestUsed_ + 50) / 100) * 100;
}

void PaintStackBar(Canvas& canvas,
                   const Rect& row,
                   double percent,
                   double length,
                   const StackBarColors& colors) {
    const int32_t top = row.top + 2;
    const int32_t bottom = row.bottom - 2;
    const int32_t end = BarEnd(kStackBarLeft, length);
    const int32_t w100 = StackUsagePainter::FullWidth(row);
    // The three fills are drawn in order, so each later colour covers the earlier one from its
    // start point to the bar end.
    canvas.FillRect(Rect{kStackBarLeft, top, end, bottom}, colors.bar);
    if (percent > 80.0)
        canvas.FillRect(Rect{kStackBarLeft + w100 * 80 / 100, top, end, bottom}, colors.above80);
    if (percent > 100.0)
        canvas.FillRect(Rect{kStackBarLeft + w100, top, end, bottom}, colors.above100);
}

double StackUsePercent(const StackFigures& figures) {
    if (figures.size == 0)
        return 0.0;
    return static_cast<double>(figures.used) * 100.0 / figures.size;
}

std::optional<StackRowFigures> StackUsagePainter::RowFigures(const EVENT_LIST_TYPE& line,
                                                             StackFigureSource& source) {
    StackRowFigures shown;
    switch (line.lineKind) {
        case kLineTask:
        case kLineIdleTask:
            shown.task = source.TaskFigures(line.handle);
            if (!shown.task)
                return std::nullopt;
            shown.stack = shown.task->stack;
            return shown;
        case kLineLsr: {
            const std::optional<StackFigures> lsr = source.LsrFigures(line.handle);
            // An LSR with a zero-size stack gets an empty row.
            if (!lsr || lsr->size == 0)
                return std::nullopt;
            shown.stack = *lsr;
            return shown;
        }
        case kLineStack:
            // The system stack line always gets a row.
            shown.stack = source.SystemStackFigures();
            return shown;
        default:
            return std::nullopt;
    }
}

void StackUsagePainter::PaintRow(Canvas& canvas,
                                 const EVENT_LIST_TYPE* line,
                                 const Rect& row,
                                 StackFigureSource& source) const {
    if (line == nullptr)
        return;
    const std::optional<StackRowFigures> shown = RowFigures(*line, source);
    if (!shown)
        return;
    const StackFigures& figures = shown->stack;
    const std::optional<TaskStackFigures>& task = shown->task;

    const int32_t w100 = FullWidth(row);
    double t = 0.0;
    double length = 0.0;
    if (!stackInBytes_) {
        // The cap stops the bar at 110 %, while the text still shows the full figures.
        t = std::min(StackUsePercent(figures), kStackPercentCap);
        length = t * w100 / 100.0;
    } else if (figures.size != 0 && scaleMaximum_ > 0) {
        // Example: used 600 against a scale of 1200, with w100 = 500, gives 250 pixels. t stays 0
        // here, so PaintStackBar adds no 80 % or 100 % colours in bytes mode.
        length = static_cast<double>(figures.used) * w100 / scaleMaximum_;
    }
    length = std::max(length, kMinBarLength);

    canvas.DrawTextInRect(row, FiguresText(figures.used, figures.size), kTextLeft | kTextVCenter);
    if (task && task->sharedStack) {
        canvas.DrawTextInRect(Rect{kStackMarkerLeft, row.top, kStackBarLeft, row.bottom}, "s",
                              kTextHCenter | kTextVCenter);
    }
    PaintStackBar(canvas, row, t, length,
                  figures.reliable ? kReliableStackColors : kQuestionableStackColors);

    // The depth the task's stack had when the capture was taken, as a place
    // within the bar (whose length stands for the high-water mark). Without
    // a mark there is nothing to scale it by.
    if (task && task->savedStackPointer != 0 && figures.used != 0) {
        // Unsigned: a saved pointer above the stack top wraps to a large depth and fails the check
        // below.
        const uint32_t depth = task->stackTop - task->savedStackPointer;
        if (depth <= kMaxStackPointerDepth) {
            // Example: depth 300 of 600 used on a 250-pixel bar puts the line at x = 125 + 125 =
            // 250.
            const int32_t x = kStackBarLeft + static_cast<int32_t>(depth * length / figures.used);
            canvas.DrawLine(Point{x, row.top}, Point{x, row.bottom}, colors::kWhite);
        }
    }
}

void StackUsagePainter::PaintAxis(Canvas& canvas, const Rect& header) const {
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    constexpr const char* kFiguresTitle = "  Used/Size";
    canvas.DrawTextAt(Point{2, header.bottom - 1}, kFiguresTitle, kAnchorLeft | kAnchorBaseline);
    const int32_t w100 = FullWidth(header);
    AxisLabelRow labels(canvas, header.left, header.right, header.bottom - 1, kAnchorBottom);
    labels.Reserve(2 + canvas.TextExtent(kFiguresTitle).width);
    if (stackInBytes_) {
        const int32_t maximum = std::max(scaleMaximum_, 1);
        // Example: a scale of 1200 gives a step of 300 and labels at 0, 300, … 1200. When the
        // scale is not a multiple of four, the last label falls short of the maximum.
        const int32_t step = std::max(maximum / 4, 1);
        for (int32_t v = 0; v <= maximum; v += step) {
            // The 64-bit product keeps w100 × v in range for scales up to the 10⁹ limit set in
            // ComputeScale.
            const int32_t x = static_cast<int32_t>(int64_t{w100} * v / maximum) + kStackBarLeft;
            labels.Draw(x, StrFormat("%i", v));
        }
        return;
    }
    for (int32_t p = 0; p <= 100; p += 10)
        labels.Draw(w100 * p / 100 + kStackBarLeft, StrFormat("%i%%", p));
}

double StackUsagePainter::ValueAtX(const Rect& header, int32_t x) const {
    const int32_t w100 = FullWidth(header);
    if (w100 <= 0)
        return kMinValue;
    const double a = x - kStackBarLeft;
    // Percent divides by the 100 % width, not the full row, so the right edge of the row reads
    // about 115.
    const double v = stackInBytes_ ? a * scaleMaximum_ : a * 100.0;
    return std::max(v / w100, kMinValue);
}

std::string StackUsagePainter::HeaderText(double value) const {
    if (stackInBytes_) {
        return StrFormat(
            " Stack Usage %5.0f bytes  s=shared stack    dim bars indicate questionable HWMs    "
            "          ",
            value);
    }
    return StrFormat(
        " Stack Usage %5.1f%%      s=shared stack    dim bars indicate questionable HWMs       "
        "       ",
        value);
}

}  // namespace kvo
