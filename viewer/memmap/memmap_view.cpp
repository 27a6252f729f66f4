/*
 * Lays out and zooms the memory map's two bands. LayoutUpper puts every model segment side by side
 * on one shared bytes-per-pixel scale. The magnifier is a pixel span over that band, and
 * RangeFromMagnifier and MagnifierFromRange keep it in step with the address range
 * rangeStart_..rangeEnd_. UpdateCoverage derives the lower band's scale from the magnifier width,
 * LayoutLower cuts the visible parts of segments into lower_, and PlaceEntries stores each display
 * entry's rectangles in both bands. EnsureLayout reruns this chain whenever layoutValid_ is
 * cleared; zooms change the range and rebuild the magnifier from it.
 */
#include "viewer/memmap/memmap_view.h"

#include <algorithm>
#include <cmath>

#include "viewer/memmap/memmap_scale.h"
#include "viewer/memmap/region_type.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

// Zoom-in stops once the lower band shows fewer than 0.05 bytes per pixel, and every zoom step
// moves the range by at least 4 bytes.
constexpr double kMinZoomBytesPerPixel = 0.05;
constexpr double kMinZoomStep = 4.0;

// Width of the grab zone at each inner edge of the magnifier, from its pixel width. It is 0 up to
// 4 pixels and grows by one every 2 pixels, reaching 5 from 13 up. Example: width 9 gives 3.
int GripFor(int width) {
    if (width <= 4)
        return 0;
    if (width <= 6)
        return 1;
    if (width <= 8)
        return 2;
    if (width <= 10)
        return 3;
    if (width <= 12)
        return 4;
    return 5;
}

}  // namespace

std::string MemMapView::WindowTitle() {
    // The last number is padded to three digits, so 35 prints as 035.
    const std::string version = StrFormat("%1.1d.%1.1d.%1.1d.%3.3d", 5, 2, 0, 35);
    return StrFormat("%s   (v%s)", "Memory Map Overview", version.c_str());
}

Rect MemMapView::UpperBand() const {
    return Rect{kBandMargin, kUpperTop, width_ - kBandMargin, kUpperTop + kBandHeight};
}

Rect MemMapView::LowerBand() const {
    return Rect{kBandMargin, kLowerTop, width_ - kBandMargin, kLowerTop + kBandHeight};
}

Rect MemMapView::MagnifierRect() const {
    const int left = ToPixel(magLeft_);
    // The rectangle stays at least one pixel wide even when both magnifier edges meet.
    const int right = std::max(left + 1, ToPixel(magRight_));
    return Rect{left, kUpperTop - kMagnifierOverhang, right,
                kUpperTop + kBandHeight + kMagnifierOverhang};
}

void MemMapView::SetClientSize(int width, int height) {
    // Keeps the client at least two margins plus 2 pixels wide so the bands never get zero or
    // negative width. Example: width 10 becomes 18.
    width_ = std::max(width, 2 * kBandMargin + 2);
    height_ = height;
    // The upper layout must be redone before MagnifierFromRange maps the kept range onto the new
    // segment positions. Clearing layoutValid_ afterwards makes EnsureLayout redo the lower band
    // and the entries.
    LayoutUpper();
    if (hasMagnifier_)
        MagnifierFromRange();
    layoutValid_ = false;
    EnsureLayout();
}

void MemMapView::ResetState() {
    // With no magnifier, the next EnsureLayout creates the default one, and RangeFromMagnifier
    // replaces the initial range set here.
    hasMagnifier_ = false;
    reference_ = kNoReference;
    rangeStart_ = kInitialRangeStart;
    rangeEnd_ = kInitialRangeEnd;
    grip_ = 10;
    zoomInEnabled_ = true;
    zoomOutEnabled_ = true;
    current_.reset();
    drag_ = MemMapDrag::kNone;
    carry_ = 0;
    layoutValid_ = false;
}

void MemMapView::ModelRebuilt() {
    // Saves the range before ResetState wipes it, so an existing magnifier is rebuilt over the
    // same addresses in the new layout. Without one, EnsureLayout creates the default magnifier.
    const double start = rangeStart_;
    const double end = rangeEnd_;
    const bool had = hasMagnifier_;
    ResetState();
    LayoutUpper();
    if (had) {
        rangeStart_ = start;
        rangeEnd_ = end;
        hasMagnifier_ = true;
        MagnifierFromRange();
    }
    EnsureLayout();
}

