// CPU Usage and Stack Usage painters: bar lengths, colours, texts and axes
// as drawn onto a RecordingCanvas.

#include "viewer/timeline/usage_views.h"

#include <gtest/gtest.h>

#include <map>

#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

// Builds a line of the given kind, handle and CPU share, with a fixed name.
EVENT_LIST_TYPE Line(int32_t kind, uint32_t handle, float share = 0.0f) {
    EVENT_LIST_TYPE line;
    line.lineKind = kind;
    line.handle = handle;
    line.share = share;
    line.name = "line";
    return line;
}

// Serves figures from maps that each test fills. A handle absent from its map has no figures, and
// the system stack is whatever `system` holds.
class FakeStacks : public StackFigureSource {
  public:
    std::optional<TaskStackFigures> TaskFigures(uint32_t handle) override {
        const auto it = tasks.find(handle);
        if (it == tasks.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<StackFigures> LsrFigures(uint32_t handle) override {
        const auto it = lsrs.find(handle);
        if (it == lsrs.end())
            return std::nullopt;
        return it->second;
    }
    StackFigures SystemStackFigures() override { return system; }

    std::map<uint32_t, TaskStackFigures> tasks;
    std::map<uint32_t, StackFigures> lsrs;
    StackFigures system;
};

TaskStackFigures Task(uint32_t used, uint32_t size, bool reliable = true) {
    TaskStackFigures t;
    t.stack = StackFigures{used, size, reliable};
    return t;
}

// A row 500 pixels wide for the CPU bar (610 - 110).
constexpr Rect kCpuRow{0, 40, 610, 58};
// A row whose 100 % is 500 pixels: (700 - 125) x 100 / 115.
constexpr Rect kStackRow{0, 40, 700, 58};
// As wide as kStackRow, so x positions read from the header match the stack bars.
constexpr Rect kHeader{0, 0, 700, 36};

// Each drawn row is two calls: first the share as text, right-aligned in the first 63 pixels, then
// the bar. The bar is inset two pixels top and bottom and runs from x 70 at 5 pixels per percent,
// so 25 % ends at 70 + 125 = 195. Small shares still get one pixel. The colour is chosen by kind,
// and kind 5 is drawn red like an ISR.
TEST(CpuUsageView, RowTextAndBarByKind) {
    struct Case {
        int32_t kind;
        float share;
        Rect bar;
        Color color;
        const char* text;
    };
    for (const Case c : {Case{kLineTask, 25.0f, {70, 42, 195, 56}, {0, 0, 230}, "25.00%"},
                         Case{kLineLsr, 100.0f, {70, 42, 570, 56}, {0, 128, 0}, "100.00%"},
                         Case{kLineIdleTask, 0.0f, {70, 42, 71, 56}, {148, 148, 255}, "0.00%"},
                         Case{kLineIsr, 0.1f, {70, 42, 71, 56}, {255, 0, 0}, "0.10%"},
                         Case{5, 50.0f, {70, 42, 320, 56}, {255, 0, 0}, "50.00%"}}) {
        SCOPED_TRACE(c.kind);
        RecordingCanvas canvas;
        const EVENT_LIST_TYPE line = Line(c.kind, 0x100, c.share);
        PaintCpuRow(canvas, &line, kCpuRow);
        ASSERT_EQ(canvas.Calls().size(), 2u);
        const DrawCall& text = canvas.Calls()[0];
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(text.rect, (Rect{0, 40, 63, 58}));
        EXPECT_EQ(text.flags, kTextRight | kTextVCenter);
        const DrawCall& bar = canvas.Calls()[1];
        EXPECT_EQ(bar.kind, DrawKind::kFillRect);
        EXPECT_EQ(bar.rect, c.bar);
        EXPECT_EQ(bar.color, c.color);
    }
    // The stack line and a missing line draw nothing.
    RecordingCanvas canvas;
    const EVENT_LIST_TYPE stack = Line(kLineStack, 3, 40.0f);
    PaintCpuRow(canvas, &stack, kCpuRow);
    PaintCpuRow(canvas, nullptr, kCpuRow);
    EXPECT_TRUE(canvas.Calls().empty());
}

// The axis puts eleven labels, 0 to 100 % in tens, every 50 pixels from x 70, on the last pixel
// row of the band. CpuValueAtX clamps to the bar: left of its start it gives 0.00001 rather than
// 0, and right of its end it gives 100. The header text shows one decimal.
TEST(CpuUsageView, AxisValueAndHeader) {
    RecordingCanvas canvas;
    PaintCpuAxis(canvas, Rect{0, 0, 610, 36});
    const auto texts = canvas.CallsOfKind(DrawKind::kTextAt);
    ASSERT_EQ(texts.size(), 11u);
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(texts[i]->text, std::to_string(i * 10) + "%");
        EXPECT_EQ(texts[i]->from, (Point{70 + 50 * i, 35}));
        EXPECT_EQ(texts[i]->flags, kAnchorHCenter | kAnchorBottom);
        EXPECT_EQ(texts[i]->backgroundMode, BackgroundMode::kTransparent);
    }
    const Rect header{0, 0, 610, 36};
    EXPECT_DOUBLE_EQ(CpuValueAtX(header, 320), 50.0);
    EXPECT_DOUBLE_EQ(CpuValueAtX(header, 10), 0.00001);
    EXPECT_DOUBLE_EQ(CpuValueAtX(header, 900), 100.0);
    EXPECT_EQ(CpuHeaderText(12.34), " CPU Usage Percent 12.3                     ");
}

// The bar starts at 125 with 500 pixels for 100 %, so 80 % is at 525, 100 % at 625 and the 110 %
// stop at 675. Beyond 80 % an orange fill, and beyond 100 % a red one, is drawn over the base bar
// from those points. Unreliable figures use dimmer versions of all three colours.
TEST(StackUsageView, PercentBarsAndBands) {
    struct Case {
        uint32_t used;
        uint32_t size;
        bool reliable;
        const char* text;
        std::vector<std::pair<Rect, Color>> fills;
    };
    const Rect blue{125, 42, 375, 56};
    // Used is padded to six characters and size is not. 100000 and 200000 are written in K and
    // still give the 50 % bar.
    const std::vector<Case> cases = {
        {50, 100, true, "    50/100", {{blue, {0, 0, 230}}}},
        {50, 100, false, "    50/100", {{blue, {148, 208, 235}}}},
        // 120 % stops at 110 %: orange from 80 %, red from 100 %.
        {120,
         100,
         true,
         "   120/100",
         {{{125, 42, 675, 56}, {0, 0, 230}},
          {{525, 42, 675, 56}, {255, 128, 0}},
          {{625, 42, 675, 56}, {255, 0, 0}}}},
        {90,
         100,
         false,
         "    90/100",
         {{{125, 42, 575, 56}, {148, 208, 235}}, {{525, 42, 575, 56}, {255, 170, 148}}}},
        {105,
         100,
         false,
         "   105/100",
         {{{125, 42, 650, 56}, {148, 208, 235}},
          {{525, 42, 650, 56}, {255, 170, 148}},
          {{625, 42, 650, 56}, {255, 103, 118}}}},
        // Nothing used, or no size: a 1.1-pixel sliver.
        {0, 100, true, "     0/100", {{{125, 42, 126, 56}, {0, 0, 230}}}},
        {10, 0, true, "    10/0", {{{125, 42, 126, 56}, {0, 0, 230}}}},
        {100000, 200000, true, "  100K/200K", {{{125, 42, 375, 56}, {0, 0, 230}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeStacks source;
        source.tasks[0x100] = Task(c.used, c.size, c.reliable);
        StackUsagePainter painter;
        RecordingCanvas canvas;
        const EVENT_LIST_TYPE line = Line(kLineTask, 0x100);
        painter.PaintRow(canvas, &line, kStackRow, source);
        // The text is found by its slash, and the fills are then checked separately in draw order.
        const DrawCall* text = canvas.FindText("/");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, c.text);
        EXPECT_EQ(text->rect, kStackRow);
        EXPECT_EQ(text->flags, kTextLeft | kTextVCenter);
        const auto fills = canvas.CallsOfKind(DrawKind::kFillRect);
        ASSERT_EQ(fills.size(), c.fills.size());
        for (size_t i = 0; i < fills.size(); ++i) {
            EXPECT_EQ(fills[i]->rect, c.fills[i].first) << i;
            EXPECT_EQ(fills[i]->color, c.fills[i].second) << i;
        }
        // None of these figures draws the saved-pointer line.
        EXPECT_EQ(canvas.Count(DrawKind::kLine), 0u);
    }
}

// Tasks and idle tasks are looked up among the tasks, LSRs among the LSRs, and the stack line
// takes the system figures. A shared task gets an "s" in the 15 pixels left of the bar.
TEST(StackUsageView, RowsByLineKind) {
    FakeStacks source;
    TaskStackFigures shared = Task(40, 100);
    shared.sharedStack = true;
    source.tasks[0x100] = shared;
    source.lsrs[0x200] = StackFigures{96, 256, true};
    source.lsrs[0x201] = StackFigures{0, 0, true};
    source.system = StackFigures{300, 1024, true};
    StackUsagePainter painter;
    auto paint = [&](int32_t kind, uint32_t handle) {
        RecordingCanvas canvas;
        const EVENT_LIST_TYPE line = Line(kind, handle);
        painter.PaintRow(canvas, &line, kStackRow, source);
        return canvas;
    };
    // A shared stack is marked "s" beside the bar.
    RecordingCanvas task = paint(kLineTask, 0x100);
    const DrawCall* marker = task.FindText("s");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->rect, (Rect{110, 40, 125, 58}));
    EXPECT_NE(paint(kLineLsr, 0x200).FindText("    96/256"), nullptr);
    EXPECT_NE(paint(kLineStack, 3).FindText("   300/1024"), nullptr);
    EXPECT_EQ(paint(kLineStack, 3).FindText("s"), nullptr);
    // Empty rows: a task not in the handle table, an LSR without result or
    // size, an ISR, no line at all.
    EXPECT_TRUE(paint(kLineTask, 0x999).Calls().empty());
    EXPECT_TRUE(paint(kLineIdleTask, 0x999).Calls().empty());
    // An LSR with size 0 draws nothing, unlike a task with size 0, which gets a sliver in the
    // percent test.
    EXPECT_TRUE(paint(kLineLsr, 0x201).Calls().empty());
    EXPECT_TRUE(paint(kLineLsr, 0x202).Calls().empty());
    EXPECT_TRUE(paint(kLineIsr, 0x100).Calls().empty());
    RecordingCanvas none;
    painter.PaintRow(none, nullptr, kStackRow, source);
    EXPECT_TRUE(none.Calls().empty());
}

// The white line marks how far the saved pointer is below the top, scaled by the bar's pixels per
// used byte. 20 bytes with 250 pixels for 50 gives 125 + 100 = 225, and 50 bytes reaches the bar's
// end at 375. A zero pointer, one above the top, one 25001 bytes below it, or nothing used draws
// no line.
TEST(StackUsageView, SavedStackPointerLine) {
    struct Case {
        uint32_t pointer;
        uint32_t top;
        uint32_t used;
        std::optional<int32_t> x;
    };
    // 50 of 100 used: a bar of 250 pixels standing for 50 bytes.
    for (const Case c :
         {Case{0x1000 - 20, 0x1000, 50, 125 + 20 * 250 / 50}, Case{0x1000 - 50, 0x1000, 50, 375},
          Case{0, 0x1000, 50, std::nullopt}, Case{0x10000 - 25001, 0x10000, 50, std::nullopt},
          Case{0x1000 + 4, 0x1000, 50, std::nullopt}, Case{0x1000 - 20, 0x1000, 0, std::nullopt}}) {
        SCOPED_TRACE(c.pointer);
        FakeStacks source;
        TaskStackFigures t = Task(c.used, 100);
        t.savedStackPointer = c.pointer;
        t.stackTop = c.top;
        source.tasks[0x100] = t;
        StackUsagePainter painter;
        RecordingCanvas canvas;
        const EVENT_LIST_TYPE line = Line(kLineTask, 0x100);
        painter.PaintRow(canvas, &line, kStackRow, source);
        const auto lines = canvas.CallsOfKind(DrawKind::kLine);
        if (!c.x) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->from, (Point{*c.x, 40}));
        EXPECT_EQ(lines[0]->to, (Point{*c.x, 58}));
        EXPECT_EQ(lines[0]->color, colors::kWhite);
    }
}

// In percent mode ComputeScale keeps the maximum at 100 even for 1250 used. In bytes mode 149 of
// 120 still gives 100, while 1250 used beside an idle task of 4000 gives 1300. The LSR at handle 2
// has no figures and adds nothing.
TEST(StackUsageView, BytesScaleAndAxis) {
    FakeStacks source;
    source.tasks[1] = Task(149, 120);
    std::vector<EVENT_LIST_TYPE> lines = {Line(kLineTask, 1), Line(kLineLsr, 2)};
    StackUsagePainter painter;
    // Percent mode leaves the scale alone.
    source.tasks[1] = Task(1250, 2000);
    painter.ComputeScale(lines, source);
    EXPECT_EQ(painter.scaleMaximum(), 100);

    painter.SetStackInBytes(true);
    source.tasks[1] = Task(149, 120);
    painter.ComputeScale(lines, source);
    EXPECT_EQ(painter.scaleMaximum(), 100);
    source.tasks[1] = Task(1250, 2000);
    lines.push_back(Line(kLineIdleTask, 7));
    source.tasks[7] = Task(10, 4000);
    painter.ComputeScale(lines, source);
    EXPECT_EQ(painter.largestUsed(), 1250);
    EXPECT_EQ(painter.largestSize(), 4000);
    EXPECT_EQ(painter.scaleMaximum(), 1300);

    // The bytes axis puts the Used/Size label at x 2 and quarters of the scale at 125, 250, 375,
    // 500 and 625.
    RecordingCanvas axis;
    painter.PaintAxis(axis, kHeader);
    EXPECT_EQ(axis.Texts(),
              (std::vector<std::string>{"  Used/Size", "0", "325", "650", "975", "1300"}));
    const auto texts = axis.CallsOfKind(DrawKind::kTextAt);
    EXPECT_EQ(texts[0]->from, (Point{2, 35}));
    EXPECT_EQ(texts[0]->flags, kAnchorLeft | kAnchorBaseline);
    EXPECT_EQ(texts[5]->from, (Point{625, 35}));
    EXPECT_EQ(texts[3]->from, (Point{375, 35}));

    // Bytes mode: the bar is used against the scale, with no bands.
    RecordingCanvas row;
    // In bytes mode the single fill is used over the scale: 1250 × 500 / 1300 is 480 after integer
    // division, so it ends at 605.
    painter.PaintRow(row, &lines[0], kStackRow, source);
    const auto fills = row.CallsOfKind(DrawKind::kFillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0]->rect, (Rect{125, 42, 125 + 1250 * 500 / 1300, 56}));

