// The Profile display: frame commands, lines, bars, the wide table, the
// header and the no-frames messages.

#include "viewer/timeline/profile_view.h"

#include <gtest/gtest.h>

#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

// Two task columns. The task lines use columns 3 and 4, after the ISR and LSR totals in columns 1
// and 2.
constexpr uint32_t kTasks = 2;
constexpr uint32_t kTicksPerSecond = 1000;
// Bars start at x 86, seven pixels right of the value text, which ends at 79.
constexpr Rect kRow{0, 40, 626, 58};  // 500 pixels of bar for 100 %

// Three frames of 1000 ticks, 10 counts per tick; the first task used a
// quarter, a half and three quarters of the frames.
ProfileTable MakeTable(uint32_t frames = 3) {
    // All three frames' counters are filled even when frames is smaller, so the count passed in
    // decides how many frames the view shows. The time stamps 3000, 4000 and 5000 ticks are the
    // frame ends at 3, 4 and 5 s. Column 3 holds 2500, 5000 and 7500 of the 10000 counts per
    // frame, and column 5 stays zero.
    ProfileTable t;
    t.ready = true;
    t.frameCapacity = 3;
    t.frameCount = frames;
    t.frameLength = 1000;
    t.columns = kTasks + ProfileTable::kExtraColumns;
    t.counterCount = t.frameCapacity * t.columns;
    t.countsPerTick = 10;
    t.countsPerFrame = 10000;
    t.countsPerSecond = 10 * kTicksPerSecond;
    t.secondsPerFrame = 1;
    t.counters.assign(t.counterCount, 0);
    for (uint32_t f = 0; f < 3; ++f) {
        t.counters[f * t.columns + ProfileTable::kTimeStampColumn] = 3000 + 1000 * f;
        t.counters[f * t.columns + 3] = 2500 * (f + 1);
        t.counters[f * t.columns + 4] = 10;  // 0.1 % of a frame
    }
    return t;
}

// Kind 1 and the colour {0, 0, 230} match the task lines the view builds; the column picks which
// counters the row paints.
ProfileLine TaskLine(uint32_t column = 3) {
    return ProfileLine{"taskA", 1, column, {0, 0, 230}};
}

// A new view starts on all frames, in percent, without the wide table.
TEST(ProfileView, FrameCommandsAndTheirStates) {
    ProfileTable table = MakeTable();
    ProfileView view(table);
    EXPECT_TRUE(view.CommandChecked(kCmdProfileAllFrames));
    EXPECT_FALSE(view.CommandEnabled(kCmdProfilePreviousFrame));
    EXPECT_TRUE(view.CommandEnabled(kCmdProfileNextFrame));
    // Next from all frames selects the first.
    EXPECT_TRUE(view.Command(kCmdProfileNextFrame));
    EXPECT_EQ(view.selectedFrame(), 0);
    // Frame labels are one-based and padded to a fixed width.
    EXPECT_EQ(view.FrameLabel(), "1 of 3   ");
    EXPECT_FALSE(view.CommandChecked(kCmdProfileAllFrames));
    EXPECT_FALSE(view.CommandEnabled(kCmdProfilePreviousFrame));
    // Next does nothing at the last frame: three more steps from frame 0 stop at frame 2.
    view.Command(kCmdProfileNextFrame);
    view.Command(kCmdProfileNextFrame);
    view.Command(kCmdProfileNextFrame);
    EXPECT_EQ(view.selectedFrame(), 2);
    EXPECT_FALSE(view.CommandEnabled(kCmdProfileNextFrame));
    view.Command(kCmdProfilePreviousFrame);
    EXPECT_EQ(view.selectedFrame(), 1);
    view.Command(kCmdProfileAllFrames);
    EXPECT_EQ(view.FrameLabel(), "All     ");

    EXPECT_TRUE(view.CommandChecked(kCmdProfilePercent));
    view.Command(kCmdProfileSeconds);
    EXPECT_TRUE(view.CommandChecked(kCmdProfileSeconds));
    EXPECT_FALSE(view.CommandChecked(kCmdProfilePercent));
    // The wide table toggles, so a second command turns it off again.
    view.Command(kCmdProfileWideTable);
    EXPECT_TRUE(view.CommandChecked(kCmdProfileWideTable));
    view.Command(kCmdProfileWideTable);
    EXPECT_FALSE(view.wideTable());
    // An unknown command id is refused with false.
    EXPECT_FALSE(view.Command(32918));

    // One frame: once selected, neither Previous nor Next is possible.
    ProfileTable one = MakeTable(1);
    // With one frame, Next from all frames lands on frame 0, which is both the first and the last
    // frame.
    ProfileView single(one);
    single.Command(kCmdProfileNextFrame);
    EXPECT_EQ(single.selectedFrame(), 0);
    EXPECT_FALSE(single.CommandEnabled(kCmdProfilePreviousFrame));
    EXPECT_FALSE(single.CommandEnabled(kCmdProfileNextFrame));
}

