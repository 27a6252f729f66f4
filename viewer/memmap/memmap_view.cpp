#include "viewer/memmap/memmap_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "viewer/kernel/target_access.h"
#include "viewer/memmap/region_type.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

constexpr int kMagnifierGrab = 14;  // vertical reach of the magnifier's grab zone
constexpr int kEdgeReach = 12;      // horizontal reach outside the magnifier's edges
constexpr int kZoomZone = 80;       // zoom drag and wheel zone around the lower band
constexpr int kSnapPixels = 7;
constexpr double kSnapBytes = 5.0;
constexpr double kMinZoomBytesPerPixel = 0.05;
constexpr double kMinZoomStep = 4.0;
constexpr int kLabelSpacing = 12;
constexpr int32_t kUnknownAreaDefault = 500;
constexpr int32_t kUnknownAreaMinimum = 16;

constexpr Color kGreyBars = Color::FromRgb(0xC0C0C0);
constexpr Color kGreyPen = Color::FromRgb(0xB4B4B4);
constexpr Color kRed = Color::FromRgb(0xFF0000);
constexpr Color kBackgroundRegion = Color::FromRgb(0x80FF80);

const Font kTitleFont{"Arial", 20, kFontWeightBold};
const Font kLineFont{"Arial", 14, kFontWeightBold};
const Font kLabelFont{"Arial", 12, kFontWeightNormal};
const Font kVerticalFont{"Lucida Console", 12, kFontWeightNormal};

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

// Bytes per pixel of a laid-out segment; 0 for a one-byte or collapsed one.
double SegmentBpp(const MemorySegment& s) {
    const double width = s.right - s.left;
    return width > 0 ? (static_cast<double>(s.end) - s.start) / width : 0.0;
}

uint32_t RoundDown4(double address) {
    if (address <= 0)
        return 0;
    const double capped = std::min(address, static_cast<double>(0xFFFFFFFCu));
    return static_cast<uint32_t>(capped) & ~3u;
}

int ToPixel(double x) {
    return static_cast<int>(std::floor(x));
}

}  // namespace

std::string MemMapView::WindowTitle() {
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
    const int right = std::max(left + 1, ToPixel(magRight_));
    return Rect{left, kUpperTop - kMagnifierOverhang, right,
                kUpperTop + kBandHeight + kMagnifierOverhang};
}

void MemMapView::SetClientSize(int width, int height) {
    width_ = std::max(width, 2 * kBandMargin + 2);
    height_ = height;
    LayoutUpper();
    if (hasMagnifier_)
        MagnifierFromRange();
    layoutValid_ = false;
    EnsureLayout();
}

void MemMapView::ResetState() {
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
    stateFlag = 0;
    model_.BuildModel(stateFlag, mpuPresent, mpuSetting);
    ModelRebuilt();
}

void MemMapView::ToggleMpuMode(uint32_t& stateFlag, bool mpuPresent, bool& mpuSetting) {
    mpuSetting = mpuPresent && !mpuSetting;
    stateFlag = 0;
    model_.BuildModel(stateFlag, mpuPresent, mpuSetting);
    ModelRebuilt();
}

void MemMapView::EnsureLayout() {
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
    const int gaps = kSegmentGap * static_cast<int>(segs.size() > 0 ? segs.size() - 1 : 0);
    const double usable = std::max(1, band.Width() - gaps);
    upperBpp_ = total > 0 ? static_cast<double>(total - 1) / usable : 0.0;
    double x = band.left;
    for (MemorySegment& s : segs) {
        s.left = x;
        const double width = upperBpp_ > 0 ? static_cast<double>(s.size) / upperBpp_ : usable;
        s.right = std::max(std::min(s.left + width, static_cast<double>(band.right)), s.left + 1);
        x = s.right + kSegmentGap;
    }
}

void MemMapView::CreateMagnifier() {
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
            if (r > x || (r + 7 > magLeft_ && r + 7 > magRight_)) {
                k = i;
                break;
            }
        }
    } else {
        k = 0;
        for (std::size_t i = 0; i < segs.size(); ++i) {
            if (segs[i].left <= x)
                k = i;
        }
    }
    const MemorySegment& s = segs[k];
    // An edge in a gap takes the nearest end of its segment.
    const double xc = std::clamp(x, s.left, s.right);
    return s.start + SegmentBpp(s) * (xc - s.left);
}

