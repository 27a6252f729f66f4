/*
 * Exercises TimelineGraphPane over traces built with TraceFixture. Covered are zoom steps and
 * their limits, the reference line as zoom anchor, scroll snapping, hit testing of marks,
 * placement of the detail window, header texts, and saving and restoring the timeline state.
 * Further tests cover painting with no events, rows that leave out the null task, vertical
 * scrolling, the crosshair overlay, guidelines, and modes that draw through a GraphModeView.
 * Set-up follows a fixed order: Finish the fixture, build and Size the pane, assign rows from the
 * pane's filters, then Paint.
 */
#include "viewer/timeline/graph_pane.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/text_layout_checks.h"
#include "timeline_fixture.h"

namespace kvo {
namespace {

using test::TraceFixture;

// Ten events one millisecond apart over 0 .. 9 ms on one task line, pane 1000 x 400.
class GraphPaneTest : public ::testing::Test {
  protected:
    // Record 0 is the start mark at 0 s, records 1 to 8 are user events at 1 to 8 ms, and record 9
    // is the end mark at 9 ms. The 1e-6 given to Finish is the bound that ZoomRefusals expects the
    // span to stay above.
    void SetUp() override {
        line_ = f_.AddLine("Task", kLineTask, 0x10);
        f_.Mark(line_, 1, 0.0);
        for (int i = 1; i < 9; ++i)
            f_.Mark(line_, kEventUserEvent, i * 0.001);
        f_.Mark(line_, 2, 0.009);
        f_.Finish(1e-6);
        pane_ = std::make_unique<TimelineGraphPane>(f_.Data());
        pane_->Size(1000, 400);
    }
    TraceFixture f_;
    int32_t line_ = 0;
    std::unique_ptr<TimelineGraphPane> pane_;
};

// One zoom-in step divides the span by 125/300 + 1: 0.009 / 1.41667 is about 6.35 ms, and the
// content width grows to about 1416.7 pixels. One zoom-out step multiplies the width by 0.75,
// giving about 1062.5 pixels, so the original 9 ms span does not come back. The level ends at 50.
TEST_F(GraphPaneTest, ZoomFactorsAreNotInverses) {
    ASSERT_TRUE(pane_->zoomBy(TimelineGraphPane::kZoomInStep));
    EXPECT_NEAR(pane_->viewSpan(), 0.009 / (125.0 / 300 + 1), 1e-12);
    EXPECT_NEAR(pane_->contentWidth(), 1000 * 1.416666667, 1e-3);
    EXPECT_TRUE(pane_->hScrollShown());
    ASSERT_TRUE(pane_->zoomBy(TimelineGraphPane::kZoomOutStep));
    EXPECT_NEAR(pane_->contentWidth(), 1000 * 1.416666667 * 0.75, 1e-3);
    EXPECT_NE(pane_->viewSpan(), 0.009);
    EXPECT_DOUBLE_EQ(pane_->zoomLevel(), 50);
}

TEST_F(GraphPaneTest, ZoomRefusals) {
    // Zoom Out at level 0 does nothing.
    EXPECT_FALSE(pane_->zoomBy(TimelineGraphPane::kZoomOutStep));
    EXPECT_TRUE(pane_->canZoomIn());
    // Zooming in until the span would not exceed the smallest interval is refused.
    int accepted = 0;
    // Counts the accepted zoom-in steps until zoomBy refuses one.
    while (pane_->zoomBy(TimelineGraphPane::kZoomInStep))
        ++accepted;
    EXPECT_GT(accepted, 3);
    EXPECT_FALSE(pane_->canZoomIn());
    EXPECT_GT(pane_->viewSpan(), 1e-6);
    // Zoom Out Max enables Zoom In again and shows everything.
    pane_->ZoomOutMax();
    EXPECT_TRUE(pane_->canZoomIn());
    EXPECT_DOUBLE_EQ(pane_->viewStart(), 0.0);
    EXPECT_DOUBLE_EQ(pane_->viewEnd(), 0.009);
    EXPECT_FALSE(pane_->hScrollShown());
    // At level 10000 zoom in does nothing.
    ASSERT_TRUE(pane_->zoomBy(TimelineGraphPane::kMaxZoomLevel));
    ASSERT_DOUBLE_EQ(pane_->zoomLevel(), TimelineGraphPane::kMaxZoomLevel);
    EXPECT_FALSE(pane_->zoomBy(TimelineGraphPane::kZoomInStep));
    // Refused by zoomBy at level 10000, yet canZoomIn still reports true.
    EXPECT_TRUE(pane_->canZoomIn());
}

TEST_F(GraphPaneTest, ReferenceLineAnchorsZoomWhileInView) {
    // With the 1000-pixel pane showing 0 to 9 ms, a right click at x 300 sets the reference near
    // 2.7 ms.
    pane_->MouseMove(300, 200, false);
    pane_->RightDown();
    ASSERT_TRUE(pane_->referenceSet());
    const double ref = pane_->referenceTime();
    // Maps the reference time to a pane pixel at the current zoom; the next asserts expect each
    // zoom to keep it within half a pixel.
    const auto screenX = [&] { return (ref - pane_->viewStart()) / pane_->viewSpan() * 1000; };
    const double before = screenX();
    ASSERT_TRUE(pane_->zoomBy(TimelineGraphPane::kZoomInStep));
    EXPECT_NEAR(screenX(), before, 0.5);
    ASSERT_TRUE(pane_->zoomBy(TimelineGraphPane::kZoomInStep));
    EXPECT_NEAR(screenX(), before, 0.5);
    EXPECT_TRUE(pane_->referenceSet());
    // Scrolled out of view, the line no longer anchors (but stays drawn).
    pane_->scrollBy(10000);
    ASSERT_FALSE(ref >= pane_->viewStart() && ref <= pane_->viewEnd());
    ASSERT_TRUE(pane_->zoomBy(TimelineGraphPane::kZoomInStep));
    EXPECT_FALSE(pane_->referenceSet());
    EXPECT_NE(pane_->referencePixel(), -1);
    // A right click in the header removes the line.
    pane_->MouseMove(300, 10, false);
    pane_->RightDown();
    EXPECT_EQ(pane_->referencePixel(), -1);
}

TEST_F(GraphPaneTest, ScrollSnapsAtTheRightEnd) {
    ASSERT_TRUE(pane_->zoomBy(TimelineGraphPane::kZoomInStep));
    // This is the scrollable range after one zoom-in step, about 416 pixels.
    const auto m = static_cast<int64_t>(pane_->contentWidth() - pane_->clientWidth());
    ASSERT_GT(m, 50);
    pane_->scrollBy(-pane_->scrollX());
    ASSERT_DOUBLE_EQ(pane_->scrollX(), 0.0);
    // A request two pixels short of the end snaps to three pixels past it. With m = 416, asking
    // for 414 gives 419.
    pane_->scrollBy(static_cast<double>(m) - 2);  // within 3 pixels of the end
    EXPECT_DOUBLE_EQ(pane_->scrollX(), static_cast<double>(m + 3));
}

TEST_F(GraphPaneTest, ZoomInMaxShowsTheLastFiveEvents) {
    // With no reference, ZoomInMax shows the last five events, 5 to 9 ms, at level 5000.
    pane_->ZoomInMax();
    EXPECT_DOUBLE_EQ(pane_->viewStart(), 0.005);
    EXPECT_DOUBLE_EQ(pane_->viewEnd(), 0.009);
    EXPECT_DOUBLE_EQ(pane_->zoomLevel(), 5000);
    // With a reference line in view: about two events either side of it.
    pane_->MouseMove(500, 200, false);  // 0.007 s
    pane_->RightDown();
    pane_->ZoomOutMax();
    // This right click moves the reference to about 3 ms, and ZoomInMax then frames it from 1 to 5
    // ms.
    pane_->MouseMove(333, 200, false);  // about 0.003 s
    pane_->RightDown();
    pane_->ZoomInMax();
    EXPECT_DOUBLE_EQ(pane_->viewStart(), 0.001);
    EXPECT_DOUBLE_EQ(pane_->viewEnd(), 0.005);
}

// The user event at 3 ms is record 3, and at about 111111 pixels per second it falls on pixel
// 333.3. Offsets of 0.4 and 6.5 pixels still hit it; 8 pixels on either side hits nothing.
TEST_F(GraphPaneTest, HitTestDistances) {
    pane_->SetDetailTracking(true);
    f_.Data().AssignRows(pane_->filters());
    const int32_t rowY = pane_->Metrics().RowTop(1) + 5;
    const double pxPerSecond = 1000 / 0.009;
    const struct {
        double offsetPixels;
        int32_t expected;  // record index, -1 none
    } cases[] = {{0.4, 3}, {6.5, 3}, {8.0, -1}, {-8.0, -1}};
    for (const auto& c : cases) {
        const auto x = static_cast<int32_t>(std::lround(0.003 * pxPerSecond + c.offsetPixels));
        const PointerResult r = pane_->MouseMove(x, rowY, false);
        EXPECT_TRUE(r.detailUpdate);
        EXPECT_EQ(r.detailIndex, c.expected) << c.offsetPixels;
    }
    // In the header band nothing is updated.
    EXPECT_FALSE(pane_->MouseMove(333, 10, false).detailUpdate);
}

// The error is inserted at index 4 so that the marks stay in time order, and Commit applies the
// edited line.
TEST_F(GraphPaneTest, ErrorsWinWithinFourPixels) {
    // An error 3.33 pixels after the user event at 3 ms.
    const int32_t err = f_.AddRecord(kEventError, 0.00303);
    auto& marks = f_.BuiltLine(0).marks;
    marks.insert(marks.begin() + 4, EVENT_ARRAY_TYPE{err, kEventError});
    f_.Commit();
    pane_->SetDetailTracking(true);
    f_.Data().AssignRows(pane_->filters());
    const int32_t rowY = pane_->Metrics().RowTop(1) + 5;
    const auto at = [&](double t) { return static_cast<int32_t>(std::lround(t * 1000 / 0.009)); };
    // At pixel 333 the error is about 3 pixels away, within four, so it wins over the closer user
    // event.
    EXPECT_EQ(pane_->MouseMove(at(0.0030), rowY, false).detailIndex, err);
    EXPECT_EQ(pane_->MouseMove(at(0.0030) - 2, rowY, false).detailIndex, 3);  // 5.3 px away
}

// The detail window goes 20 pixels right of and below the pointer in the left and top thirds. In
// the right and bottom thirds it goes 20 pixels plus its own size to the left and above. The
// middle third keeps whichever sides were last used.
TEST_F(GraphPaneTest, DetailWindowSidesFollowThirds) {
    const kvo::Size window{243, 162};
    pane_->MouseMove(100, 100, false);  // left third, top third
    EXPECT_EQ(pane_->DetailWindowPosition(1100, 1100, window), (Point{1120, 1120}));
    pane_->MouseMove(500, 200, false);  // middle: sides stay
    EXPECT_EQ(pane_->DetailWindowPosition(1500, 1200, window), (Point{1520, 1220}));
    pane_->MouseMove(900, 390, false);  // right third, bottom third
    EXPECT_EQ(pane_->DetailWindowPosition(1900, 1390, window),
              (Point{1900 - 20 - 243, 1390 - 20 - 162}));
    pane_->MouseMove(500, 200, false);
    EXPECT_EQ(pane_->DetailWindowPosition(1500, 1200, window),
              (Point{1500 - 20 - 243, 1200 - 20 - 162}));
}

TEST_F(GraphPaneTest, HeaderTexts) {
    // Pixel 500 of 1000 over 9 ms is 4.50 ms.
    pane_->MouseMove(500, 200, false);
    EXPECT_EQ(pane_->HeaderText(), " Time 4.50 mS                 Drag Me to ZOOM              ");
    pane_->RightDown();
    pane_->MouseMove(600, 200, false);
    // With the reference at 4.50 ms and the pointer at 5.40 ms, the delta is 0.9 ms, shown as
    // 900.00 uS.
    EXPECT_EQ(pane_->HeaderText(), " Time 5.40 mS      Delta 900.00 uS        ");
    pane_->ClearReference();
    RecordFacts facts = f_.Trace().recordFacts();
    facts.internalError = 0x21;
    f_.Trace().AdoptRecordFacts(facts);
    pane_->MouseMove(500, 200, false);
    // After ClearReference, a nonzero internal error in the record facts takes the place of the
    // zoom hint.
    EXPECT_EQ(pane_->HeaderText(),
              " Time 4.50 mS     InternalError=0x21                           ");
}

TEST_F(GraphPaneTest, SavedStateForModeSwitches) {
    pane_->SetDetailTracking(true);
    ASSERT_TRUE(pane_->zoomBy(TimelineGraphPane::kZoomInStep));
    const double width = pane_->contentWidth();
    const double scroll = pane_->scrollX();
    // SaveTimelineState turns off detail tracking, zoom-in and the horizontal bar, and
    // RestoreTimelineState brings back the saved width, scroll position and flags.
    pane_->SaveTimelineState();
    EXPECT_FALSE(pane_->detailTracking());
    EXPECT_FALSE(pane_->canZoomIn());
    EXPECT_FALSE(pane_->hScrollShown());
    // Another display sets the width back and the scroll position to 0.
    pane_->SetDisplayMode(kModeCpuUsage);
    pane_->UpdateHScroll();
    pane_->recomputeView();
    ASSERT_DOUBLE_EQ(pane_->contentWidth(), 1000);
    ASSERT_DOUBLE_EQ(pane_->scrollX(), 0);
    pane_->RestoreTimelineState();
    EXPECT_TRUE(pane_->detailTracking());
    EXPECT_TRUE(pane_->canZoomIn());
    EXPECT_DOUBLE_EQ(pane_->contentWidth(), width);
    EXPECT_DOUBLE_EQ(pane_->scrollX(), scroll);
}

TEST(GraphPane, NoEventsShowsOnlyTheMessage) {
    TraceFixture f;
    f.Finish();
    TimelineGraphPane pane(f.Data());
    pane.Size(800, 300);
    RecordingCanvas canvas;
    pane.Paint(canvas);
    EXPECT_NE(canvas.FindText("No Events to Display."), nullptr);
    // With no events the message starts at (30, 50). The only line drawn is the header separator,
    // and ZoomInMax leaves the level at 0.
    EXPECT_EQ(canvas.FindText("No Events to Display.")->from, (Point{30, 50}));
    EXPECT_EQ(canvas.Count(DrawKind::kLine), 1u);  // the header separator only
    pane.ZoomInMax();
    EXPECT_DOUBLE_EQ(pane.zoomLevel(), 0);
}

// The no-events message is never cut at the pane's edge: it takes as many
// lines as the width needs, each of whole words.
TEST(GraphPane, NoEventsMessageWrapsInWholeWords) {
    const struct {
        int32_t width;
        std::size_t lines;
    } cases[] = {{800, 1}, {300, 2}, {120, 6}};
    for (const auto& c : cases) {
        TraceFixture f;
        f.Finish();
        TimelineGraphPane pane(f.Data());
        pane.Size(c.width, 300);
        RecordingCanvas canvas;
        pane.Paint(canvas);
        EXPECT_EQ(test::TextLayoutFaults(canvas, Rect{0, 0, c.width, 300}, true),
                  std::vector<std::string>{})
            << c.width;
        // Joining the painted lines with single spaces must give the whole message back, so no
        // word is dropped or split at a wrap.
        std::string joined;
        const auto lines = canvas.CallsOfKind(DrawKind::kTextAt);
        for (const DrawCall* line : lines)
            joined += (joined.empty() ? "" : " ") + line->text;
        EXPECT_EQ(joined, TimelineGraphPane::kNoEventsText) << c.width;
        EXPECT_EQ(lines.size(), c.lines) << c.width;
        EXPECT_EQ(lines.front()->from, (Point{30, 50}));
    }
}

TEST(GraphPane, NullTaskNeverGetsARow) {
    TraceFixture f;
    const int32_t a = f.AddLine("TaskA", kLineTask);
    const int32_t idle = f.AddLine("KVO_NULLTASK", kLineTask);
    const int32_t b = f.AddLine("TaskB", kLineTask);
    for (int32_t l : {a, idle, b}) {
        // Line indexes 0, 1 and 2 place each run at 0.1 s times index plus one, lasting 50 ms.
        f.Mark(l, 1, 0.1 * (l + 1));
        f.Mark(l, 2, 0.1 * (l + 1) + 0.05);
    }
    f.Finish();
    TimelineGraphPane pane(f.Data());
    pane.Size(1000, 300);
    // The null task's line gets key 0 and no row, so TaskB takes key 2.
    EXPECT_EQ(f.Data().AssignRows(pane.filters()), 2);
    EXPECT_EQ(f.Trace().lines()[static_cast<std::size_t>(idle)].key, 0);
    EXPECT_EQ(f.Trace().lines()[static_cast<std::size_t>(b)].key, 2);
    RecordingCanvas canvas;
    pane.Paint(canvas);
    EXPECT_EQ(pane.RowCount(), 2);
    const int32_t lh = pane.Metrics().lineHeight;
    // With two rows the content height is (2 + 3) line heights plus 3 pixels.
    EXPECT_EQ(pane.contentHeight(), (2 + 3) * lh + 3);
    // Row 2 (TaskB) is drawn at the second row's place.
    const int32_t top2 = pane.Metrics().RowTop(2);
    bool found = false;
    for (const DrawCall* c : canvas.FillsWithColor(timeline_colors::kTask))
        found = found || (c->rect.top == top2 + 2 && c->rect.bottom == top2 + lh - 2);
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kvo

namespace kvo {
namespace {

// Thirty task lines, so the rows are taller than the pane.
class TallPaneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Line i runs from 10i ms for 5 ms. Thirty rows in a 200-pixel pane force a vertical bar.
        for (int i = 0; i < 30; ++i) {
            const int32_t l = f_.AddLine("Task" + std::to_string(i), kLineTask);
            f_.Mark(l, 1, 0.01 * i);
            f_.Mark(l, 2, 0.01 * i + 0.005);
        }
        f_.Finish();
        pane_ = std::make_unique<TimelineGraphPane>(f_.Data());
        pane_->Size(600, 200);
        f_.Data().AssignRows(pane_->filters());
        RecordingCanvas first;
        pane_->Paint(first);  // learns the content height
    }
    test::TraceFixture f_;
    std::unique_ptr<TimelineGraphPane> pane_;
};

TEST_F(TallPaneTest, VerticalScrollIsClampedAndSkipsHiddenRows) {
    const int32_t lh = pane_->Metrics().lineHeight;
    // With thirty rows the content height is 33 line heights plus 3 pixels.
    EXPECT_EQ(pane_->contentHeight(), 33 * lh + 3);
    EXPECT_TRUE(pane_->VBar().Shown());
    // VScroll returns the distance actually moved, so a line back from the top returns 0.
    EXPECT_EQ(pane_->VScroll(ScrollCode::kLineForward), lh);
    EXPECT_EQ(pane_->VScroll(ScrollCode::kLineBack), -lh);
    EXPECT_EQ(pane_->VScroll(ScrollCode::kLineBack), 0);
    pane_->VScroll(ScrollCode::kThumbTrack, 100000);
    // The bar keeps one short.
    EXPECT_EQ(pane_->Metrics().scrollY, pane_->contentHeight() - 200 - 1);
    // Only rows in the visible band are drawn; the header sits at the top.
    RecordingCanvas canvas;
    pane_->Paint(canvas);
    const int32_t scrollY = pane_->Metrics().scrollY;
    for (const DrawCall* c : canvas.FillsWithColor(timeline_colors::kTask)) {
        // Task fills appear only for rows inside the band from two line heights above scrollY to
        // scrollY + 200.
        EXPECT_GT(c->rect.top, scrollY - 2 * lh);
        EXPECT_LT(c->rect.top, scrollY + 200);
    }
    const DrawCall* band = canvas.FindFill(Rect{0, scrollY, 600, scrollY + 2 * lh});
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->color, timeline_colors::kHeaderFill);
    // The header band is painted at the scroll offset, so it stays at the top of the visible area.
    EXPECT_EQ(band->origin, (Point{0, scrollY}));
}

TEST_F(TallPaneTest, CrosshairAndReferenceLine) {
    pane_->SetCrosshair(true);
    pane_->MouseMove(300, 100, false);
    pane_->RightDown();
    RecordingCanvas canvas;
    pane_->PaintOverlay(canvas);
    const int32_t h = pane_->Metrics().HeaderHeight();
    const auto inverted = canvas.CallsOfKind(DrawKind::kInvertRect);
    ASSERT_EQ(inverted.size(), 2u);
    // The crosshair is drawn as two inverted one-pixel strips, vertical from just under the header
    // to 198 and horizontal from 2 to 598. The reference line is drawn in black from the same top.
    EXPECT_EQ(inverted[0]->rect, (Rect{300, h + 2, 301, 198}));
    EXPECT_EQ(inverted[1]->rect, (Rect{2, 100, 598, 101}));
    const auto lines = canvas.CallsOfKind(DrawKind::kLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->from, (Point{300, h + 2}));
    EXPECT_EQ(lines[0]->color, colors::kBlack);
    // In the header band the crosshair is not drawn.
    pane_->MouseMove(300, 10, false);
    RecordingCanvas header;
    pane_->PaintOverlay(header);
    EXPECT_EQ(header.Count(DrawKind::kInvertRect), 0u);
}

TEST_F(TallPaneTest, VerticalGuidelinesOncePerColumn) {
    pane_->SetGuidelines(false, true);
    RecordingCanvas canvas;
    pane_->Paint(canvas);
    std::vector<int32_t> xs;
    for (const DrawCall* c : canvas.CallsOfKind(DrawKind::kLine)) {
        if (c->color == timeline_colors::kGuideline)
            xs.push_back(c->from.x);
    }
    // Switches strictly inside the view: all but the first and the last.
    EXPECT_EQ(xs.size(), 58u);
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    EXPECT_EQ(std::adjacent_find(xs.begin(), xs.end()), xs.end());
}

}  // namespace
}  // namespace kvo