void MemMapView::ToggleAllRam(uint32_t& stateFlag, bool mpuPresent, bool mpuSetting) {
    model_.SetAllRam(!model_.AllRam());
    // The state flag is zeroed before it goes to BuildModel.
    stateFlag = 0;
    model_.BuildModel(stateFlag, mpuPresent, mpuSetting);
    ModelRebuilt();
}

void MemMapView::ToggleMpuMode(uint32_t& stateFlag, bool mpuPresent, bool& mpuSetting) {
    // Without an MPU the setting becomes false whatever it was; with one it flips.
    mpuSetting = mpuPresent && !mpuSetting;
    stateFlag = 0;
    model_.BuildModel(stateFlag, mpuPresent, mpuSetting);
    ModelRebuilt();
}

void MemMapView::EnsureLayout() {
    // Returns early only when the layout is valid and a magnifier exists. Otherwise the whole
    // chain runs in this order, because each step reads what the one before computed.
    if (layoutValid_ && hasMagnifier_)
        return;
    LayoutUpper();
    if (!hasMagnifier_)
        CreateMagnifier();
    UpdateCoverage();
    LayoutLower();
    PlaceEntries();
    layoutValid_ = true;
}

// Algorithm: segments side by side, 14 pixels apart, sharing one scale.
void MemMapView::LayoutUpper() {
    std::vector<MemorySegment>& segs = model_.MutableSegments();
    const Rect band = UpperBand();
    uint64_t total = 0;
    for (const MemorySegment& s : segs)
        total += s.size;
    // One 14-pixel gap between each adjacent pair of segments, and none for zero or one segment.
    const int gaps = kSegmentGap * static_cast<int>(segs.size() > 0 ? segs.size() - 1 : 0);
    const double usable = std::max(1, band.Width() - gaps);
    // Spreads total - 1 bytes over the usable width so the last byte ends at the right edge.
    // Example: 1001 bytes over 200 usable pixels gives 5 bytes per pixel.
    upperBpp_ = total > 0 ? static_cast<double>(total - 1) / usable : 0.0;
    double x = band.left;
    for (MemorySegment& s : segs) {
        s.left = x;
        // With no scale (a total of 0 or 1 byte) a segment takes the whole usable width. Each
        // segment is at least 1 pixel wide and is cut at the band's right edge. Segments that
        // start past the band therefore still get 1 pixel beyond it.
        const double width = upperBpp_ > 0 ? static_cast<double>(s.size) / upperBpp_ : usable;
        s.right = std::max(std::min(s.left + width, static_cast<double>(band.right)), s.left + 1);
        x = s.right + kSegmentGap;
    }
}

void MemMapView::CreateMagnifier() {
    // Needs at least one segment. The default magnifier covers the middle half of the first
    // segment. Example: a segment from x 8 to 208 gives 58 to 158.
    const MemorySegment& first = model_.Segments().front();
    const int width = std::max(1, static_cast<int>(first.right - first.left));
    const int quarter = width / 4;
    magLeft_ = first.left + quarter;
    magRight_ = first.right - quarter;
    if (magRight_ - magLeft_ < 1)
        magRight_ = magLeft_ + 1;
    hasMagnifier_ = true;
    RangeFromMagnifier();
}

double MemMapView::EdgeAddress(double x, bool leftEdge) const {
    const std::vector<MemorySegment>& segs = model_.Segments();
    std::size_t k = segs.size() - 1;
    if (leftEdge) {
        for (std::size_t i = 0; i < segs.size(); ++i) {
            const double r = segs[i].right;
            // The left edge goes to the first segment that ends right of x. A segment is also
            // taken when its right end is within 7 pixels of the magnifier's right edge, so a
            // narrow magnifier in the gap just after it starts at that segment's end. When no
            // segment matches, the last one is used.
            if (r > x || (r + 7 > magLeft_ && r + 7 > magRight_)) {
                k = i;
                break;
            }
        }
    } else {
        // The right edge goes to the last segment starting at or left of x, or to the first
        // segment if none does.
        k = 0;
        for (std::size_t i = 0; i < segs.size(); ++i) {
            if (segs[i].left <= x)
                k = i;
        }
    }
    const MemorySegment& s = segs[k];
    // An edge in a gap takes the nearest end of its segment.
    const double xc = std::clamp(x, s.left, s.right);
    // Example: a segment from x 100 to 200 holding addresses 1000 to 2000 has 10 bytes per pixel,
    // so x 150 gives 1500.
    return s.start + SegmentBpp(s) * (xc - s.left);
}

