// The Resource Usage display: rows by kernel version, bars with peak
// markers, texts, header, messages and scrolling.

#include "viewer/timeline/mem_usage.h"

#include <gtest/gtest.h>

#include "viewer/platform/byte_order.h"
#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

// Collects the names of the rows MemUsageShownRows gives for a kernel version, in table order.
std::vector<std::string> Names(uint32_t version) {
    std::vector<std::string> names;
    for (const MemUsageRowDef& row : MemUsageShownRows(version))
        names.push_back(row.name);
    return names;
}

// Linear search for an exact name.
bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A resource usage block with (total, used, peak) for some indexes.
std::vector<uint8_t> Block(const std::vector<std::array<uint32_t, 4>>& entries) {
    // Twenty 24-byte records in 480 bytes. Each record keeps total, used and peak as little-endian
    // words at offsets 12, 16 and 20, so index 3 writes at 84, 88 and 92.
    std::vector<uint8_t> block(480, 0);
    for (const auto& [index, total, used, peak] : entries) {
        StoreLe32(block.data() + index * 24 + 12, total);
        StoreLe32(block.data() + index * 24 + 16, used);
        StoreLe32(block.data() + index * 24 + 20, peak);
    }
    return block;
}

// Versions 0x410 to 0x509 show 16 rows, including SDAR, ADAR and QCB. From 0x510, ADAR is dropped,
// leaving 15. At 0x520, SDAR, ADAR and QCB are gone and five new blocks are added, giving 18.
TEST(MemUsageRows, ShownByKernelVersion) {
    struct Case {
        uint32_t version;
        size_t rows;
        bool sdar, adar, qcb, newBlocks;
    };
    for (const Case c :
         {Case{0x410, 16, true, true, true, false}, Case{0x509, 16, true, true, true, false},
          Case{0x510, 15, true, false, true, false}, Case{0x519, 15, true, false, true, false},
          Case{0x520, 18, false, false, false, true}}) {
        SCOPED_TRACE(c.version);
        const std::vector<std::string> names = Names(c.version);
        EXPECT_EQ(names.size(), c.rows);
        EXPECT_EQ(Has(names, "  SDAR"), c.sdar);
        EXPECT_EQ(Has(names, "  ADAR"), c.adar);
        EXPECT_EQ(Has(names, "  QCB"), c.qcb);
        for (const char* name : {"  EGCB", "  EQCB", "  LCB", "  SCB", "  XCB"})
            EXPECT_EQ(Has(names, name), c.newBlocks) << name;
        for (const char* name :
             {"Memory", "  Heap", "  Stack Pool", "  LSR Queue", "", "Control Blocks", "  BCB",
              "  MCB", "  MUCB", "  PCB", "  PICB", "  TCB", "  TMCB"})
            EXPECT_TRUE(Has(names, name)) << name;
    }
    // Table order is kept.
    EXPECT_EQ(Names(0x520)[9], "  LCB");
    EXPECT_EQ(Names(0x520)[10], "  MCB");
}

TEST(MemUsageRows, ResourceRecordsWithinTheBlock) {
    const std::vector<uint8_t> block = Block({{3, 1000, 500, 800}, {19, 7, 6, 5}});
    const ResourceFigures heap = ReadResourceFigures(block, 3);
    EXPECT_EQ(heap.total, 1000u);
    EXPECT_EQ(heap.used, 500u);
    EXPECT_EQ(heap.peak, 800u);
    EXPECT_EQ(ReadResourceFigures(block, 19).peak, 5u);
    // Index 20 would end at byte 504, past the block, so all its figures read zero.
    EXPECT_EQ(ReadResourceFigures(block, 20).total, 0u);
    // Index 3 needs 96 bytes, so a 90-byte slice yields zeros, as does an empty span.
    EXPECT_EQ(ReadResourceFigures(std::span<const uint8_t>(block).first(90), 3).total, 0u);
    EXPECT_EQ(ReadResourceFigures({}, 1).total, 0u);
}