TEST(ProfileView, LinesAndVisibility) {
    ProfileTable table = MakeTable();
    ProfileView view(table);
    const std::vector<HandlePair> pairs = {{0x20000400, 1}, {0x20000480, 2}};
    const std::vector<std::string> names = {"taskMain", "aVeryLongTaskNameIndeed"};
    struct Case {
        int32_t line;
        const char* name;
        int32_t kind;
        uint32_t column;
        Color color;
    };
    // Task names fill 21 characters and are cut to 18 when longer, followed by the handle in hex:
    // taskMain plus 13 spaces, or aVeryLongTaskNameI plus 3.
    for (const Case c :
         {Case{0, "Overhead", 12, kTasks + 4, {0, 0, 0}}, Case{1, "ISR total", 3, 1, {255, 0, 0}},
          Case{2, "LSR total", 2, 2, {0, 128, 0}},
          Case{3, "taskMain             20000400", 1, 3, {0, 0, 230}},
          Case{4, "aVeryLongTaskNameI   20000480", 1, 4, {0, 0, 230}}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(view.LineVisible(c.line, pairs.size(), kTasks), 1);
        const auto line = view.Line(c.line, pairs, names, kTasks);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->name, c.name);
        EXPECT_EQ(line->lineKind, c.kind);
        EXPECT_EQ(line->column, c.column);
        EXPECT_EQ(line->color, c.color);
    }
    // Past the handle table, or past the tasks, the lines end.
    EXPECT_EQ(view.LineVisible(5, pairs.size(), kTasks), -1);
    EXPECT_FALSE(view.Line(5, pairs, names, kTasks).has_value());
    EXPECT_EQ(view.LineVisible(4, 10, 1), 1);
    EXPECT_EQ(view.LineVisible(5, 10, 1), -1);
    EXPECT_EQ(view.LineVisible(-1, 10, 1), -1);
    // Names missing from a damaged table read as empty.
    const auto unnamed = view.Line(3, pairs, {}, kTasks);
    ASSERT_TRUE(unnamed.has_value());
    EXPECT_EQ(unnamed->name, "                     20000400");
}