void MemMapView::RangeFromMagnifier() {
    rangeStart_ = EdgeAddress(magLeft_, true);
    rangeEnd_ = EdgeAddress(magRight_, false);
    if (rangeEnd_ < rangeStart_)
        rangeEnd_ = rangeStart_;
    UpdateCoverage();
}

void MemMapView::UpdateCoverage() {
    const double width = magRight_ - magLeft_;
    bytesCovered_ = upperBpp_ * width;
    const int lowerWidth = std::max(1, LowerBand().Width());
    lowerBpp_ = bytesCovered_ / lowerWidth;
    grip_ = GripFor(MagnifierRect().Width());
    layoutValid_ = false;
}

double MemMapView::AddressToUpperX(double address) const {
    const std::vector<MemorySegment>& segs = model_.Segments();
    if (address <= segs.front().start)
        return segs.front().left;
    for (std::size_t k = 0; k < segs.size(); ++k) {
        const MemorySegment& s = segs[k];
        if (address < s.start && k > 0) {
            // In the gap before this segment: across the 14 pixels between them.
            const MemorySegment& p = segs[k - 1];
            const double span = static_cast<double>(s.start) - p.end;
            const double f = span > 0 ? (address - p.end) / span : 0.0;
            return p.right + f * (s.left - p.right);
        }
        if (address <= s.end) {
            const double bpp = SegmentBpp(s);
            return bpp > 0 ? s.left + (address - s.start) / bpp : s.left;
        }
    }
    return segs.back().right;
}

double MemMapView::ToCompressed(double address) const {
    const std::vector<MemorySegment>& segs = model_.Segments();
    const double shown = kSegmentGap * upperBpp_;
    double removed = 0;
    for (std::size_t k = 1; k < segs.size(); ++k) {
        const double gapStart = segs[k - 1].end;
        const double gapEnd = segs[k].start;
        if (address <= gapStart || gapEnd <= gapStart)
            break;
        const double real = gapEnd - gapStart;
        if (address < gapEnd)
            return address - removed - (address - gapStart) * (1 - shown / real);
        removed += real - shown;
    }
    return address - removed;
}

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
    const double magWidth = std::max(magRight_ - magLeft_, 1e-9);
    const double gap = kSegmentGap * band.Width() / magWidth;
    const double first = std::max(0.0, std::floor(rangeStart_));
    const double last = std::max(first, std::floor(rangeEnd_));
    double x = band.left;
    for (const MemorySegment& s : model_.Segments()) {
        const double start = std::max<double>(s.start, first);
        const double end = std::min<double>(s.end, last);
        if (end < start)
            continue;
        if (x >= band.right)
            break;
        MemorySegment part;
        part.start = static_cast<uint32_t>(start);
        part.end = static_cast<uint32_t>(end);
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
    return IsMpuChecked(e.region.type) == model_.MpuMode();
}

