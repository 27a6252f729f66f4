#pragma once
// The logic of the Memory Map window: the upper band with every known area
// side by side and the magnifier that picks the range the lower band shows
// enlarged; zooms, drags, the reference line, the texts above the bands, the
// hit test, the detail text and the dump of a double-clicked area. It paints
// onto a Canvas; the window only forwards events to it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/memmap/memory_dump.h"
#include "viewer/memmap/memory_map_model.h"
#include "viewer/memmap/region_type.h"
#include "viewer/platform/canvas.h"

namespace kvo {

class TargetAccess;

// What the window reads from the loaded capture.
struct MemMapEnvironment {
    uint32_t kernelVersion = 0x520;
    uint32_t memoryMapOptions = 0;  // value of the memory-map option word
    std::string currentTaskName;    // name of the task the first record word names
};

enum class MemMapDrag { kNone, kMove, kLeftEdge, kRightEdge, kScroll, kZoom };
enum class MemMapCursor { kArrow, kSizeWE, kHand };

struct AddressHit {
    uint32_t address = 0;  // rounded down to a multiple of 4
    int band = 0;          // 1 upper, 2 lower
    std::size_t segment = 0;
};

// A double click asks for a dump of this area.
struct DumpOpen {
    DumpRequest request;
    bool unknownLengthReplaced = false;  // the unknown-area length setting was fixed up
};

class MemMapView {
  public:
    static constexpr int kBandMargin = 8;
    static constexpr int kUpperTop = 185;
    static constexpr int kLowerTop = 500;
    static constexpr int kBarHeight = 25;
    static constexpr int kBandHeight = 3 * kBarHeight;
    static constexpr int kSegmentGap = 14;
    static constexpr int kMagnifierOverhang = 15;
    static constexpr double kInitialRangeStart = 500.0;
    static constexpr double kInitialRangeEnd = 1000.0;
    static constexpr uint32_t kMaxDumpBytes = 4096;

    explicit MemMapView(MemoryMapModel& model) : model_(model) {}

    void SetEnvironment(const MemMapEnvironment& env) { env_ = env; }
    const MemMapEnvironment& Environment() const { return env_; }
    // Lays the bands out for a new client size, keeping the magnified range.
    void SetClientSize(int width, int height);
    // A new capture or data file: no magnifier, no reference, initial range.
    void ResetState();
    // The model was rebuilt (All RAM, MPU mode): the bands are laid out
    // again around the same magnified range.
    void ModelRebuilt();

    // --- toolbar ---
    // All RAM: RAM ranges join the display list; the model is rebuilt around
    // the same magnified range. `stateFlag` is the memory-map state flag.
    void ToggleAllRam(uint32_t& stateFlag, bool mpuPresent, bool mpuSetting);
    // DAR or MPU: flips the setting `MpuButtonIsEnabled` and rebuilds; without
    // an MPU on the target the setting is cleared instead.
    void ToggleMpuMode(uint32_t& stateFlag, bool mpuPresent, bool& mpuSetting);
    bool AllRamEnabled() const { return !model_.RamRanges().empty(); }
    bool AllRamChecked() const { return model_.AllRam(); }
    static bool MpuButtonEnabled(bool mpuPresent) { return mpuPresent; }
    bool MpuChecked() const { return model_.MpuMode(); }

    // --- geometry ---
    Rect UpperBand() const;
    Rect LowerBand() const;
    Rect MagnifierRect() const;
    double MagnifierLeft() const { return magLeft_; }
    double MagnifierRight() const { return magRight_; }
    bool HasMagnifier() const { return hasMagnifier_; }
    double RangeStart() const { return rangeStart_; }
    double RangeEnd() const { return rangeEnd_; }
    double UpperBytesPerPixel() const { return upperBpp_; }
    double BytesCovered() const { return bytesCovered_; }
    double LowerBytesPerPixel() const { return lowerBpp_; }
    const std::vector<MemorySegment>& UpperSegments() const { return model_.Segments(); }
    const std::vector<MemorySegment>& LowerSegments() const { return lower_; }
    int GripWidth() const { return grip_; }
    bool ZoomInEnabled() const { return zoomInEnabled_; }
    bool ZoomOutEnabled() const { return zoomOutEnabled_; }
    std::optional<uint32_t> Reference() const;
    std::optional<double> ReferenceXUpper() const;
    std::optional<double> ReferenceXLower() const;

