// Painting of the Memory Map view: both bands with their areas, names and
// addresses, the magnifier, the legend and the texts above the bands.
#include <algorithm>
#include <limits>

#include "viewer/kernel/kernel_release.h"
#include "viewer/memmap/memmap_scale.h"
#include "viewer/memmap/memmap_view.h"
#include "viewer/memmap/region_type.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

// Minimum distance between the left edges of two neighbouring vertical addresses (see the test in
// PaintSegment).
constexpr int kLabelSpacing = 12;

constexpr Color kGreyBars = Color::FromRgb(0xC0C0C0);
constexpr Color kGreyPen = Color::FromRgb(0xB4B4B4);
constexpr Color kRed = Color::FromRgb(0xFF0000);
constexpr Color kBackgroundRegion = Color::FromRgb(0x80FF80);

const Font kTitleFont{"Arial", 20, kFontWeightBold};
const Font kLineFont{"Arial", 14, kFontWeightBold};
const Font kLabelFont{"Arial", 12, kFontWeightNormal};
const Font kVerticalFont{"Lucida Console", 12, kFontWeightNormal};

}  // namespace

// Returns the box the name takes when the caller draws it centred in `area`, or nothing when the
// name is empty, is too wide or tall, or meets any box in `taken`. The caller adds each accepted
// box to `taken`, so entries met earlier in the display list win when names would overlap.
std::optional<Rect> MemMapView::NameBox(const Canvas& canvas,
                                        const Rect& area,
                                        const std::string& name,
                                        const std::vector<Rect>& taken) {
    if (name.empty())
        return std::nullopt;
    const Size extent = canvas.TextExtent(name);
    // Two pixels of the width are kept free: in a 50-pixel area a 49-pixel name is rejected,
    // because 49 is more than 48.
    if (extent.width > area.Width() - 2 || extent.height > area.Height())
        return std::nullopt;
    const int left = area.left + (area.Width() - extent.width) / 2;
    const int top = area.top + (area.Height() - extent.height) / 2;
    const Rect box{left, top, left + extent.width, top + extent.height};
    for (const Rect& other : taken) {
        if (!box.Intersect(other).IsEmpty())
            return std::nullopt;
    }
    return box;
}

