/*
 * Works out the figures of the Profile display from the capture's ProfileTable and paints them,
 * either as one bar and number per line or as one row of text per line in the wide table.
 * FrameCount gates everything: with no usable frames the rows show a two-line message and the
 * header stays blank. The unit and wide-table options pick the path in PaintRow, PaintBars and
 * WideTableText. The selected frame is read from the table and written back to it by Command and
 * PaintHeader, with -1 meaning all frames.
 */
#include "viewer/timeline/profile_view.h"

#include <algorithm>

#include "viewer/capture/line_model.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

// Any bar that would show at all is raised to this length, so the integer cast leaves it one pixel
// wide.
constexpr double kMinBarLength = 1.1;
// Percent bars shorter than this keep their length and truncate to nothing.
constexpr double kSmallestSliver = 0.01;
// Ten microseconds: above this a seconds bar gets at least the minimum length.
constexpr double kVisibleSeconds = 0.00001;
// A damaged counter must not ask for a bar wider than any screen.
constexpr double kMaxBarLength = 100000.0;

constexpr Color kOverheadColor{0, 0, 0};
constexpr Color kIsrColor{255, 0, 0};
constexpr Color kLsrColor{0, 128, 0};
constexpr Color kTaskColor{0, 0, 230};

constexpr char kNoProfiles[] = "No Profiles to Display. Make sure KVO_CFG_PROFILE is 1,";
constexpr char kNoWholeFrame[] = "and the target has captured at least one whole profile frame.";
constexpr char kRunLonger[] = "and you run the target for at least 20 seconds.";

}  // namespace

uint32_t ProfileView::FrameCount() const {
    // Until the table is ready its frame count is not read, so the display has no frames.
    if (!table_.ready)
        return 0;
    return table_.UsableFrameCount();
}

bool ProfileView::Command(int id) {
    // With no frames, last is -1, so next frame leaves the selection at -1 (all frames).
    const int32_t last = static_cast<int32_t>(FrameCount()) - 1;
    switch (id) {
        case kCmdProfileAllFrames:
            table_.selectedFrame = -1;
            return true;
        case kCmdProfilePreviousFrame:
            // From all frames (-1), previous goes to frame 0, as does previous on frame 0.
            table_.selectedFrame = std::max(table_.selectedFrame - 1, 0);
            return true;
        case kCmdProfileNextFrame:
            table_.selectedFrame = std::min(table_.selectedFrame + 1, last);
            return true;
        case kCmdProfilePercent:
            unit_ = kPercent;
            return true;
        case kCmdProfileSeconds:
            unit_ = kSeconds;
            return true;
        case kCmdProfileWideTable:
            wideTable_ = !wideTable_;
            return true;
        default:
            return false;
    }
}

bool ProfileView::CommandEnabled(int id) const {
    switch (id) {
        case kCmdProfilePreviousFrame:
            return table_.selectedFrame > 0;
        case kCmdProfileNextFrame:
            // With all frames selected (-1) this is true whenever there is a frame, and next then
            // picks frame 0.
            return table_.selectedFrame < static_cast<int32_t>(FrameCount()) - 1;
        default:
            return true;
    }
}

bool ProfileView::CommandChecked(int id) const {
    switch (id) {
        case kCmdProfileAllFrames:
            return table_.selectedFrame == -1;
        case kCmdProfilePercent:
            return unit_ == kPercent;
        case kCmdProfileSeconds:
            return unit_ == kSeconds;
        case kCmdProfileWideTable:
            return wideTable_;
        default:
            return false;
    }
}

int32_t ProfileView::LineVisible(int32_t line, size_t handleCount, uint32_t numTasks) const {
    if (line < 0)
        return -1;
    if (line < kFirstTaskLine)
        return 1;
    // Task line i stands for handle-table entry i - 2 (counted from 1).
    const int64_t entry = int64_t{line} - 2;
    if (entry > static_cast<int64_t>(handleCount) || entry > int64_t{numTasks} + 1)
        return -1;
    return 1;
}