// In a 700-pixel row the bar starts at x 125 with 500 pixels for 100 %, so 110 % falls at 675. For
// used 500 of 1000 the bar ends at 125 + 250 = 375, and the peak 800 sits at 525. Fills are inset
// 2 pixels vertically, and the peak label starts 4 pixels right of its marker.
TEST(MemUsageBar, BarsPeaksAndTexts) {
    constexpr Rect row{0, 40, 700, 58};  // 500 pixels for 100 %
    const Color blue{0, 0, 230};
    const Color red{255, 0, 0};
    struct Case {
        ResourceFigures figures;
        const char* text;
        std::vector<std::pair<Rect, Color>> fills;
        std::optional<int32_t> peakX;
        const char* peakText;
    };
    const std::vector<Case> cases = {
        {{1000, 500, 800}, "   500/1000", {{{125, 42, 375, 56}, blue}}, 525, "(800)"},
        // Above 100 %: red from the 100 % position, stopping at 110 %.
        {{1000, 1200, 1300},
         "  1200/1000",
         {{{125, 42, 675, 56}, blue}, {{525, 42, 675, 56}, blue}, {{625, 42, 675, 56}, red}},
         675,
         "(1300)"},
        // No total: a sliver, and the peak at 110 %.
        {{0, 0, 4}, "     0/0", {{{125, 42, 126, 56}, blue}}, 675, "(4)"},
        // No peak: no marker.
        {{100, 10, 0}, "    10/100", {{{125, 42, 175, 56}, blue}}, std::nullopt, nullptr},
        {{200000, 100000, 150000}, "  100K/200K", {{{125, 42, 375, 56}, blue}}, 500, "(150000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingCanvas canvas;
        MemUsageView::PaintBar(canvas, row, c.figures);
        const auto texts = canvas.Texts();
        ASSERT_GE(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.text);
        // The first call covers the whole row rectangle.
        EXPECT_EQ(canvas.Calls()[0].rect, row);
        const auto fills = canvas.CallsOfKind(DrawKind::kFillRect);
        ASSERT_EQ(fills.size(), c.fills.size());
        for (size_t i = 0; i < fills.size(); ++i) {
            EXPECT_EQ(fills[i]->rect, c.fills[i].first) << i;
            EXPECT_EQ(fills[i]->color, c.fills[i].second) << i;
        }
        const auto lines = canvas.CallsOfKind(DrawKind::kLine);
        if (!c.peakX) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(texts.size(), 1u);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->from, (Point{*c.peakX, 40}));
        EXPECT_EQ(lines[0]->to, (Point{*c.peakX, 58}));
        EXPECT_EQ(lines[0]->color, red);
        const DrawCall* peak = canvas.FindText(c.peakText);
        ASSERT_NE(peak, nullptr);
        EXPECT_EQ(peak->rect, (Rect{*c.peakX + 4, 40, 700, 58}));
    }
}

class MemUsageViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A 12-point font gives 18-pixel rows, which the expected rectangles below rely on.
        view.SetFontSize(12);
        view.SetClientHeight(600);
    }
    MemUsageView view;
};

TEST_F(MemUsageViewTest, BarPaneRowsHeaderAndAxis) {
    view.SetData(0x520, Block({{3, 1000, 500, 800}, {18, 4, 1, 2}}));
    RecordingCanvas canvas;
    // PaintBars returns true here because the content height is new for this view.
    EXPECT_TRUE(view.PaintBars(canvas, 700));
    // 15 bars (heading and blank rows have none), all as texts "used/total".
    size_t bars = 0;
    for (const std::string& t : canvas.Texts())
        bars += t.find('/') != std::string::npos && t != "  Used/Size";
    EXPECT_EQ(bars, 15u);
    // Heap is shown row 2: top = 3 x 18 + 3; XCB (index 18) the last, row 18.
    const DrawCall* heap = canvas.FindText("   500/1000");
    ASSERT_NE(heap, nullptr);
    // Row tops follow (row + 1) x 18 + 3, so the heap at row 2 starts at 57.
    EXPECT_EQ(heap->rect, (Rect{0, 57, 700, 75}));
    const DrawCall* xcb = canvas.FindText("     1/4");
    ASSERT_NE(xcb, nullptr);
    EXPECT_EQ(xcb->rect.top, 19 * 18 + 3);
    // Header band, title and the percent axis.
    const DrawCall* band = canvas.FindFill(Rect{0, 0, 2000, 36});
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->color, (Color{192, 192, 192}));
    const DrawCall* title = canvas.FindText("            Resource Usage");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font.weight, kFontWeightBold);
    const DrawCall* used = canvas.FindText("  Used/Size");
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->from, (Point{2, 35}));
    const DrawCall* hundred = canvas.FindText("100%");
    ASSERT_NE(hundred, nullptr);
    EXPECT_EQ(hundred->from, (Point{625, 35}));
    // The same content height next time: no scroll reset.
    RecordingCanvas again;
    // Returns false because the content height is unchanged since the last paint.
    EXPECT_FALSE(view.PaintBars(again, 700));
}

