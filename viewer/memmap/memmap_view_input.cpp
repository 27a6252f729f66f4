// The Memory Map view's pointer input and texts: the wheel, the reference
// line, drags of the magnifier and the lower band, the cursor, the hit test,
// the detail and status lines and the dump of a double-clicked area.
#include <algorithm>
#include <cmath>

#include "viewer/kernel/target_access.h"
#include "viewer/memmap/memmap_scale.h"
#include "viewer/memmap/memmap_view.h"
#include "viewer/memmap/region_type.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

constexpr int kMagnifierGrab = 14;  // vertical reach of the magnifier's grab zone
constexpr int kEdgeReach = 12;      // horizontal reach outside the magnifier's edges
constexpr int kZoomZone = 80;       // zoom drag and wheel zone around the lower band
// A lower-band reference snaps to the nearest area boundary unless that boundary is at least 7
// pixels and more than 5 bytes away.
constexpr int kSnapPixels = 7;
constexpr double kSnapBytes = 5.0;
// On a double click, an unknown-area length below 16 is replaced by 500.
constexpr int32_t kUnknownAreaDefault = 500;
constexpr int32_t kUnknownAreaMinimum = 16;

}  // namespace

bool MemMapView::Wheel(int x, int y, int delta) {
    EnsureLayout();
    const Rect band = LowerBand();
    const Rect zone{band.left - kZoomZone, band.top - kZoomZone, band.right + kZoomZone,
                    band.bottom + kZoomZone};
    // The zone is the lower band widened by 80 pixels on every side. A zero delta or a point
    // outside the zone leaves the view unchanged and returns false.
    if (!zone.Contains(Point{x, y}) || delta == 0)
        return false;
    if (delta < 0) {
        // Each notch zooms by a twelfth of the bytes covered; ZoomIn and ZoomOut raise this to at
        // least 4.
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
            // Within the band chosen by y, takes the first segment whose span holds x. Example: a
            // segment at x 100 starting at 0x1000 with 2 bytes per pixel gives 0x100E at x 107,
            // rounded down to 0x100C.
            if (x >= s.left && x < s.right) {
                const double address = s.start + SegmentBpp(s) * (x - s.left);
                return AddressHit{RoundDown4(address), band, k};
            }
        }
        return std::nullopt;
    };
    // Band 2 is the lower band and band 1 the upper.
    if (y >= kLowerTop && y < kLowerTop + kBandHeight)
        return find(lower_, 2);
    if (y >= kUpperTop && y < kUpperTop + kBandHeight)
        return find(model_.Segments(), 1);
    return std::nullopt;
}

// Slides the magnifier back inside the upper band, keeping its width; a magnifier wider than the
// band is cut at the left edge.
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
    // A right click outside both bands removes the reference.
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
            // Each area offers two boundaries: its start, and its end rounded up to a multiple of
            // 4. Example: end 0x2001 gives 0x2004.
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
            // Snaps unless both distances are large. Example: 12 bytes at 2 bytes per pixel is 6
            // pixels, under 7, so it snaps. A snapped boundary is capped at 32 bits.
            if (!(pixels >= kSnapPixels && bestDistance > kSnapBytes)) {
                reference_ = std::min<uint64_t>(best, 0xFFFFFFFFu);
            }
        }
        // A lower-band reference leaves the range alone. Recomputing coverage clears layoutValid_
        // so the bands are laid out again below.
        ClampMagnifier();
        UpdateCoverage();
    } else {
        reference_ = hit->address;
        const double width = magRight_ - magLeft_;
        // An upper-band click centres the magnifier on the pointer at its current width and moves
        // the range with it.
        magLeft_ = x - width / 2;
        magRight_ = magLeft_ + width;
        ClampMagnifier();
        RangeFromMagnifier();
    }
    EnsureLayout();
}