// For all frames percent sums the column over the frames: 15000 of 30000 counts is 50 %, a
// 250-pixel bar. Seconds divides by countsPerSecond: 2500 / 10000 is 0.25 s for frame 0, and the
// bar keeps its percent length. 0.1 % of 500 pixels is 0.5, drawn as one pixel; zero draws no bar
// width.
TEST(ProfileView, BarsInPercentAndSeconds) {
    struct Case {
        ProfileView::Unit unit;
        int32_t frame;
        uint32_t column;
        const char* text;
        int32_t barEnd;
    };
    for (const Case c : {
             Case{ProfileView::kPercent, -1, 3, "50.00%", 86 + 250},
             Case{ProfileView::kPercent, 0, 3, "25.00%", 86 + 125},
             Case{ProfileView::kPercent, 2, 3, "75.00%", 86 + 375},
             Case{ProfileView::kPercent, 0, 4, "0.10%", 87},  // raised to 1.1
             Case{ProfileView::kPercent, 0, 5, "0.00%", 86},  // nothing: no sliver
             Case{ProfileView::kSeconds, 0, 3, "0.250000", 86 + 125},
             Case{ProfileView::kSeconds, -1, 3, "1.500000", 86 + 250},
             Case{ProfileView::kSeconds, 0, 4, "0.001000", 87},
             Case{ProfileView::kSeconds, 0, 5, "0.000000", 86},
         }) {
        SCOPED_TRACE(c.text);
        ProfileTable table = MakeTable();
        table.selectedFrame = c.frame;
        ProfileView view(table);
        view.Command(c.unit == ProfileView::kPercent ? kCmdProfilePercent : kCmdProfileSeconds);
        RecordingCanvas canvas;
        view.PaintRow(canvas, TaskLine(c.column), kRow);
        // Exactly two calls: the value text, then the bar.
        ASSERT_EQ(canvas.Calls().size(), 2u);
        EXPECT_EQ(canvas.Calls()[0].text, c.text);
        EXPECT_EQ(canvas.Calls()[0].rect, (Rect{0, 40, 79, 58}));
        EXPECT_EQ(canvas.Calls()[0].flags, kTextRight | kTextVCenter);
        // The bar keeps a 2-pixel inset inside the row's 40..58 at top and bottom, and takes its
        // colour from the line.
        EXPECT_EQ(canvas.Calls()[1].rect, (Rect{86, 42, c.barEnd, 56}));
        EXPECT_EQ(canvas.Calls()[1].color, (Color{0, 0, 230}));
    }
}

// Across all frames the wide table lists each frame's value in order, and a selected frame lists
// only its own. One unclipped text call replaces both the value text and the bar.
TEST(ProfileView, WideTableTexts) {
    struct Case {
        int command;
        int32_t frame;
        const char* text;
    };
    for (const Case c : {Case{kCmdProfilePercent, -1, "  25.00% 50.00% 75.00%"},
                         Case{kCmdProfilePercent, 1, " 50.00%"},
                         Case{kCmdProfileSeconds, -1, " 0.250000  0.500000  0.750000"},
                         Case{kCmdProfileSeconds, 2, " 0.750000"}}) {
        SCOPED_TRACE(c.text);
        ProfileTable table = MakeTable();
        table.selectedFrame = c.frame;
        ProfileView view(table);
        view.Command(c.command);
        view.Command(kCmdProfileWideTable);
        RecordingCanvas canvas;
        view.PaintRow(canvas, TaskLine(), kRow);
        ASSERT_EQ(canvas.Calls().size(), 1u);
        EXPECT_EQ(canvas.Calls()[0].text, c.text);
        // The text rect runs to kWideContentWidth, not to the row's 626.
        EXPECT_EQ(canvas.Calls()[0].rect, (Rect{0, 40, ProfileView::kWideContentWidth, 58}));
        EXPECT_EQ(canvas.Calls()[0].flags, kTextLeft | kTextVCenter | kTextNoClip);
    }
}

// Time stamps are frame ends: frame 1 ends at 4000 ticks, 4.00 s, and starts one 1000-tick frame
// earlier. All frames run from frame 0's start, 2.00, to frame 2's end, 5.00.
TEST(ProfileView, HeaderTimeFrame) {
    struct Case {
        int32_t frame;
        const char* label;
        const char* span;
    };
    for (const Case c : {Case{-1, "All     ", "2.00 to 5.00 Seconds"},
                         Case{1, "2 of 3   ", "3.00 to 4.00 Seconds"},
                         // A selection past the frames present is pulled back.
                         Case{7, "3 of 3   ", "4.00 to 5.00 Seconds"}}) {
        SCOPED_TRACE(c.label);
        ProfileTable table = MakeTable();
        table.selectedFrame = c.frame;
        ProfileView view(table);
        RecordingCanvas canvas;
        // The ticks per second passed here turn the tick time stamps into seconds.
        view.PaintHeader(canvas, Rect{0, 0, 626, 36}, kTicksPerSecond);
        const auto texts = canvas.CallsOfKind(DrawKind::kTextAt);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0]->text, " Profile TimeFrame:    ");
        EXPECT_EQ(texts[0]->from, (Point{30, 35}));
        EXPECT_EQ(texts[1]->text, c.label);
        EXPECT_EQ(texts[1]->from, (Point{200, 35}));
        EXPECT_EQ(texts[2]->text, c.span);
        EXPECT_EQ(texts[2]->from, (Point{290, 35}));
        EXPECT_EQ(texts[2]->flags, kAnchorLeft | kAnchorBaseline);
    }
    // The time stamps are whole ticks: a frame ending at 4.5 s reads 4.00.
    ProfileTable table = MakeTable();
    // Only frame 0's time stamp changes, and the start still reads one frame before the end.
    table.counters[ProfileTable::kTimeStampColumn] = 4500;
    table.selectedFrame = 0;
    ProfileView view(table);
    RecordingCanvas canvas;
    view.PaintHeader(canvas, Rect{0, 0, 626, 36}, kTicksPerSecond);
    EXPECT_NE(canvas.FindText("3.00 to 4.00 Seconds"), nullptr);
}

