/*
 * Builds and paints the Resource Usage display from a raw block of 24-byte records. SetData copies
 * the block and filters the fixed row table by kernel version into rows_. The paint methods then
 * walk rows_ and read each bar row's figures from the copied block by its index. Both panes draw
 * in content coordinates with the origin moved to metrics_.scrollY, and they paint the header band
 * last so it covers rows scrolled beneath it. ContentHeight drives both the scroll bar settings
 * and the scroll limit, and PaintBars resets the scroll to the top whenever that height changes.
 */
#include "viewer/timeline/mem_usage.h"

#include <algorithm>

#include "viewer/platform/byte_order.h"
#include "viewer/platform/str_format.h"
#include "viewer/timeline/usage_views.h"

namespace kvo {
namespace {

// Upper version bound shared by most rows of the table below.
constexpr uint32_t kAll = 0x999;
// Fill and dark edge of the header band; the light edge is white.
constexpr Color kHeaderFill{192, 192, 192};
constexpr Color kHeaderDark{128, 128, 128};
// The 80 % band is drawn in the bar's own colour: only 100 % shows.
constexpr StackBarColors kResourceColors{MemUsageView::kBarColor, MemUsageView::kBarColor,
                                         MemUsageView::kOverColor};

}  // namespace

// Columns are the name, the resource index (0 means a heading or blank row with no bar), and the
// lowest and highest kernel version that show the row. Rows with 0x519 as their highest version
// drop out above it, and rows with 0x520 as their lowest appear only from there on.
const std::array<MemUsageRowDef, kMemUsageRowCount> kMemUsageRows = {{
    {"Memory", 0, 0, kAll},
    {"  SDAR", 1, 0, 0x519},
    {"  ADAR", 2, 0, 0x509},
    {"  Heap", 3, 0, kAll},
    {"  Stack Pool", 4, 0, kAll},
    {"  LSR Queue", 5, 0, kAll},
    {"", 0, 0, kAll},
    {"Control Blocks", 0, 0, kAll},
    {"  BCB", 6, 0, kAll},
    {"  EGCB", 14, 0x520, kAll},
    {"  EQCB", 15, 0x520, kAll},
    {"  LCB", 16, 0x520, kAll},
    {"  MCB", 7, 0, kAll},
    {"  MUCB", 8, 0, kAll},
    {"  PCB", 9, 0, kAll},
    {"  PICB", 10, 0, kAll},
    {"  QCB", 11, 0, 0x519},
    {"  SCB", 17, 0x520, kAll},
    {"  TCB", 12, 0, kAll},
    {"  TMCB", 13, 0, kAll},
    {"  XCB", 18, 0x520, kAll},
}};

// Keeps table order, so headings stay above their indented members; version 0 keeps every row
// except the five whose lowest version is 0x520.
std::vector<MemUsageRowDef> MemUsageShownRows(uint32_t kernelVersion) {
    std::vector<MemUsageRowDef> rows;
    for (const MemUsageRowDef& row : kMemUsageRows) {
        if (kernelVersion >= row.minVersion && kernelVersion <= row.maxVersion)
            rows.push_back(row);
    }
    return rows;
}

ResourceFigures ReadResourceFigures(std::span<const uint8_t> block, uint32_t index) {
    // Record k starts at k × 24 bytes, widened to 64 bits so a large index cannot wrap. Index 18
    // starts at 432 and needs a block of at least 456 bytes; otherwise all three figures stay
    // zero.
    const uint64_t offset = uint64_t{index} * MemUsageView::kRecordSize;
    if (offset + MemUsageView::kRecordSize > block.size())
        return {};
    const uint8_t* record = block.data() + offset;
    // Within a record, total, used and peak sit at bytes 12, 16 and 20 as little-endian 32-bit
    // values; the first 12 bytes are not read.
    return ResourceFigures{LoadLe32(record + 12), LoadLe32(record + 16), LoadLe32(record + 20)};
}

void MemUsageView::SetData(uint32_t kernelVersion, std::span<const uint8_t> block) {
    kernelVersion_ = kernelVersion;
    // Copies the bytes, so the caller's buffer may go away after the call.
    block_.assign(block.begin(), block.end());
    // rows_ is rebuilt only here, so painting before SetData draws no rows.
    rows_ = MemUsageShownRows(kernelVersion);
}

void MemUsageView::SetFontSize(int32_t size) {
    // Size 12 gives a line height of 18, matching the defaults; 40 is clamped to 30 and gives 45.
    size = std::clamp(size, 2, 30);
    metrics_.normalFont = Font{"Courier", size, kFontWeightMedium};
    metrics_.boldFont = Font{"Courier", size, kFontWeightBold};
    metrics_.lineHeight = size + size / 2;
}

int32_t MemUsageView::ContentHeight() const {
    // Three line heights beyond the rows: two for the header band and one spare below the last
    // row, plus the 3-pixel offset that RowTop adds. For example, 21 rows at line height 18 give
    // 24 × 18 + 3 = 435.
    return (static_cast<int32_t>(rows_.size()) + 3) * metrics_.lineHeight + 3;
}

bool MemUsageView::RowVisible(int32_t top) const {
    // A row is painted when its top lies below a point one header height above the view and above
    // the view's bottom, so rows partly under the band or at the bottom edge still draw.
    return top > metrics_.scrollY - HeaderHeight() &&
           top < metrics_.scrollY + metrics_.clientHeight;
}

void MemUsageView::PaintHeaderBand(Canvas& canvas, int32_t width) const {
    const int32_t top = metrics_.scrollY;
    const int32_t bottom = top + HeaderHeight();
    const Rect band{0, top, width, bottom};
    canvas.FillRect(band, kHeaderFill);
    canvas.Draw3dEdge(band, colors::kWhite, kHeaderDark);
    canvas.DrawLine(Point{0, bottom}, Point{width, bottom}, colors::kBlack);
}

void MemUsageView::PaintNames(Canvas& canvas) const {
    canvas.SetOrigin(Point{0, metrics_.scrollY});
    canvas.SetFont(metrics_.normalFont);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const int32_t top = RowTop(static_cast<int32_t>(i) + 1);
        // Blank separator rows keep their place in the numbering but draw no text.
        if (!RowVisible(top) || rows_[i].name[0] == '\0')
            continue;
        canvas.DrawTextInRect(Rect{2, top, kNamesPaneWidth, top + metrics_.lineHeight},
                              rows_[i].name, kTextLeft | kTextVCenter);
    }
    // The band is painted after the names so it covers any row scrolled under it.
    PaintHeaderBand(canvas, kHeaderContentWidth);
    canvas.SetFont(metrics_.boldFont);
    canvas.DrawTextInRect(
        Rect{2, metrics_.scrollY, kHeaderContentWidth, metrics_.scrollY + metrics_.lineHeight},
        "   Name", kTextLeft | kTextVCenter);
}