void MemMapView::RangeFromMagnifier() {
    rangeStart_ = EdgeAddress(magLeft_, true);
    rangeEnd_ = EdgeAddress(magRight_, false);
    // Crossed edges, for instance both in one gap, collapse the range to its start.
    if (rangeEnd_ < rangeStart_)
        rangeEnd_ = rangeStart_;
    UpdateCoverage();
}

void MemMapView::UpdateCoverage() {
    const double width = magRight_ - magLeft_;
    // Bytes covered is the magnifier width at the upper scale, and spreading it over the lower
    // band sets the lower scale. Example: 5 bytes per pixel times a 40-pixel magnifier is 200
    // bytes; over a 1000-pixel lower band that is 0.2 bytes per pixel.
    bytesCovered_ = upperBpp_ * width;
    const int lowerWidth = std::max(1, LowerBand().Width());
    lowerBpp_ = bytesCovered_ / lowerWidth;
    grip_ = GripFor(MagnifierRect().Width());
    layoutValid_ = false;
}

double MemMapView::AddressToUpperX(double address) const {
    const std::vector<MemorySegment>& segs = model_.Segments();
    // Addresses before the first segment map to its left edge; those past the last segment fall
    // through to its right edge.
    if (address <= segs.front().start)
        return segs.front().left;
    for (std::size_t k = 0; k < segs.size(); ++k) {
        const MemorySegment& s = segs[k];
        if (address < s.start && k > 0) {
            // In the gap before this segment: across the 14 pixels between them.
            const MemorySegment& p = segs[k - 1];
            const double span = static_cast<double>(s.start) - p.end;
            // f is the fraction of the way through the address gap. An empty span puts the point
            // at the previous segment's right end.
            const double f = span > 0 ? (address - p.end) / span : 0.0;
            return p.right + f * (s.left - p.right);
        }
        if (address <= s.end) {
            const double bpp = SegmentBpp(s);
            // Inside a segment the segment's own scale applies; a one-byte segment maps to its
            // left edge.
            return bpp > 0 ? s.left + (address - s.start) / bpp : s.left;
        }
    }
    return segs.back().right;
}

double MemMapView::ToCompressed(double address) const {
    const std::vector<MemorySegment>& segs = model_.Segments();
    // Each gap is drawn as 14 pixels, which stand for 14 * upperBpp_ bytes. The rest of the gap's
    // real length is removed from every address past it, and an address inside a gap is scaled
    // linearly. Example: a 4096-byte gap at 10 bytes per pixel keeps 140 bytes, so later addresses
    // drop by 3956.
    const double shown = kSegmentGap * upperBpp_;
    double removed = 0;
    for (std::size_t k = 1; k < segs.size(); ++k) {
        const double gapStart = segs[k - 1].end;
        const double gapEnd = segs[k].start;
        // Stops at the first gap the address does not pass, or at a gap of no positive length.
        if (address <= gapStart || gapEnd <= gapStart)
            break;
        const double real = gapEnd - gapStart;
        if (address < gapEnd)
            return address - removed - (address - gapStart) * (1 - shown / real);
        removed += real - shown;
    }
    return address - removed;
}

// The inverse of ToCompressed: it walks the same gaps, and a value inside a gap's shown span is
// stretched back over the real gap.
double MemMapView::FromCompressed(double compressed) const {
    const std::vector<MemorySegment>& segs = model_.Segments();
    const double shown = kSegmentGap * upperBpp_;
    double removed = 0;
    for (std::size_t k = 1; k < segs.size(); ++k) {
        const double gapStart = segs[k - 1].end;
        const double gapEnd = segs[k].start;
        if (gapEnd <= gapStart)
            break;
        const double c0 = gapStart - removed;  // compressed position of the gap's start
        if (compressed <= c0)
            break;
        const double real = gapEnd - gapStart;
        // With a zero scale no gap has a shown span, so the value is placed past the gap.
        if (shown > 0 && compressed < c0 + shown) {
            return gapStart + (compressed - c0) * real / shown;
        }
        removed += real - shown;
    }
    return compressed + removed;
}