// No frames, or a table that is not ready, gives the message. Its second line depends on the
// display: percent in the narrow table asks for a whole frame, while seconds or the wide table ask
// for a longer run.
TEST(ProfileView, NoFramesMessages) {
    struct Case {
        bool ready;
        uint32_t frames;
        int unit;
        bool wide;
        const char* second;
    };
    const char* whole = "and the target has captured at least one whole profile frame.";
    const char* longer = "and you run the target for at least 20 seconds.";
    for (const Case c : {Case{true, 0, kCmdProfilePercent, false, whole},
                         Case{false, 3, kCmdProfilePercent, false, whole},
                         Case{true, 0, kCmdProfileSeconds, false, longer},
                         Case{true, 0, kCmdProfilePercent, true, longer},
                         Case{true, 0, kCmdProfileSeconds, true, longer}}) {
        SCOPED_TRACE(c.second);
        ProfileTable table = MakeTable(c.frames);
        table.ready = c.ready;
        ProfileView view(table);
        view.Command(c.unit);
        if (c.wide)
            view.Command(kCmdProfileWideTable);
        RecordingCanvas canvas;
        view.PaintRow(canvas, TaskLine(), kRow);
        view.PaintHeader(canvas, Rect{0, 0, 626, 36}, kTicksPerSecond);
        // Between them, the row and the header draw only the two message lines, at x 30 and at y
        // 50 and 64.
        ASSERT_EQ(canvas.Calls().size(), 2u);
        EXPECT_EQ(canvas.Calls()[0].text,
                  "No Profiles to Display. Make sure KVO_CFG_PROFILE is 1,");
        EXPECT_EQ(canvas.Calls()[0].from, (Point{30, 50}));
        EXPECT_EQ(canvas.Calls()[1].text, c.second);
        EXPECT_EQ(canvas.Calls()[1].from, (Point{30, 64}));
    }
}

// Counters for two frames only: the view reads as many frames as the counters hold, even though
// frameCount says 3.
TEST(ProfileView, ShortCounterDataReadsAsFewerFrames) {
    ProfileTable table = MakeTable();
    table.counters.resize(table.columns * 2);  // the file ended early
    ProfileView view(table);
    EXPECT_EQ(view.FrameCount(), 2u);
    // (2500 + 5000) / (2 × 10000) = 37.5 %, over the two frames present.
    EXPECT_DOUBLE_EQ(view.Percent(-1, 3), 37.5);
    // The view reads the table as it is now, so these edits take effect after construction, and
    // zero divisors give 0 instead of a division.
    table.countsPerFrame = 0;
    table.countsPerSecond = 0;
    EXPECT_DOUBLE_EQ(view.Percent(-1, 3), 0.0);
    EXPECT_DOUBLE_EQ(view.Seconds(0, 3), 0.0);
    view.Command(kCmdProfileSeconds);
    RecordingCanvas canvas;
    view.PaintRow(canvas, TaskLine(), kRow);
    // A zero value in seconds draws a bar with no width, starting and ending at 86.
    EXPECT_EQ(canvas.Calls()[1].rect, (Rect{86, 42, 86, 56}));
}

}  // namespace
}  // namespace kvo