    // --- commands and mouse ---
    void ZoomIn(double step);
    void ZoomOut(double step);
    void ZoomInButton() { ZoomIn(bytesCovered_ * 0.25); }
    void ZoomOutButton() { ZoomOut(bytesCovered_ * 0.25); }
    // Gives true when the wheel zoomed (pointer near the lower band).
    bool Wheel(int x, int y, int delta);
    // Right button: sets or removes the reference line.
    void SetReference(int x, int y);
    MemMapDrag ButtonDown(int x, int y);
    // Pointer moved; `leftHeld` continues a drag begun by ButtonDown.
    void MouseMove(int x, int y, bool leftHeld);
    void ButtonUp() { drag_ = MemMapDrag::kNone; }
    MemMapDrag Drag() const { return drag_; }
    MemMapCursor CursorAt(int x, int y) const;

    std::optional<AddressHit> AddressUnderPoint(int x, int y) const;
    // Up to nine lines for the detail window.
    std::vector<std::string> DetailText(int x, int y) const;
    std::string AddressLine() const;
    std::string TaskLine() const;
    static std::string WindowTitle();
    // The area under a double click, read from the live target when `port`
    // is up; `unknownAreaLength` is the setting used for unmarked memory.
    std::optional<DumpOpen> DoubleClick(int x,
                                        int y,
                                        int32_t& unknownAreaLength,
                                        TargetAccess* target);

    void Paint(Canvas& canvas);

    // The address line, task line and the area that a redraw covers.
    Rect AddressLineRect() const { return Rect{0, 57, width_, 71}; }
    Rect TaskLineRect() const { return Rect{0, 71, width_, 85}; }
    Rect RedrawRect() const { return Rect{0, kUpperTop - kMagnifierOverhang, width_, 675}; }
    void SetSubTitle(const std::string& text) { subTitle_ = text; }

  private:
    void EnsureLayout();
    void LayoutUpper();
    void CreateMagnifier();
    void RangeFromMagnifier();
    void MagnifierFromRange();
    void UpdateCoverage();
    void LayoutLower();
    void PlaceEntries();
    void UpdateZoomOut();
    void ClampMagnifier();
    void ScrollBy(int dx);
    double AddressToUpperX(double address) const;
    // Addresses with every gap between segments shrunk to what its 14 pixels
    // stand for, so zooming and scrolling step over gaps as the bands show them.
    double ToCompressed(double address) const;
    double FromCompressed(double compressed) const;
    std::optional<double> AddressToLowerX(double address) const;
    double EdgeAddress(double x, bool leftEdge) const;
    bool ReferenceInsideRange() const;
    const DisplayEntry* EntryAt(int x, int y, bool skipRamRanges) const;
    bool EntryDrawn(const DisplayEntry& e, RegionBar bar) const;
    // addressesEnd: the right end of the last address label drawn, carried
    // from segment to segment.
    void PaintSegment(Canvas& canvas, const MemorySegment& seg, bool upper, int& addressesEnd);
    // Where a name goes, centred in its area: none when it does not fit the
    // area whole or would cover a name already drawn.
    static std::optional<Rect> NameBox(const Canvas& canvas,
                                       const Rect& area,
                                       const std::string& name,
                                       const std::vector<Rect>& taken);
    void PaintLegend(Canvas& canvas);
    void PaintMagnifier(Canvas& canvas);

    MemoryMapModel& model_;
    MemMapEnvironment env_;
    int width_ = 1184;
    int height_ = 760;
    bool layoutValid_ = false;

    bool hasMagnifier_ = false;
    double magLeft_ = 0;
    double magRight_ = 0;
    double rangeStart_ = kInitialRangeStart;
    double rangeEnd_ = kInitialRangeEnd;
    double upperBpp_ = 1;
    double bytesCovered_ = 0;
    double lowerBpp_ = 1;
    std::vector<MemorySegment> lower_;
    int grip_ = 10;
    bool zoomInEnabled_ = true;
    bool zoomOutEnabled_ = true;

    uint64_t reference_ = kNoReference;
    int referenceBand_ = 0;
    std::size_t referenceSegment_ = 0;

    std::optional<uint32_t> current_;
    MemMapDrag drag_ = MemMapDrag::kNone;
    int lastX_ = 0;
    double carry_ = 0;
    std::string subTitle_;

    static constexpr uint64_t kNoReference = ~0ull;
};

}  // namespace kvo