void MemMapView::MagnifierFromRange() {
    const std::vector<MemorySegment>& segs = model_.Segments();
    const double lo = segs.front().left;
    // Too many segments for a narrow window run past the band; the magnifier stays in it.
    const double hi = std::min<double>(segs.back().right, UpperBand().right);
    // Both edges are clamped to the laid-out segments and the visible band; crossed edges collapse
    // to the left one.
    magLeft_ = std::clamp(AddressToUpperX(rangeStart_), lo, hi);
    magRight_ = std::clamp(AddressToUpperX(rangeEnd_), lo, hi);
    if (magRight_ < magLeft_)
        magRight_ = magLeft_;
    hasMagnifier_ = true;
    UpdateCoverage();
}

// The visible part of each segment, laid out from the band's left edge.
void MemMapView::LayoutLower() {
    lower_.clear();
    const Rect band = LowerBand();
    // The 1e-9 floor avoids dividing by zero for a collapsed magnifier.
    const double magWidth = std::max(magRight_ - magLeft_, 1e-9);
    // The 14-pixel gap is enlarged by the same factor the lower band enlarges the magnifier.
    // Example: a 100-pixel magnifier over a 1000-pixel band gives 140-pixel gaps.
    const double gap = kSegmentGap * band.Width() / magWidth;
    // The range is floored to whole addresses and is never reversed.
    const double first = std::max(0.0, std::floor(rangeStart_));
    const double last = std::max(first, std::floor(rangeEnd_));
    double x = band.left;
    for (const MemorySegment& s : model_.Segments()) {
        const double start = std::max<double>(s.start, first);
        const double end = std::min<double>(s.end, last);
        // Segments outside the range are skipped, and no further part is laid out once the band is
        // full.
        if (end < start)
            continue;
        if (x >= band.right)
            break;
        MemorySegment part;
        part.start = static_cast<uint32_t>(start);
        part.end = static_cast<uint32_t>(end);
        // Counts both ends in 64 bits, so a part from 0 to 0xFFFFFFFF gives 2^32 without wrapping.
        part.size = static_cast<uint64_t>(part.end) - part.start + 1;
        part.left = x;
        const double width =
            lowerBpp_ > 0 ? static_cast<double>(part.size) / lowerBpp_ : band.Width();
        part.right = std::max(std::min(x + width, static_cast<double>(band.right)), x + 1);
        lower_.push_back(part);
        x = part.right + gap;
    }
}

bool MemMapView::EntryDrawn(const DisplayEntry& e, RegionBar bar) const {
    if (bar != RegionBar::kTop)
        return true;
    // Only top-bar entries are filtered: MPU-checked types show in MPU mode, the others only
    // outside it.
    return IsMpuChecked(e.region.type) == model_.MpuMode();
}

// Remembers where every area stands in both bands, for the paint and the hit test.
void MemMapView::PlaceEntries() {
    // Maps the byte span start to end + 1 onto the segment by its scale and clamps it to the
    // segment, so an area running past the segment is cut there. A zero scale gives the whole
    // segment. The bar's enum value picks the row, 25 pixels per step.
    auto place = [this](DisplayEntry& e, const MemorySegment& s, int bandTop) -> RegionRect {
        const RegionStyle style = StyleOfRegionType(e.region.type);
        if (!EntryDrawn(e, style.bar))
            return RegionRect{};
        const double bpp = SegmentBpp(s);
        double x0 = s.left;
        double x1 = s.right;
        if (bpp > 0) {
            x0 = s.left + (static_cast<double>(e.region.start) - s.start) / bpp;
            x1 = s.left + (static_cast<double>(e.region.end) + 1 - s.start) / bpp;
        }
        x0 = std::clamp(x0, s.left, s.right);
        x1 = std::clamp(x1, s.left, s.right);
        const int top = bandTop + kBarHeight * static_cast<int>(style.bar);
        return RegionRect{ToPixel(x0), top, ToPixel(x1), top + kBarHeight};
    };
    auto touches = [](const DisplayEntry& e, const MemorySegment& s) {
        return e.region.start <= s.end && e.region.end >= s.start;
    };
    for (DisplayEntry& e : model_.MutableDisplayList()) {
        // Both rectangles are cleared first, so an entry that touches no segment or is not drawn
        // keeps empty rectangles.
        e.region.upper = RegionRect{};
        e.region.lower = RegionRect{};
        for (const MemorySegment& s : model_.Segments()) {
            // Only the first touching segment is used, so an area spanning two segments is placed
            // in the first one.
            if (touches(e, s)) {
                e.region.upper = place(e, s, kUpperTop);
                break;
            }
        }
        for (const MemorySegment& s : lower_) {
            if (touches(e, s)) {
                e.region.lower = place(e, s, kLowerTop);
                break;
            }
        }
    }
}