void MemUsageView::PaintBar(Canvas& canvas, const Rect& row, const ResourceFigures& figures) {
    const int32_t w100 = StackUsagePainter::FullWidth(row);
    double t = 0.0;
    // With a zero total the percentage stays 0 and the bar shows only its minimum length.
    if (figures.total != 0)
        t = std::min(static_cast<double>(figures.used) * 100.0 / figures.total, kStackPercentCap);
    // Below the cap, used 30 of 120 gives t = 25, and with a full width of 400 the bar is 100
    // long.
    const double length = std::max(t * w100 / 100.0, kMinBarLength);
    const double peakPercent =
        figures.total == 0
            ? kStackPercentCap
            : std::min(kStackPercentCap, static_cast<double>(figures.peak) * 100.0 / figures.total);
    const int32_t peakX = kStackBarLeft + static_cast<int32_t>(peakPercent * w100 / 100.0);

    canvas.DrawTextInRect(row, StackUsagePainter::FiguresText(figures.used, figures.total),
                          kTextLeft | kTextVCenter);
    PaintStackBar(canvas, row, t, length, kResourceColors);
    // The peak marker is a vertical line at the peak's position, with the peak count in brackets
    // to its right.
    if (figures.peak >= 1) {
        canvas.DrawLine(Point{peakX, row.top}, Point{peakX, row.bottom}, kPeakColor);
        canvas.DrawTextInRect(Rect{peakX + 4, row.top, row.right, row.bottom},
                              StrFormat("(%u)", figures.peak), kTextLeft | kTextVCenter);
    }
}

