// The Profile display inside the timelines window: its lines, the graph
// pane's paint in that mode and the wide table's horizontal scroll.

#include "viewer/timeline/usage_profile_mode.h"

#include <gtest/gtest.h>

#include "timeline_fixture.h"
#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

constexpr uint32_t kTasks = 3;

// Two frames; every task used a tenth of each.
ProfileTable TwoFrames() {
    ProfileTable t;
    t.ready = true;
    t.frameCapacity = 2;
    t.frameCount = 2;
    t.frameLength = 1000;
    t.columns = kTasks + ProfileTable::kExtraColumns;
    t.counterCount = uint64_t{t.frameCapacity} * t.columns;
    t.countsPerTick = 10;
    t.countsPerFrame = 10000;
    t.countsPerSecond = 10000;
    t.secondsPerFrame = 1;
    t.counters.assign(t.counterCount, 1000);
    t.counters[0] = 2000;
    t.counters[t.columns] = 3000;
    return t;
}

class ProfileModeTest : public ::testing::Test {
  protected:
    ProfileModeTest() : pane_(fixture_.Data()) {
        fixture_.AddRecord(1, 0.0);
        fixture_.AddRecord(1, 1.0);
        fixture_.Finish();
        pane_.Size(600, 400);
        pane_.SetDisplayMode(kModeProfile);
    }
    ProfileLineFacts Facts() const { return ProfileLineFacts{&pairs_, &names_, kTasks, 1000}; }

    test::TraceFixture fixture_;
    TimelineGraphPane pane_;
    ProfileTable table_ = TwoFrames();
    std::vector<HandlePair> pairs_{{0x100, 1}, {0x200, 2}, {0x300, 3}, {0x400, 4}};
    std::vector<std::string> names_{"kvo_NullTask", "taskA", "taskB", "lsrTick"};
    ProfileModeView view_{table_, Facts()};
};

TEST_F(ProfileModeTest, LinesSkipTheNullTask) {
    const std::vector<ProfileLine> lines = view_.DrawnLines();
    std::vector<std::string> names;
    for (const ProfileLine& line : lines)
        names.push_back(line.name.substr(0, 9));
    // Entries 2 .. tasks + 1 of the handle table; the null task is not drawn.
    EXPECT_EQ(names, (std::vector<std::string>{"Overhead", "ISR total", "LSR total", "taskA    ",
                                               "taskB    ", "lsrTick  "}));
    EXPECT_EQ(lines[3].column, 4u);

    // Without a handle table only the three totals remain.
    ProfileModeView bare(table_, {});
    EXPECT_EQ(bare.DrawnLines().size(), 3u);
}

TEST_F(ProfileModeTest, PaintSetsTheContentHeightAndKeepsTheHeaderOnTop) {
    RowMetrics& m = pane_.Metrics();
    m.scrollY = 7;
    RecordingCanvas canvas;
    view_.PaintGraph(canvas, pane_);
    const int32_t rows = static_cast<int32_t>(view_.DrawnLines().size());
    EXPECT_EQ(pane_.contentHeight(), (rows + 3) * m.lineHeight + 3);
    EXPECT_EQ(m.scrollY, 0);  // a new height starts at the top
    // Rows first, then the band over them, then the frame text in it.
    const DrawCall* band = canvas.FindFill(Rect{0, 0, 600, m.HeaderHeight()});
    ASSERT_NE(band, nullptr);
    const DrawCall* label = canvas.FindText("All     ");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->from, (Point{200, m.HeaderHeight() - 1}));
    EXPECT_GT(label - canvas.Calls().data(), band - canvas.Calls().data());
    EXPECT_NE(canvas.FindText("1.00 to 3.00 Seconds"), nullptr);
    // Scrolled by the user, the same height keeps the position.
    m.scrollY = 18;
    RecordingCanvas again;
    view_.PaintGraph(again, pane_);
    EXPECT_EQ(m.scrollY, 18);
    EXPECT_EQ(again.FindText("All     ")->origin, (Point{0, 18}));
}

TEST_F(ProfileModeTest, WideTableScrollsItsOwnContent) {
    constexpr int32_t kWidth = 600;
    EXPECT_FALSE(view_.HBar(kWidth).Shown());
    EXPECT_FALSE(view_.HScroll(ScrollCode::kLineForward, 0, kWidth));
    ASSERT_TRUE(view_.Command(kCmdProfileWideTable));
    const ScrollBarState bar = view_.HBar(kWidth);
    EXPECT_EQ(bar.max, 1999);
    EXPECT_EQ(bar.page, kWidth);

    struct Step {
        ScrollCode code;
        int32_t track;
        int32_t expected;
    };
    const Step steps[] = {
        {ScrollCode::kLineBack, 0, 0},          // already at the left end
        {ScrollCode::kLineForward, 0, 10},      // ten pixels a line
        {ScrollCode::kPageForward, 0, 610},     // a page is the pane's width
        {ScrollCode::kThumbTrack, 5000, 1400},  // no further than the content's end
        {ScrollCode::kPageBack, 0, 800},        //
        {ScrollCode::kThumbTrack, -30, 0},      // nor before its start
    };
    for (const Step& s : steps) {
        view_.HScroll(s.code, s.track, kWidth);
        EXPECT_EQ(view_.ScrollX(), s.expected) << static_cast<int>(s.code);
    }
    view_.HScroll(ScrollCode::kThumbTrack, 250, kWidth);
    RecordingCanvas canvas;
    view_.PaintGraph(canvas, pane_);
    const DrawCall* row = canvas.FindText("%");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->origin.x, 250);
    EXPECT_EQ(row->text, "  10.00% 10.00%");
    // The band stays where the pane is.
    EXPECT_NE(canvas.FindFill(Rect{250, 0, 250 + kWidth, pane_.Metrics().HeaderHeight()}), nullptr);

    // Bars again: back at the left, no bar.
    view_.Command(kCmdProfileWideTable);
    EXPECT_EQ(view_.ScrollX(), 0);
    EXPECT_FALSE(view_.HBar(kWidth).Shown());
}

}  // namespace
}  // namespace kvo