std::optional<double> MemMapView::AddressToLowerX(double address) const {
    for (const MemorySegment& s : lower_) {
        // The end + 1 bound lets the right edge of a part still map to a position.
        if (address >= s.start && address <= static_cast<double>(s.end) + 1) {
            const double bpp = SegmentBpp(s);
            return bpp > 0 ? s.left + (address - s.start) / bpp : s.left;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> MemMapView::Reference() const {
    if (reference_ == kNoReference)
        return std::nullopt;
    return static_cast<uint32_t>(reference_);
}

std::optional<double> MemMapView::ReferenceXUpper() const {
    if (reference_ == kNoReference)
        return std::nullopt;
    return AddressToUpperX(static_cast<double>(reference_));
}

std::optional<double> MemMapView::ReferenceXLower() const {
    if (reference_ == kNoReference)
        return std::nullopt;
    return AddressToLowerX(static_cast<double>(reference_));
}

bool MemMapView::ReferenceInsideRange() const {
    if (reference_ == kNoReference)
        return false;
    const double r = static_cast<double>(reference_);
    // The comparisons are strict, so a reference exactly on either end of the range is not inside.
    // It must also fall in a laid-out lower part.
    return r > rangeStart_ && r < rangeEnd_ && AddressToLowerX(r).has_value();
}

void MemMapView::UpdateZoomOut() {
    const std::vector<MemorySegment>& segs = model_.Segments();
    // Zoom out is disabled only when the range starts at or before the first segment and reaches
    // the last segment's end.
    zoomOutEnabled_ = true;
    if (rangeStart_ <= segs.front().start)
        zoomOutEnabled_ = false;
    if (rangeEnd_ < segs.back().end)
        zoomOutEnabled_ = true;
}

void MemMapView::ZoomIn(double step) {
    EnsureLayout();
    step = std::max(step, kMinZoomStep);
    // Below the minimum scale, zoom-in is switched off and nothing changes; ZoomOut turns it back
    // on.
    if (lowerBpp_ < kMinZoomBytesPerPixel) {
        zoomInEnabled_ = false;
        return;
    }
    if (ReferenceInsideRange()) {
        const Rect band = LowerBand();
        // f is the reference's position across the lower band. The 2 * step shrink is split by it
        // so the reference stays near the same pixel. Example: f 0.25 and step 100 raise the start
        // by 50 and lower the end by 150.
        const double f = (*ReferenceXLower() - band.left) / band.Width();
        rangeStart_ += 2 * step * f;
        rangeEnd_ -= 2 * step * (1 - f);
        // Crossed ends are replaced by a minimum span of 15 bytes, or 16 in the branch below.
        if (rangeStart_ >= rangeEnd_)
            rangeEnd_ = rangeStart_ + 15;
    } else {
        rangeStart_ += step;
        rangeEnd_ -= step;
        if (rangeStart_ >= rangeEnd_)
            rangeEnd_ = rangeStart_ + 16;
    }
    MagnifierFromRange();
    UpdateZoomOut();
    EnsureLayout();
}

void MemMapView::ZoomOut(double step) {
    EnsureLayout();
    step = std::max(step, kMinZoomStep);
    zoomInEnabled_ = true;
    // Widens in compressed addresses, so stepping over a gap costs only its shown bytes. The
    // result is then mapped back and clamped to the first segment's start and the last segment's
    // end.
    double start = ToCompressed(rangeStart_);
    double end = ToCompressed(rangeEnd_);
    if (ReferenceInsideRange()) {
        const Rect band = LowerBand();
        const double f = (*ReferenceXLower() - band.left) / band.Width();
        start -= 2 * step * f;
        end += 2 * step * (1 - f);
    } else {
        start -= step;
        end += step;
    }
    rangeStart_ = FromCompressed(start);
    rangeEnd_ = FromCompressed(end);
    const std::vector<MemorySegment>& segs = model_.Segments();
    rangeStart_ = std::max<double>(rangeStart_, segs.front().start);
    rangeEnd_ = std::min<double>(rangeEnd_, segs.back().end);
    MagnifierFromRange();
    UpdateZoomOut();
    EnsureLayout();
}

}  // namespace kvo