TEST_F(MemUsageViewTest, OldKernelsShowTheMessageInstead) {
    // Version 0x400 is below 4.1.0, so the view paints a two-line message 14 pixels apart and no
    // bars.
    view.SetData(0x400, Block({{3, 1000, 500, 800}}));
    RecordingCanvas canvas;
    view.PaintBars(canvas, 700);
    const DrawCall* first = canvas.FindText("The Resource Usage display is only");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->from, (Point{30, 50}));
    const DrawCall* second = canvas.FindText("available on kvo versions 4.1.0 and above.");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->from, (Point{30, 64}));
    EXPECT_EQ(canvas.FindText("   500/1000"), nullptr);
    EXPECT_EQ(canvas.Count(DrawKind::kLine), 1u);  // only the header's line
}

TEST_F(MemUsageViewTest, NamesPaneAndScrolling) {
    view.SetData(0x410, Block({}));
    view.SetClientHeight(100);
    const MemUsageScrollBar bar = view.VerticalBar();
    // 16 rows plus three more line heights, plus 3 pixels: 345.
    const int32_t content = (16 + 3) * 18 + 3;
    EXPECT_EQ(view.ContentHeight(), content);
    EXPECT_TRUE(bar.shown);
    // The bar's maximum is one less than the content height, and its page is the client height.
    EXPECT_EQ(bar.maximum, content - 1);
    EXPECT_EQ(bar.page, 100);

    RecordingCanvas top;
    view.PaintNames(top);
    const DrawCall* memory = top.FindText("Memory");
    ASSERT_NE(memory, nullptr);
    // Memory is row 1, so its top is 2 x 18 + 3 = 39. The name cell runs from x 2 to 144.
    EXPECT_EQ(memory->rect, (Rect{2, 39, 144, 57}));
    EXPECT_EQ(memory->flags, kTextLeft | kTextVCenter);
    EXPECT_EQ(top.FindText("  TMCB"), nullptr);  // below the visible band
    const DrawCall* header = top.FindText("   Name");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->font.weight, kFontWeightBold);
    EXPECT_EQ(header->rect, (Rect{2, 0, 2000, 18}));

    // Scrolling is clamped to content minus client, 245, so one more line forward moves nothing,
    // and five pages back stop at 0.
    EXPECT_TRUE(view.ScrollTo(10000));
    EXPECT_EQ(view.metrics().scrollY, content - 100);
    EXPECT_FALSE(view.ScrollLines(1));
    EXPECT_TRUE(view.ScrollLines(-1));
    EXPECT_EQ(view.metrics().scrollY, content - 100 - 18);
    EXPECT_TRUE(view.ScrollPages(-5));
    EXPECT_EQ(view.metrics().scrollY, 0);
    view.ScrollTo(200);
    RecordingCanvas scrolled;
    view.PaintNames(scrolled);
    // The names pane paints with its origin at the scroll offset and redraws its header at the top
    // of the visible band.
    EXPECT_EQ(scrolled.Calls().front().origin, (Point{0, 200}));
    EXPECT_EQ(scrolled.FindText("Memory"), nullptr);  // above the band
    ASSERT_NE(scrolled.FindText("  TCB"), nullptr);   // row 15, top 291
    EXPECT_EQ(scrolled.FindText("   Name")->rect, (Rect{2, 200, 2000, 218}));

    // A new content height sends both panes back to the top.
    view.SetData(0x520, Block({}));
    RecordingCanvas bars;
    EXPECT_TRUE(view.PaintBars(bars, 700));
    EXPECT_EQ(view.metrics().scrollY, 0);
    // Grown past the content, the bar hides.
    view.SetClientHeight(1000);
    EXPECT_FALSE(view.VerticalBar().shown);
}

TEST_F(MemUsageViewTest, FontSizeSetsTheRowHeight) {
    struct Case {
        int32_t size;
        int32_t font;
        int32_t line;
    };
    // Sizes are clamped to the 2 to 30 range, and the row height is 1.5 times the font, rounded
    // down: 9 gives 13 and 30 gives 45.
    for (const Case c : {Case{12, 12, 18}, Case{1, 2, 3}, Case{31, 30, 45}, Case{9, 9, 13}}) {
        view.SetFontSize(c.size);
        EXPECT_EQ(view.metrics().normalFont.height, c.font);
        EXPECT_EQ(view.metrics().boldFont.weight, kFontWeightBold);
        EXPECT_EQ(view.metrics().normalFont.face, "Courier");
        EXPECT_EQ(view.metrics().lineHeight, c.line);
    }
}

}  // namespace
}  // namespace kvo