std::optional<ProfileLine> ProfileView::Line(int32_t line,
                                             const std::vector<HandlePair>& pairs,
                                             const std::vector<std::string>& names,
                                             uint32_t numTasks) const {
    switch (line) {
        case 0:
            return ProfileLine{"Overhead", kLineOverhead, numTasks + 4, kOverheadColor, "Overhead"};
        case 1:
            return ProfileLine{"ISR total", kLineIsr, ProfileTable::kIsrColumn, kIsrColor,
                               "ISR total"};
        case 2:
            return ProfileLine{"LSR total", kLineLsr, ProfileTable::kLsrColumn, kLsrColor,
                               "LSR total"};
        default:
            break;
    }
    if (LineVisible(line, pairs.size(), numTasks) != 1)
        return std::nullopt;
    const size_t entry = static_cast<size_t>(line) - 3;
    // A handle with no name gets an empty title, and its padded name column is blank.
    const std::string name = entry < names.size() ? names[entry] : std::string();
    const uint32_t handle = pairs[entry].handle;
    return ProfileLine{StrFormat("%-18.18s   %8.8x", name.c_str(), handle),
                       kLineTask,
                       static_cast<uint32_t>(line),
                       kTaskColor,
                       name,
                       handle};
}

double ProfileView::Percent(int32_t frame, uint32_t column) const {
    double d = static_cast<double>(table_.countsPerFrame);
    if (frame < 0)
        d *= FrameCount();
    // A zero or negative denominator gives 0% rather than a division by it.
    if (d <= 0.0)
        return 0.0;
    return static_cast<double>(table_.Counter(frame, column)) * 100.0 / d;
}

double ProfileView::Seconds(int32_t frame, uint32_t column) const {
    // A table with no known count rate shows 0 seconds.
    if (table_.countsPerSecond == 0)
        return 0.0;
    return static_cast<double>(table_.Counter(frame, column)) /
           static_cast<double>(table_.countsPerSecond);
}

void ProfileView::PaintNoFrames(Canvas& canvas) const {
    canvas.DrawTextAt(Point{30, 50}, kNoProfiles, kAnchorLeft | kAnchorTop);
    // The second line depends on which display was chosen: percent bars, or seconds and the wide
    // table.
    const bool percentBars = unit_ == kPercent && !wideTable_;
    canvas.DrawTextAt(Point{30, 64}, percentBars ? kNoWholeFrame : kRunLonger,
                      kAnchorLeft | kAnchorTop);
}

void ProfileView::PaintRow(Canvas& canvas, const ProfileLine& line, const Rect& row) const {
    if (!HasFrames()) {
        PaintNoFrames(canvas);
        return;
    }
    if (wideTable_) {
        // The text rectangle reaches at least kWideContentWidth without clipping, so per-frame
        // columns run past the row's right edge.
        const Rect text{row.left, row.top, std::max(row.right, kWideContentWidth), row.bottom};
        canvas.DrawTextInRect(text, WideTableText(line.column),
                              kTextLeft | kTextVCenter | kTextNoClip);
        return;
    }
    PaintBars(canvas, line, row);
}

