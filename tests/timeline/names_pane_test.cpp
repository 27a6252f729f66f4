#include "viewer/timeline/names_pane.h"

#include <gtest/gtest.h>

#include "timeline_fixture.h"
#include "viewer/timeline/line_order.h"

namespace kvo {
namespace {

using test::TraceFixture;

std::vector<std::string> Names(TraceFixture& f) {
    std::vector<std::string> names;
    for (const auto& line : f.Trace().lines())
        names.push_back(line.name);
    return names;
}

TEST(LineOrder, Alphabetical) {
    TraceFixture f;
    for (const char* name : {"beta", "1stTask", "Alpha", "ALPHA", "gamma", "_idle"})
        f.AddLine(name, kLineTask);
    f.Finish();
    SortAlphabetically(f.Data());
    // Case-equal names keep their order; names not starting with a letter stay last.
    EXPECT_EQ(Names(f),
              (std::vector<std::string>{"Alpha", "ALPHA", "beta", "gamma", "1stTask", "_idle"}));
    EXPECT_EQ(AlphabeticalKey("1stTask"), "ZZZ1STTASK");
}

TEST(LineOrder, CpuShareAndStack) {
    TraceFixture f;
    const struct {
        const char* name;
        float share;
        int32_t kind;
    } lines[] = {{"a", 0.0f, kLineTask},
                 {"b", 20.0f, kLineTask},
                 {"c", 50.0f, kLineLsr},
                 {"d", 20.0f, kLineIdleTask},
                 {"e", 0.0f, kLineTask}};
    for (const auto& l : lines)
        f.BuiltLine(f.AddLine(l.name, l.kind)).share = l.share;
    f.Finish();
    SortByCpuShare(f.Data());
    EXPECT_EQ(Names(f), (std::vector<std::string>{"c", "b", "d", "a", "e"}));
    // Stack: only task lines are chosen, by the largest high-water mark.
    struct Marks : StackUseSource {
        uint32_t StackUsed(const EVENT_LIST_TYPE& line) override {
            return line.name == "a" ? 300 : line.name == "d" ? 500 : line.name == "c" ? 900 : 0;
        }
    } marks;
    SortByStackUsed(f.Data(), marks);
    EXPECT_EQ(Names(f), (std::vector<std::string>{"d", "a", "c", "b", "e"}));
}

TEST(LineOrder, ByTimeAfterReference) {
    TraceFixture f;
    const int32_t a = f.AddLine("A", kLineTask);
    const int32_t b = f.AddLine("B", kLineTask);
    const int32_t c = f.AddLine("C", kLineLsr);
    const int32_t d = f.AddLine("D", kLineTask);  // never active
    f.Mark(b, 1, 0.1);
    f.Mark(c, kEventLsrEnter, 0.15);
    f.Mark(c, kEventLsrExit, 0.16);
    // One switch record ends B's run and starts A's.
    const int32_t sw = f.AddRecord(kEventTaskSwitch, 0.3);
    f.BuiltLine(b).marks.push_back({sw, 2});
    f.BuiltLine(a).marks.push_back({sw, 1});
    f.Mark(c, kEventLsrEnter, 0.4);
    f.Mark(c, kEventLsrExit, 0.41);
    f.Finish();
    (void)d;
    // No reference: order of first activity.
    SortByTimeAfter(f.Data(), 0.0);
    EXPECT_EQ(Names(f), (std::vector<std::string>{"B", "C", "A", "D"}));
    // At 0.35 s task A runs (its switch is the last record): A first, then C
    // at 0.4; B's next mark is a run end before the reference, so it follows.
    SortByTimeAfter(f.Data(), 0.35);
    EXPECT_EQ(Names(f), (std::vector<std::string>{"A", "C", "B", "D"}));
}

class NamesPaneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"One", "Two", "kvo_NullTask", "Three", "System Stack"})
            f_.AddLine(name, std::string(name) == "System Stack" ? kLineStack : kLineTask);
        f_.BuiltLine(1).lineKind = kLineLsr;
        f_.Finish();
        graph_ = std::make_unique<TimelineGraphPane>(f_.Data());
        graph_->Size(800, 400);
        names_.Link(graph_.get());
        names_.Size(162, 400);
        RecordingCanvas canvas;
        names_.Paint(canvas);  // gives the rows
    }
    int32_t YOfRow(int32_t row) const { return graph_->Metrics().RowTop(row) + 4; }
    TraceFixture f_;
    std::unique_ptr<TimelineGraphPane> graph_;
    TimelineNamesPane names_;
};

TEST_F(NamesPaneTest, RowsColoursAndTexts) {
    RecordingCanvas canvas;
    names_.Paint(canvas);
    const DrawCall* one = canvas.FindText("One");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->text, "One                  00000000");
    EXPECT_EQ(one->textColor, timeline_colors::kTask);
    EXPECT_EQ(canvas.FindText("Two")->textColor, timeline_colors::kLsr);
    EXPECT_EQ(canvas.FindText("kvo_"), nullptr);
    EXPECT_EQ(canvas.FindText("System"), nullptr);  // empty name in Event Timelines
    EXPECT_NE(canvas.FindText(" Name                 Handle"), nullptr);
    EXPECT_EQ(f_.Trace().lines()[3].key, 3);
    EXPECT_EQ(f_.Trace().lines()[2].key, 0);
    graph_->SetDisplayMode(kModeStackUsage);
    RecordingCanvas stack;
    names_.Paint(stack);
    EXPECT_NE(stack.FindText("System Stack"), nullptr);
}

TEST_F(NamesPaneTest, DragReorders) {
    // Dropping on the row it came from changes nothing.
    names_.LeftDown(YOfRow(1));
    names_.DragMove(YOfRow(1));
    EXPECT_FALSE(names_.LeftUp());
    // "Three" (row 3) dropped on row 1 goes before "One".
    names_.LeftDown(YOfRow(3));
    Rect strip;
    ASSERT_TRUE(names_.DragMove(YOfRow(1), &strip));
    EXPECT_EQ(strip, (Rect{2, graph_->Metrics().RowTop(1), 800, graph_->Metrics().RowTop(1) + 2}));
    EXPECT_TRUE(names_.LeftUp());
    EXPECT_EQ(Names(f_),
              (std::vector<std::string>{"Three", "One", "Two", "kvo_NullTask", "System Stack"}));
    // Dropped below the last row: to the end.
    RecordingCanvas canvas;
    names_.Paint(canvas);
    names_.LeftDown(YOfRow(1));
    names_.DragMove(YOfRow(9));
    EXPECT_TRUE(names_.LeftUp());
    EXPECT_EQ(Names(f_).back(), "Three");
    // The indicator is never drawn over the header band.
    names_.LeftDown(YOfRow(1));
    EXPECT_FALSE(names_.DragMove(YOfRow(0)));
    names_.LeftUp();
}

TEST_F(NamesPaneTest, HorizontalScrollIsClamped) {
    EXPECT_TRUE(names_.HScroll(ScrollCode::kLineForward));
    EXPECT_EQ(names_.ScrollX(), 10);
    EXPECT_TRUE(names_.HScroll(ScrollCode::kThumbTrack, 5000));
    EXPECT_EQ(names_.ScrollX(), 2000 - 162);
    EXPECT_FALSE(names_.HScroll(ScrollCode::kPageForward));
}

}  // namespace
}  // namespace kvo
