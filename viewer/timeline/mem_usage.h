#pragma once
// The Resource Usage display: for the kernel's memory areas and control-block
// pools, how much is in use, how much exists and the peak, from the capture's
// resource usage block. A fixed list of rows (which rows exist depends on the
// kernel release), names on the left, bars on the right, under a two-row
// header band; both panes share one MemUsageRowMetrics and scroll together.
// Headless: paints onto Canvas; the Qt window forwards to it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/canvas.h"

namespace kvo {

// One row of the fixed table; index 0 is a heading or blank row without a
// bar. Shown while the kernel version lies in [minVersion, maxVersion].
struct MemUsageRowDef {
    const char* name;
    uint32_t index;
    uint32_t minVersion;
    uint32_t maxVersion;
};

inline constexpr size_t kMemUsageRowCount = 21;
extern const std::array<MemUsageRowDef, kMemUsageRowCount> kMemUsageRows;

// The rows shown for a kernel version, in table order.
std::vector<MemUsageRowDef> MemUsageShownRows(uint32_t kernelVersion);

// The three figures of resource index k (1 .. 18) of the raw block; zeros
// for an index whose 24-byte record the block does not hold.
struct ResourceFigures {
    uint32_t total = 0;
    uint32_t used = 0;
    uint32_t peak = 0;
};
ResourceFigures ReadResourceFigures(std::span<const uint8_t> block, uint32_t index);

// Scroll position, row height and fonts shared by the two panes.
struct MemUsageRowMetrics {
    int32_t scrollY = 0;
    int32_t lineHeight = 18;
    int32_t clientHeight = 0;
    Font normalFont{"Courier", 12, kFontWeightMedium};
    Font boldFont{"Courier", 12, kFontWeightBold};
};

// Vertical scroll bar settings.
struct MemUsageScrollBar {
    bool shown = false;
    int32_t maximum = 0;  // range 0 .. maximum
    int32_t page = 0;
    int32_t position = 0;
};

class MemUsageView {
  public:
    static constexpr int32_t kNamesPaneWidth = 144;
    static constexpr int32_t kHeaderContentWidth = 2000;
    static constexpr KernelRelease kFirstKernel = release::k4_1_0;
    static constexpr uint32_t kRecordSize = 24;
    static constexpr Color kBarColor{0, 0, 230};
    static constexpr Color kOverColor{255, 0, 0};
    static constexpr Color kPeakColor{255, 0, 0};

    // Takes the kernel version and a copy of the resource usage block.
    void SetData(uint32_t kernelVersion, std::span<const uint8_t> block);
    uint32_t kernelVersion() const { return kernelVersion_; }
    const std::vector<MemUsageRowDef>& rows() const { return rows_; }

    // Font size from the settings, limited to 2 .. 30; the row height is
    // size + size / 2.
    void SetFontSize(int32_t size);
    MemUsageRowMetrics& metrics() { return metrics_; }
    const MemUsageRowMetrics& metrics() const { return metrics_; }
    int32_t HeaderHeight() const { return 2 * metrics_.lineHeight; }
    // Top of shown row k (from 1), in content coordinates.
    int32_t RowTop(int32_t k) const { return (k + 1) * metrics_.lineHeight + 3; }
    int32_t ContentHeight() const;

    // Panes.
    void PaintNames(Canvas& canvas) const;
    // Returns true when the content height changed since the last paint: the
    // scroll position went back to the top and the bar needs an update.
    bool PaintBars(Canvas& canvas, int32_t paneWidth);
    // One bar with its text and peak marker, in the row rectangle.
    static void PaintBar(Canvas& canvas, const Rect& row, const ResourceFigures& figures);

    // Vertical scrolling, shared by both panes.
    void SetClientHeight(int32_t height);
    MemUsageScrollBar VerticalBar();
    // Scrolls to the position (clamped); true when it changed.
    bool ScrollTo(int32_t position);
    bool ScrollLines(int32_t lines) {
        return ScrollTo(metrics_.scrollY + lines * metrics_.lineHeight);
    }
    bool ScrollPages(int32_t pages) {
        return ScrollTo(metrics_.scrollY + pages * metrics_.clientHeight);
    }

  private:
    void PaintHeaderBand(Canvas& canvas, int32_t width) const;
    bool RowVisible(int32_t top) const;

    uint32_t kernelVersion_ = 0;
    std::vector<uint8_t> block_;
    std::vector<MemUsageRowDef> rows_;
    MemUsageRowMetrics metrics_;
    int32_t lastContentHeight_ = -1;
    int32_t lastClientHeight_ = 0;
};

}  // namespace kvo