// Remembers where every area stands in both bands, for the paint and the hit test.
void MemMapView::PlaceEntries() {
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
        e.region.upper = RegionRect{};
        e.region.lower = RegionRect{};
        for (const MemorySegment& s : model_.Segments()) {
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
    return r > rangeStart_ && r < rangeEnd_ && AddressToLowerX(r).has_value();
}

void MemMapView::UpdateZoomOut() {
    const std::vector<MemorySegment>& segs = model_.Segments();
    zoomOutEnabled_ = true;
    if (rangeStart_ <= segs.front().start)
        zoomOutEnabled_ = false;
    if (rangeEnd_ < segs.back().end)
        zoomOutEnabled_ = true;
}

void MemMapView::ZoomIn(double step) {
    EnsureLayout();
    step = std::max(step, kMinZoomStep);
    if (lowerBpp_ < kMinZoomBytesPerPixel) {
        zoomInEnabled_ = false;
        return;
    }
    if (ReferenceInsideRange()) {
        const Rect band = LowerBand();
        const double f = (*ReferenceXLower() - band.left) / band.Width();
        rangeStart_ += 2 * step * f;
        rangeEnd_ -= 2 * step * (1 - f);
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

bool MemMapView::Wheel(int x, int y, int delta) {
    EnsureLayout();
    const Rect band = LowerBand();
    const Rect zone{band.left - kZoomZone, band.top - kZoomZone, band.right + kZoomZone,
                    band.bottom + kZoomZone};
    if (!zone.Contains(Point{x, y}) || delta == 0)
        return false;
    if (delta < 0) {
        ZoomOut(bytesCovered_ / 12);
    } else {
        ZoomIn(bytesCovered_ / 12);
    }
    return true;
}

std::optional<AddressHit> MemMapView::AddressUnderPoint(int x, int y) const {
    auto find = [x](const std::vector<MemorySegment>& segs, int band) -> std::optional<AddressHit> {
        for (std::size_t k = 0; k < segs.size(); ++k) {
            const MemorySegment& s = segs[k];
            if (x >= s.left && x < s.right) {
                const double address = s.start + SegmentBpp(s) * (x - s.left);
                return AddressHit{RoundDown4(address), band, k};
            }
        }
        return std::nullopt;
    };
    if (y >= kLowerTop && y < kLowerTop + kBandHeight)
        return find(lower_, 2);
    if (y >= kUpperTop && y < kUpperTop + kBandHeight)
        return find(model_.Segments(), 1);
    return std::nullopt;
}

void MemMapView::ClampMagnifier() {
    const Rect band = UpperBand();
    const double width = magRight_ - magLeft_;
    if (magLeft_ < band.left) {
        magLeft_ = band.left;
        magRight_ = magLeft_ + width;
    }
    if (magRight_ > band.right) {
        magRight_ = band.right;
        magLeft_ = std::max<double>(band.left, magRight_ - width);
    }
}

void MemMapView::SetReference(int x, int y) {
    EnsureLayout();
    const std::optional<AddressHit> hit = AddressUnderPoint(x, y);
    if (!hit) {
        reference_ = kNoReference;
        layoutValid_ = false;
        return;
    }
    referenceBand_ = hit->band;
    referenceSegment_ = hit->segment;
    if (hit->band == 2) {
        // Snap to the nearest area boundary unless it is far in pixels and bytes.
        uint64_t best = hit->address;
        double bestDistance = -1;
        for (const DisplayEntry& e : model_.DisplayList()) {
            const uint64_t ends[2] = {e.region.start,
                                      (static_cast<uint64_t>(e.region.end) + 3) & ~3ull};
            for (const uint64_t b : ends) {
                const double d = std::fabs(static_cast<double>(b) - hit->address);
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    best = b;
                }
            }
        }
        reference_ = hit->address;
        if (bestDistance >= 0) {
            const double pixels = lowerBpp_ > 0 ? bestDistance / lowerBpp_ : 0.0;
            if (!(pixels >= kSnapPixels && bestDistance > kSnapBytes)) {
                reference_ = std::min<uint64_t>(best, 0xFFFFFFFFu);
            }
        }
        ClampMagnifier();
        UpdateCoverage();
    } else {
        reference_ = hit->address;
        const double width = magRight_ - magLeft_;
        magLeft_ = x - width / 2;
        magRight_ = magLeft_ + width;
        ClampMagnifier();
        RangeFromMagnifier();
    }
    EnsureLayout();
}

MemMapDrag MemMapView::ButtonDown(int x, int y) {
    EnsureLayout();
    lastX_ = x;
    carry_ = 0;
    drag_ = MemMapDrag::kNone;
    const Rect lower = LowerBand();
    const Rect mag = MagnifierRect();
    if (lower.Contains(Point{x, y})) {
        drag_ = MemMapDrag::kScroll;
    } else if (y >= lower.top - kZoomZone && y < lower.bottom + kZoomZone) {
        drag_ = MemMapDrag::kZoom;
    } else if (y >= mag.top - kMagnifierGrab && y < mag.bottom + kMagnifierGrab) {
        const bool beside = y >= mag.top && y < mag.bottom;
        if (!beside) {
            if (x >= mag.left - kEdgeReach && x <= mag.right + kEdgeReach)
                drag_ = MemMapDrag::kMove;
        } else if (x > mag.left + grip_ && x < mag.right - grip_) {
            drag_ = MemMapDrag::kMove;
        } else if (x >= mag.left - kEdgeReach && x <= mag.left + grip_) {
            drag_ = MemMapDrag::kLeftEdge;
        } else if (x >= mag.right - grip_ && x <= mag.right + kEdgeReach) {
            drag_ = MemMapDrag::kRightEdge;
        }
    }
    return drag_;
}

void MemMapView::ScrollBy(int dx) {
    // Whole words; the rest is carried to the next move.
    const double amount = dx * lowerBpp_ + carry_;
    const double whole = std::trunc(amount / 4) * 4;
    carry_ = amount - whole;
    if (std::fabs(carry_) > 4)
        carry_ = 0;
    const std::vector<MemorySegment>& segs = model_.Segments();
    double shift = -whole;
    if (rangeEnd_ + shift > segs.back().end)
        shift = segs.back().end - rangeEnd_;
    if (rangeStart_ + shift < segs.front().start)
        shift = segs.front().start - rangeStart_;
    rangeStart_ += shift;
    rangeEnd_ += shift;
    MagnifierFromRange();
}

void MemMapView::MouseMove(int x, int y, bool leftHeld) {
    EnsureLayout();
    if (leftHeld && drag_ != MemMapDrag::kNone) {
        const int d = x - lastX_;
        const Rect band = UpperBand();
        switch (drag_) {
            case MemMapDrag::kMove: {
                double shift = d;
                if (magLeft_ + shift < band.left)
                    shift = band.left - magLeft_;
                if (magRight_ + shift > band.right)
                    shift = band.right - magRight_;
                magLeft_ += shift;
                magRight_ += shift;
                RangeFromMagnifier();
                break;
            }
            case MemMapDrag::kLeftEdge:
                magLeft_ = std::clamp<double>(magLeft_ + d, band.left,
                                              std::max<double>(band.left, magRight_ - 1));
                RangeFromMagnifier();
                zoomInEnabled_ = lowerBpp_ > 1;
                break;
            case MemMapDrag::kRightEdge:
                magRight_ = std::clamp<double>(
                    magRight_ + d, std::min<double>(magLeft_ + 1, band.right), band.right);
                RangeFromMagnifier();
                zoomInEnabled_ = lowerBpp_ > 1;
                break;
            case MemMapDrag::kScroll:
                ScrollBy(d);
                break;
            case MemMapDrag::kZoom:
                if (d > 0)
                    ZoomIn(bytesCovered_ / 30);
                if (d < 0)
                    ZoomOut(bytesCovered_ / 25);
                break;
            case MemMapDrag::kNone:
                break;
        }
        EnsureLayout();
    }
    lastX_ = x;
    const std::optional<AddressHit> hit = AddressUnderPoint(x, y);
    if (hit) {
        current_ = hit->address;
    } else {
        current_.reset();
    }
}

MemMapCursor MemMapView::CursorAt(int x, int y) const {
    const Rect lower = LowerBand();
    if (lower.Contains(Point{x, y}))
        return MemMapCursor::kHand;
    if (y >= lower.top - kZoomZone && y < lower.bottom + kZoomZone)
        return MemMapCursor::kSizeWE;
    const Rect mag = MagnifierRect();
    if (y >= mag.top - kMagnifierGrab && y < mag.bottom + kMagnifierGrab) {
        const bool beside = y >= mag.top && y < mag.bottom;
        if (beside && x >= mag.left - kEdgeReach && x <= mag.left + grip_)
            return MemMapCursor::kSizeWE;
        if (beside && x >= mag.right - grip_ && x <= mag.right + kEdgeReach)
            return MemMapCursor::kSizeWE;
        if (x >= mag.left && x < mag.right)
            return MemMapCursor::kHand;
    }
    return MemMapCursor::kArrow;
}

const DisplayEntry* MemMapView::EntryAt(int x, int y, bool skipRamRanges) const {
    for (const DisplayEntry& e : model_.DisplayList()) {
        if (skipRamRanges && e.region.type == region_type::kRamRange)
            continue;
        if (e.region.upper.Contains(x, y) || e.region.lower.Contains(x, y))
            return &e;
    }
    return nullptr;
}

std::vector<std::string> MemMapView::DetailText(int x, int y) const {
    const bool inUpper = y >= kUpperTop && y < kUpperTop + kBandHeight;
    const bool inLower = y >= kLowerTop && y < kLowerTop + kBandHeight;
    if (!inUpper && !inLower)
        return {"    Detail Window", "Move cursor inside the bars.", ""};
    const DisplayEntry* e = EntryAt(x, y, false);
    if (e == nullptr)
        return {"   No kvo objects in this Region", ""};
    std::vector<std::string> lines;
    lines.push_back(e->region.name);
    lines.push_back(StrFormat("StartAddress 0x%8.8x", e->originalStart));
    if (IsMpuChecked(e->region.type) && e->region.value != 0) {
        lines.push_back(StrFormat("  ERROR: Not aligned on 0x%x boundary", e->region.value));
    }
    lines.push_back(StrFormat("EndAddress   0x%8.8x", e->originalEnd));
    lines.push_back(StrFormat("Size         0x%8.8x", e->region.size));
    lines.push_back("");
    lines.push_back("");
    for (std::string& line : lines) {
        if (line.size() > 59)
            line.resize(59);
    }
    return lines;
}

std::string MemMapView::AddressLine() const {
    if (!current_)
        return std::string(56, ' ');
    if (reference_ == kNoReference) {
        return StrFormat("       Current Address 0x%8.8x                  ", *current_);
    }
    const uint64_t delta = reference_ > *current_ ? reference_ - *current_ : *current_ - reference_;
    return StrFormat("       Current Address 0x%8.8x  Delta 0x%8.8x     ", *current_,
                     static_cast<uint32_t>(delta));
}

std::string MemMapView::TaskLine() const {
    return StrFormat("       Current Task    %s    %s                 ",
                     env_.currentTaskName.c_str(), "");
}

std::optional<DumpOpen> MemMapView::DoubleClick(int x,
                                                int y,
                                                int32_t& unknownAreaLength,
                                                TargetAccess* target) {
    EnsureLayout();
    const std::optional<AddressHit> hit = AddressUnderPoint(x, y);
    if (!hit)
        return std::nullopt;
    DumpOpen open;
    DumpRequest& r = open.request;
    const DisplayEntry* e = EntryAt(x, y, true);
    uint64_t size = 0;
    if (e != nullptr) {
        r.start = e->region.start;
        r.areaEnd = e->region.end;
        r.value = e->region.value;
        r.name = e->region.name;
        r.type = e->region.type;
        size = static_cast<uint64_t>(e->region.end) - e->region.start + 1;
    } else {
        if (unknownAreaLength < kUnknownAreaMinimum) {
            unknownAreaLength = kUnknownAreaDefault;
            open.unknownLengthReplaced = true;
        }
        const uint32_t half = static_cast<uint32_t>(unknownAreaLength) / 2;
        r.start = hit->address >= half ? hit->address - half : 0;
        r.areaEnd = MemoryDump::kUnknownEnd;
        r.name = "unknown";
        r.type = region_type::kUnknownArea;
        size = static_cast<uint32_t>(unknownAreaLength);
    }
    uint64_t length = (std::min<uint64_t>(size, kMaxDumpBytes) + 3) & ~3ull;
    if ((r.type & region_type::kStackBit) != 0)
        length += 4;
    r.size = static_cast<uint32_t>(length);
    // The spare bytes past the area are read too: a split last line shows them.
    r.buffer.assign(static_cast<std::size_t>(length) + MemoryDump::kSpareBytes, 0);
    ReadOrCount(target, r.start, r.buffer);
    if (!IsLive(target)) {
        r.buffer[0] = 0x00;
        r.buffer[1] = 0x01;
        r.buffer[2] = 0x02;
        r.buffer[3] = 0x03;
    }
    return open;
}

// ----------------------------------------------------------------- paint

std::optional<Rect> MemMapView::NameBox(const Canvas& canvas,
                                        const Rect& area,
                                        const std::string& name,
                                        const std::vector<Rect>& taken) {
    if (name.empty())
        return std::nullopt;
    const Size extent = canvas.TextExtent(name);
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

void MemMapView::PaintSegment(Canvas& canvas,
                              const MemorySegment& seg,
                              bool upper,
                              int& addressesEnd) {
    const int top = upper ? kUpperTop : kLowerTop;
    const int left = ToPixel(seg.left);
    const int right = ToPixel(seg.right);
    const Rect frame{left, top, right, top + kBandHeight};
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
        if (rr.right == 0 && rr.left == 0 && rr.bottom == 0)
            continue;
        if (e.region.start > seg.end || e.region.end < seg.start)
            continue;
        const RegionStyle style = StyleOfRegionType(e.region.type);
        const Rect r{rr.left, rr.top, rr.right, rr.bottom};
        canvas.FillRect(r, Color::FromRgb(style.rgb));
        canvas.DrawLine(Point{r.left, r.top}, Point{r.left, r.bottom}, colors::kBlack);
        canvas.DrawLine(Point{r.right, r.top}, Point{r.right, r.bottom}, colors::kBlack);
        const std::string label =
            upper ? UpperBandLabel(e.region.type, e.region.name) : e.region.name;
        if (const std::optional<Rect> box = NameBox(canvas, r, label, names)) {
            canvas.SetTextColor(style.whiteText ? colors::kWhite : colors::kBlack);
            canvas.DrawTextInRect(r, label, kTextHCenter | kTextVCenter);
            names.push_back(*box);
        }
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
            const int x = std::clamp(l.x - extent.height / 2, 0, width_ - extent.height);
            if (x < addressesEnd + std::max(kLabelSpacing - extent.height, 1))
                continue;
            canvas.DrawVerticalText(Point{x, top + kBandHeight + 4 + extent.width}, text);
            addressesEnd = x + extent.height;
        }
    }
    for (int bar = 1; bar < 3; ++bar) {
        const int y = top + bar * kBarHeight;
        canvas.DrawLine(Point{left, y}, Point{right, y}, kGreyBars);
    }
    canvas.FrameRect(frame, colors::kBlack);
}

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
    const int startLeft = std::clamp(mag.left, 0, width_ - canvas.TextExtent(start).width);
    const int endRight = std::clamp(mag.right, canvas.TextExtent(end).width, width_);
    canvas.DrawTextAt(Point{startLeft, mag.top - 2}, start, kAnchorLeft | kAnchorBottom);
    canvas.DrawTextAt(Point{endRight, mag.bottom + 2}, end, kAnchorRight | kAnchorTop);
}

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
    if (env_.kernelVersion < 0x410) {
        canvas.SetFont(kLineFont);
        canvas.DrawTextAt(Point{30, 50}, "The Memory Map display is only", kAnchorLeft);
        canvas.DrawTextAt(Point{30, 64}, "available on kvo versions 4.1.0 and above.", kAnchorLeft);
        return;
    }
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
    canvas.SetFont(kLineFont);
    canvas.SetTextColor(colors::kBlack);
    canvas.DrawTextInRect(AddressLineRect(), AddressLine(), kTextLeft | kTextVCenter);
    canvas.DrawTextInRect(TaskLineRect(), TaskLine(), kTextLeft | kTextVCenter);

    // The right end of the last address written under the lower band.
    int addressesEnd = std::numeric_limits<int>::min() / 2;
    for (const MemorySegment& s : model_.Segments())
        PaintSegment(canvas, s, true, addressesEnd);
    PaintMagnifier(canvas);
    for (const MemorySegment& s : lower_)
        PaintSegment(canvas, s, false, addressesEnd);

    const Rect mag = MagnifierRect();
    const Rect lower = LowerBand();
    canvas.DrawLine(Point{mag.left, mag.bottom}, Point{lower.left, lower.top}, kGreyPen);
    canvas.DrawLine(Point{mag.right, mag.bottom}, Point{lower.right, lower.top}, kGreyPen);
    const int middle = (lower.left + lower.right) / 2;
    canvas.DrawLine(Point{middle, lower.top - 8}, Point{middle, lower.top}, colors::kBlack);
    canvas.DrawLine(Point{middle, lower.bottom}, Point{middle, lower.bottom + 8}, colors::kBlack);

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