    // 375 is half of the 500 pixels, so the value is 650 of 1300, written as whole bytes in the
    // header.
    EXPECT_DOUBLE_EQ(painter.ValueAtX(kHeader, 375), 650.0);
    EXPECT_EQ(painter.HeaderText(650.0),
              " Stack Usage   650 bytes  s=shared stack    dim bars indicate questionable HWMs    "
              "          ");
}

// In percent mode the axis has the Used/Size label and then eleven percent labels every 50 pixels
// from 125. Left of 125 the value clamps to 0.00001, and the header shows one decimal with a
// percent sign.
TEST(StackUsageView, PercentAxisAndValue) {
    StackUsagePainter painter;
    RecordingCanvas axis;
    painter.PaintAxis(axis, kHeader);
    const auto texts = axis.CallsOfKind(DrawKind::kTextAt);
    ASSERT_EQ(texts.size(), 12u);
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(texts[i + 1]->text, std::to_string(i * 10) + "%");
        EXPECT_EQ(texts[i + 1]->from, (Point{125 + 50 * i, 35}));
    }
    EXPECT_DOUBLE_EQ(painter.ValueAtX(kHeader, 375), 50.0);
    EXPECT_DOUBLE_EQ(painter.ValueAtX(kHeader, 100), 0.00001);
    EXPECT_EQ(
        painter.HeaderText(50.0),
        " Stack Usage  50.0%      s=shared stack    dim bars indicate questionable HWMs       "
        "       ");
}

}  // namespace
}  // namespace kvo