namespace kvo {
namespace {

// Records the name of each row drawn, the last row rectangle and the axis rectangle, and answers
// the header text with the pointer's x.
class CountingModeView : public GraphModeView {
  public:
    void DrawRow(Canvas&, const Rect& row, const EVENT_LIST_TYPE& line) override {
        rows.push_back(line.name);
        lastRow = row;
    }
    void DrawAxis(Canvas&, const Rect& header) override { axis = header; }
    std::string HeaderText(int32_t x, int32_t) override { return "at " + std::to_string(x); }
    std::vector<std::string> rows;
    Rect lastRow;
    Rect axis;
};

TEST(GraphPaneModes, OtherModesDrawThroughTheirViews) {
    test::TraceFixture f;
    for (const char* name : {"A", "B"}) {
        const int32_t l = f.AddLine(name, kLineTask);
        f.Mark(l, 1, 0.1 * (l + 1));
    }
    f.Finish();
    TimelineGraphPane pane(f.Data());
    pane.Size(400, 300);
    CountingModeView cpu;
    pane.SetModeView(kModeCpuUsage, &cpu);
    pane.SetDisplayMode(kModeCpuUsage);
    RecordingCanvas canvas;
    pane.Paint(canvas);
    EXPECT_EQ(cpu.rows, (std::vector<std::string>{"A", "B"}));
    // Each row the view receives spans the full pane width, and the last one is row 2.
    EXPECT_EQ(cpu.lastRow, (Rect{0, pane.Metrics().RowTop(2), 400,
                                 pane.Metrics().RowTop(2) + pane.Metrics().lineHeight}));
    EXPECT_EQ(cpu.axis, (Rect{0, 0, 400, 2 * pane.Metrics().lineHeight}));
    // The CPU mode draws nothing of its own: no task fills appear, and the header text comes from
    // the view.
    EXPECT_EQ(canvas.FillsWithColor(timeline_colors::kTask).size(), 0u);
    pane.MouseMove(120, 200, false);
    EXPECT_EQ(pane.HeaderText(), "at 120");
    // A mode without a view draws the frame only.
    pane.SetDisplayMode(kModeStackUsage);
    RecordingCanvas stack;
    pane.Paint(stack);
    // After switching to the stack mode, which has no view, the view still holds only the two
    // earlier rows, while the header band is still filled.
    EXPECT_EQ(cpu.rows.size(), 2u);
    EXPECT_NE(stack.FindFill(Rect{0, 0, 400, 2 * pane.Metrics().lineHeight}), nullptr);
}

}  // namespace
}  // namespace kvo