// Draws the part of one band covered by `seg`: the band's top and each region's rect come from the
// upper or lower set. Only lower-band calls add addresses, and `addressesEnd` carries the right
// end of the last written address from one call to the next, so addresses keep their spacing
// across neighbouring segments.
void MemMapView::PaintSegment(Canvas& canvas,
                              const MemorySegment& seg,
                              bool upper,
                              int& addressesEnd) {
    const int top = upper ? kUpperTop : kLowerTop;
    const int left = ToPixel(seg.left);
    const int right = ToPixel(seg.right);
    const Rect frame{left, top, right, top + kBandHeight};
    // In MPU mode, when both bits of mask 6 are set in the memory-map options, the segment's top
    // bar strip is filled first, so the region fills drawn later cover it wherever a region lies.
    if (model_.MpuMode() && (env_.memoryMapOptions & 6) == 6) {
        canvas.FillRect(Rect{left, top, right, top + kBarHeight}, kBackgroundRegion);
    }
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    canvas.SetFont(kLabelFont);
    // Names are shown whole inside their area and never over another name.
    std::vector<Rect> names;
    struct Label {
        int x;
        uint64_t address;
    };
    std::vector<Label> labels;
    for (const DisplayEntry& e : model_.DisplayList()) {
        const RegionRect& rr = upper ? e.region.upper : e.region.lower;
        // A rect whose left, right and bottom are all zero has no place in this band and is
        // skipped.
        if (rr.right == 0 && rr.left == 0 && rr.bottom == 0)
            continue;
        // Only regions that overlap the segment's inclusive address range are drawn.
        if (e.region.start > seg.end || e.region.end < seg.start)
            continue;
        const RegionStyle style = StyleOfRegionType(e.region.type);
        const Rect r{rr.left, rr.top, rr.right, rr.bottom};
        canvas.FillRect(r, Color::FromRgb(style.rgb));
        // Only the left and right edges are drawn, so neighbouring areas stay apart; the segment's
        // frame is drawn at the end.
        canvas.DrawLine(Point{r.left, r.top}, Point{r.left, r.bottom}, colors::kBlack);
        canvas.DrawLine(Point{r.right, r.top}, Point{r.right, r.bottom}, colors::kBlack);
        const std::string label =
            upper ? UpperBandLabel(e.region.type, e.region.name) : e.region.name;
        if (const std::optional<Rect> box = NameBox(canvas, r, label, names)) {
            canvas.SetTextColor(style.whiteText ? colors::kWhite : colors::kBlack);
            canvas.DrawTextInRect(r, label, kTextHCenter | kTextVCenter);
            names.push_back(*box);
        }
        // Bottom-bar regions of the lower band add their start and their first address after the
        // end. The 64-bit add keeps end + 1 from wrapping.
        if (!upper && style.bar == RegionBar::kBottom) {
            labels.push_back({r.left, e.region.start});
            labels.push_back({r.right, static_cast<uint64_t>(e.region.end) + 1});
        }
    }
    if (!labels.empty()) {
        canvas.SetFont(kVerticalFont);
        canvas.SetTextColor(colors::kBlack);
        // Each address stands whole in the window, apart from the one before.
        for (const Label& l : labels) {
            const std::string text = StrFormat("%8.8X", static_cast<unsigned>(l.address));
            const Size extent = canvas.TextExtent(text);
            // The text's height is its width on screen. It is centred on the area edge and held
            // inside the window: with l.x = 3 and a height of 10, 3 - 5 = -2 is clamped to 0.
            const int x = std::clamp(l.x - extent.height / 2, 0, width_ - extent.height);
            // Since addressesEnd is the previous x plus the height, a label needs x >= previous x
            // + max(12, height + 1). With a height of 10, a label 11 pixels after the last one is
            // skipped and one 12 pixels after it is drawn.
            if (x < addressesEnd + std::max(kLabelSpacing - extent.height, 1))
                continue;
            canvas.DrawVerticalText(Point{x, top + kBandHeight + 4 + extent.width}, text);
            addressesEnd = x + extent.height;
        }
    }
    // The two grey lines inside the band are drawn over the region fills, and the black frame
    // comes last so it stays on top.
    for (int bar = 1; bar < 3; ++bar) {
        const int y = top + bar * kBarHeight;
        canvas.DrawLine(Point{left, y}, Point{right, y}, kGreyBars);
    }
    canvas.FrameRect(frame, colors::kBlack);
}

// Frames the magnifier and writes the start and end of its range, each rounded down to a multiple
// of 4, above and below it.
void MemMapView::PaintMagnifier(Canvas& canvas) {
    const Rect mag = MagnifierRect();
    canvas.FrameRect(mag, colors::kBlack);
    canvas.SetFont(kLabelFont);
    canvas.SetTextColor(colors::kBlack);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    // Start above the left edge, end below the right edge: they never
    // overlap. Near the window's edges they move inside it.
    const std::string start = StrFormat("%8.8X", RoundDown4(rangeStart_));
    const std::string end = StrFormat("%8.8X", RoundDown4(rangeEnd_));
    // A start near the right edge is moved left so it stays whole. With mag.left 990, width_ 1000
    // and a text 60 pixels wide, it starts at 940; the end is kept from running off the left edge
    // in the same way.
    const int startLeft = std::clamp(mag.left, 0, width_ - canvas.TextExtent(start).width);
    const int endRight = std::clamp(mag.right, canvas.TextExtent(end).width, width_);
    canvas.DrawTextAt(Point{startLeft, mag.top - 2}, start, kAnchorLeft | kAnchorBottom);
    canvas.DrawTextAt(Point{endRight, mag.bottom + 2}, end, kAnchorRight | kAnchorTop);
}

// Draws the legend at fixed rows 680 to 705. Each item is a 21-pixel square plus a text box 6 to
// 98 pixels to its right, and the next square begins where that text box ends. The first square
// spans 80 to 101, its text 107 to 199, and the next square starts at 199. Unmapped gets a frame
// only.
void MemMapView::PaintLegend(Canvas& canvas) {
    const int top = 680;
    const int bottom = 705;
    canvas.SetFont(kLabelFont);
    canvas.SetTextColor(colors::kBlack);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    canvas.DrawTextInRect(Rect{10, top, 80, bottom}, "MPU Bar", kTextLeft | kTextVCenter);
    struct Item {
        const char* text;
        uint32_t rgb;
        bool filled;
    };
    const Item items[] = {{"Privileged", 0xFF7FAA, true},
                          {"Unprivileged", 0x4FB64D, true},
                          {"Background", 0x80FF80, true},
                          {"Overlap", 0xFF0000, true},
                          {"Unmapped", 0, false}};
    int x = 80;
    const int boxTop = top + 2;
    for (const Item& item : items) {
        const Rect box{x, boxTop, x + 21, boxTop + 21};
        if (item.filled)
            canvas.FillRect(box, Color::FromRgb(item.rgb));
        canvas.FrameRect(box, colors::kBlack);
        canvas.DrawTextInRect(Rect{box.right + 6, top, box.right + 98, bottom}, item.text,
                              kTextLeft | kTextVCenter);
        x = box.right + 98;
    }
}