MemMapDrag MemMapView::ButtonDown(int x, int y) {
    EnsureLayout();
    // Each press starts from its own x with no scroll carry left over.
    lastX_ = x;
    carry_ = 0;
    drag_ = MemMapDrag::kNone;
    const Rect lower = LowerBand();
    const Rect mag = MagnifierRect();
    // Zones are tried in this order: inside the lower band scrolls, then 80 pixels above or below
    // it zooms at any x, then the magnifier's zone reaching 14 pixels above and below it.
    if (lower.Contains(Point{x, y})) {
        drag_ = MemMapDrag::kScroll;
    } else if (y >= lower.top - kZoomZone && y < lower.bottom + kZoomZone) {
        drag_ = MemMapDrag::kZoom;
    } else if (y >= mag.top - kMagnifierGrab && y < mag.bottom + kMagnifierGrab) {
        const bool beside = y >= mag.top && y < mag.bottom;
        // Above or below the magnifier, any x within 12 pixels of its span moves it. Beside it,
        // the inner part past the grips moves it, and each grip plus 12 pixels outside it drags
        // that edge. The move test comes first, so it wins on a narrow magnifier.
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
    // Dragging right moves to lower addresses. The shift is limited so the range stays between the
    // first segment's start and the last segment's end, and the start limit is applied last.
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
        // d is the movement since the previous call; lastX_ is updated below even when no drag is
        // active.
        const int d = x - lastX_;
        const Rect band = UpperBand();
        switch (drag_) {
            case MemMapDrag::kMove: {
                // The whole magnifier slides by d, limited to the upper band.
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
                // Each edge stays within the band and at least 1 pixel from the other edge.
                // Zoom-in is enabled only while the lower band shows more than 1 byte per pixel.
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
                // In the zoom zone, rightward movement zooms in by a thirtieth of the covered
                // bytes and leftward movement zooms out by a twenty-fifth.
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
    // The hovered address, or none off the bands, feeds AddressLine.
    const std::optional<AddressHit> hit = AddressUnderPoint(x, y);
    if (hit) {
        current_ = hit->address;
    } else {
        current_.reset();
    }
}

// Follows ButtonDown's zones, except that above or below the magnifier the hand shows only within
// its span, while ButtonDown also moves it from up to 12 pixels outside.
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

// Returns the first entry in display-list order whose upper or lower rectangle holds the point.
// Skipping RAM ranges lets a double click reach another area under the same point.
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
    // Off the bands the text is a hint; over a band with no area it is a single message.
    if (!inUpper && !inLower)
        return {"    Detail Window", "Move cursor inside the bars.", ""};
    const DisplayEntry* e = EntryAt(x, y, false);
    if (e == nullptr)
        return {"   No kvo objects in this Region", ""};
    std::vector<std::string> lines;
    lines.push_back(e->region.name);
    lines.push_back(StrFormat("StartAddress 0x%8.8x", e->originalStart));
    // For an MPU-checked type, a non-zero value adds an alignment error line, giving at most seven
    // lines.
    if (IsMpuChecked(e->region.type) && e->region.value != 0) {
        lines.push_back(StrFormat("  ERROR: Not aligned on 0x%x boundary", e->region.value));
    }
    lines.push_back(StrFormat("EndAddress   0x%8.8x", e->originalEnd));
    lines.push_back(StrFormat("Size         0x%8.8x", e->region.size));
    lines.push_back("");
    lines.push_back("");
    // Every line is cut to 59 characters.
    for (std::string& line : lines) {
        if (line.size() > 59)
            line.resize(59);
    }
    return lines;
}

std::string MemMapView::AddressLine() const {
    // Without a hovered address the line is 56 blanks.
    if (!current_)
        return std::string(56, ' ');
    if (reference_ == kNoReference) {
        return StrFormat("       Current Address 0x%8.8x                  ", *current_);
    }
    // The delta is the absolute distance from the reference, computed in 64 bits and printed as 32
    // bits.
    const uint64_t delta = reference_ > *current_ ? reference_ - *current_ : *current_ - reference_;
    return StrFormat("       Current Address 0x%8.8x  Delta 0x%8.8x     ", *current_,
                     static_cast<uint32_t>(delta));
}

std::string MemMapView::TaskLine() const {
    // The second field is always given an empty string.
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
    // A marked area, RAM ranges skipped, is dumped whole. Elsewhere a window of unknownAreaLength
    // bytes is centred on the clicked word, starting no lower than 0. Example: length 500 at 0x100
    // starts at 0x6.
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
        // The replacement is written back into the caller's setting and flagged in the result.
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
    // The length is capped at 4096 bytes and rounded up to a word, and stack types get 4 more
    // bytes. Example: a 10-byte area gives 12 and a 5000-byte area 4096.
    uint64_t length = (std::min<uint64_t>(size, kMaxDumpBytes) + 3) & ~3ull;
    if ((r.type & region_type::kStackBit) != 0)
        length += 4;
    r.size = static_cast<uint32_t>(length);
    // The spare bytes past the area are read too: a split last line shows them.
    r.buffer.assign(static_cast<std::size_t>(length) + MemoryDump::kSpareBytes, 0);
    ReadOrCount(target, r.start, r.buffer);
    // Without a live target, the first four buffer bytes are overwritten with 0, 1, 2 and 3 after
    // the read.
    if (!IsLive(target)) {
        r.buffer[0] = 0x00;
        r.buffer[1] = 0x01;
        r.buffer[2] = 0x02;
        r.buffer[3] = 0x03;
    }
    return open;
}

}  // namespace kvo