void ProfileView::PaintBars(Canvas& canvas, const ProfileLine& line, const Rect& row) const {
    const int32_t frame = table_.selectedFrame;
    // The room kept for the figures and margins is taken off the row width before scaling.
    const double width = row.right - row.left - kBarSpare;
    double length = 0.0;
    std::string text;
    if (unit_ == kPercent) {
        const double value = Percent(frame, line.column);
        text = StrFormat("%3.2f%%", value);
        length = width * value / 100.0;
        // Example: width 600 at 0.1% gives 0.6, which is raised to 1.1 and drawn one pixel wide;
        // 0.001% gives 0.006 and no bar.
        if (length >= kSmallestSliver && length <= kMinBarLength)
            length = kMinBarLength;
    } else {
        const double s = Seconds(frame, line.column);
        text = StrFormat("%1.6f", s);
        const double h = frame < 0 ? FrameCount() : 1.0;
        // Full length is one frame's worth of counts, or all frames' worth when all are selected.
        // The bar is the counter's share of it, so for seconds bars in a single frame it matches
        // the percent bar.
        const double full =
            static_cast<double>(table_.countsPerSecond) * table_.secondsPerFrame * h;
        if (full > 0.0)
            length = width * static_cast<double>(table_.Counter(frame, line.column)) / full;
        if (s > kVisibleSeconds)
            length = std::max(length, kMinBarLength);
    }
    // Negative lengths draw nothing, and a damaged counter cannot ask for an enormous fill.
    length = std::clamp(length, 0.0, kMaxBarLength);
    canvas.DrawTextInRect(Rect{row.left, row.top, row.left + kFiguresRight, row.bottom}, text,
                          kTextRight | kTextVCenter);
    canvas.FillRect(
        Rect{kBarLeft, row.top + 2, kBarLeft + static_cast<int32_t>(length), row.bottom - 2},
        line.color);
}

std::string ProfileView::WideTableText(uint32_t column) const {
    const int32_t selected = table_.selectedFrame;
    const uint32_t frames = FrameCount();
    std::string text;
    if (unit_ == kPercent) {
        // One figure for the selected frame; otherwise one figure per frame, in frame order.
        if (selected >= 0)
            return StrFormat(" %5.2f%%", Percent(selected, column));
        for (uint32_t f = 0; f < frames; ++f) {
            text += StrFormat(f == 0 ? "  %5.2f%%" : " %5.2f%%",
                              Percent(static_cast<int32_t>(f), column));
        }
        return text;
    }
    if (selected >= 0)
        return StrFormat(" %8.6f", Seconds(selected, column));
    for (uint32_t f = 0; f < frames; ++f)
        text += StrFormat(f == 0 ? " %8.6f" : "  %8.6f", Seconds(static_cast<int32_t>(f), column));
    return text;
}

std::string ProfileView::FrameLabel() const {
    if (table_.selectedFrame < 0)
        return "All     ";
    // Frames are shown counted from 1, e.g. index 2 of 5 prints as 3 of 5.
    return StrFormat("%i of %i   ", table_.selectedFrame + 1, static_cast<int>(FrameCount()));
}

void ProfileView::PaintHeader(Canvas& canvas, const Rect& header, uint32_t ticksPerSecond) {
    const uint32_t frames = FrameCount();
    if (frames == 0)
        return;
    // Runs on every header paint, so a selection past the current frame count is pulled back to
    // the last frame before any row uses it.
    table_.selectedFrame = std::min(table_.selectedFrame, static_cast<int32_t>(frames) - 1);
    const bool all = table_.selectedFrame < 0;
    const int32_t first = all ? 0 : table_.selectedFrame;
    const int32_t last = all ? static_cast<int32_t>(frames) - 1 : table_.selectedFrame;
    int64_t start = 0;
    int64_t end = 0;
    if (ticksPerSecond != 0) {
        // Both ends are whole seconds: integer quotients of kernel ticks.
        start = (static_cast<int64_t>(table_.Counter(first, ProfileTable::kTimeStampColumn)) -
                 table_.frameLength) /
                ticksPerSecond;
        end = static_cast<int64_t>(table_.Counter(last, ProfileTable::kTimeStampColumn)) /
              ticksPerSecond;
    }
    const int32_t y = header.bottom - 1;
    const uint32_t anchor = kAnchorLeft | kAnchorBaseline;
    canvas.DrawTextAt(Point{header.left + 30, y}, " Profile TimeFrame:    ", anchor);
    canvas.DrawTextAt(Point{header.left + 200, y}, FrameLabel(), anchor);
    canvas.DrawTextAt(
        Point{header.left + 290, y},
        StrFormat("%1.2f to %1.2f Seconds", static_cast<double>(start), static_cast<double>(end)),
        anchor);
}

}  // namespace kvo