void MemMapView::Paint(Canvas& canvas) {
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    canvas.SetTextColor(colors::kBlack);
    // Before kernel release 4.1.0 only the notice is drawn, and the layout is never built.
    if (KernelRelease{env_.kernelVersion} < release::k4_1_0) {
        canvas.SetFont(kLineFont);
        canvas.DrawTextAt(Point{30, 50}, "The Memory Map display is only", kAnchorLeft);
        canvas.DrawTextAt(Point{30, 64}, "available on kvo versions 4.1.0 and above.", kAnchorLeft);
        return;
    }
    // The layout must exist before width_, the bands and the magnifier are used below.
    EnsureLayout();
    canvas.DrawLine(Point{0, 29}, Point{width_, 29}, colors::kBlack);
    canvas.SetFont(kTitleFont);
    // The bold face is taller than its 18-pixel box: clipping would cut the
    // descenders, and the sub-title's box below is usually empty.
    canvas.DrawTextInRect(Rect{0, 35, width_, 53}, "Memory Map Overview (RAM)",
                          kTextHCenter | kTextVCenter | kTextNoClip);
    canvas.SetFont(kLineFont);
    if (!subTitle_.empty()) {
        canvas.DrawTextInRect(Rect{0, 53, width_, 69}, subTitle_, kTextHCenter | kTextVCenter);
    }
    if (model_.MpuMode())
        PaintLegend(canvas);
    // The font and colour are set again because PaintLegend leaves the label font selected.
    canvas.SetFont(kLineFont);
    canvas.SetTextColor(colors::kBlack);
    canvas.DrawTextInRect(AddressLineRect(), AddressLine(), kTextLeft | kTextVCenter);
    canvas.DrawTextInRect(TaskLineRect(), TaskLine(), kTextLeft | kTextVCenter);

    // The right end of the last address written under the lower band.
    int addressesEnd = std::numeric_limits<int>::min() / 2;
    // Upper segments come first, then the magnifier, then the lower band, so the lower band's
    // areas and addresses are drawn over anything that overlaps them.
    for (const MemorySegment& s : model_.Segments())
        PaintSegment(canvas, s, true, addressesEnd);
    PaintMagnifier(canvas);
    for (const MemorySegment& s : lower_)
        PaintSegment(canvas, s, false, addressesEnd);

    const Rect mag = MagnifierRect();
    const Rect lower = LowerBand();
    // Grey lines join the magnifier's bottom corners to the lower band's top corners, and two
    // 8-pixel black ticks mark the middle of the lower band.
    canvas.DrawLine(Point{mag.left, mag.bottom}, Point{lower.left, lower.top}, kGreyPen);
    canvas.DrawLine(Point{mag.right, mag.bottom}, Point{lower.right, lower.top}, kGreyPen);
    const int middle = (lower.left + lower.right) / 2;
    canvas.DrawLine(Point{middle, lower.top - 8}, Point{middle, lower.top}, colors::kBlack);
    canvas.DrawLine(Point{middle, lower.bottom}, Point{middle, lower.bottom + 8}, colors::kBlack);

    // The red reference lines are drawn last so they stay above areas and frames, and only when a
    // position is set.
    if (const auto x = ReferenceXUpper()) {
        const int px = ToPixel(*x);
        canvas.DrawLine(Point{px, kUpperTop}, Point{px, kUpperTop + kBandHeight}, kRed);
    }
    if (const auto x = ReferenceXLower()) {
        const int px = ToPixel(*x);
        canvas.DrawLine(Point{px, kLowerTop}, Point{px, kLowerTop + kBandHeight}, kRed);
    }
}

}  // namespace kvo