bool MemUsageView::PaintBars(Canvas& canvas, int32_t paneWidth) {
    canvas.SetOrigin(Point{0, metrics_.scrollY});
    canvas.SetFont(metrics_.normalFont);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    bool changed = false;
    // Kernels before kFirstKernel get a two-line note instead of bars, and the scroll state is
    // left untouched.
    if (KernelRelease{kernelVersion_} < kFirstKernel) {
        canvas.DrawTextAt(Point{30, 50}, "The Resource Usage display is only",
                          kAnchorLeft | kAnchorTop);
        canvas.DrawTextAt(Point{30, 64}, "available on kvo versions 4.1.0 and above.",
                          kAnchorLeft | kAnchorTop);
    } else {
        for (size_t i = 0; i < rows_.size(); ++i) {
            // Heading and blank rows have no record to read.
            if (rows_[i].index == 0)
                continue;
            // Uses the same row numbering as PaintNames, so each bar lines up with its name.
            const int32_t top = RowTop(static_cast<int32_t>(i) + 1);
            PaintBar(canvas, Rect{0, top, paneWidth, top + metrics_.lineHeight},
                     ReadResourceFigures(block_, rows_[i].index));
        }
        const int32_t height = ContentHeight();
        // lastContentHeight_ starts at -1, so the first paint always reports a change and starts
        // at the top.
        if (height != lastContentHeight_) {
            lastContentHeight_ = height;
            metrics_.scrollY = 0;
            changed = true;
        }
    }
    // The band spans the wider of the pane and kHeaderContentWidth; it is painted after the bars
    // so it covers rows scrolled beneath it.
    PaintHeaderBand(canvas, std::max(paneWidth, kHeaderContentWidth));
    canvas.SetFont(metrics_.boldFont);
    canvas.DrawTextInRect(
        Rect{1, metrics_.scrollY, paneWidth, metrics_.scrollY + metrics_.lineHeight},
        "            Resource Usage", kTextLeft | kTextVCenter);
    StackUsagePainter axis;
    // The axis fills the two-line header band at the top of the view.
    axis.PaintAxis(canvas, Rect{0, metrics_.scrollY, paneWidth, metrics_.scrollY + HeaderHeight()});
    return changed;
}

void MemUsageView::SetClientHeight(int32_t height) {
    // A negative size counts as 0.
    metrics_.clientHeight = std::max(height, 0);
}

MemUsageScrollBar MemUsageView::VerticalBar() {
    MemUsageScrollBar bar;
    const int32_t content = ContentHeight();
    const int32_t client = metrics_.clientHeight;
    // The bar is shown only when the content is taller than the pane. For example, content 435 and
    // client 300 give a maximum of 434, a page of 300 and a scroll clamp of 0 .. 134.
    if (client < content) {
        bar.shown = true;
        bar.maximum = content - 1;
        bar.page = client;
        metrics_.scrollY = std::clamp(metrics_.scrollY, 0, content - client - 1);
    } else if (client > lastClientHeight_) {
        // The pane grew past its content: what was scrolled away returns.
        metrics_.scrollY = std::max(metrics_.scrollY - lastClientHeight_, 0);
    }
    // Stored on every call, so growth is always measured against the previous call's height.
    lastClientHeight_ = client;
    bar.position = metrics_.scrollY;
    return bar;
}

bool MemUsageView::ScrollTo(int32_t position) {
    // The limit is content height minus client height, never below 0: 435 and 300 give 135.
    const int32_t limit = std::max(ContentHeight() - metrics_.clientHeight, 0);
    position = std::clamp(position, 0, limit);
    // Returns false when clamping leaves the position unchanged, so a caller can tell that nothing
    // moved.
    if (position == metrics_.scrollY)
        return false;
    metrics_.scrollY = position;
    return true;
}

}  // namespace kvo
