/*
 * Tests the timeline's drawing helpers by drawing onto a RecordingCanvas and checking the recorded
 * rectangles, colours, texts and call counts. drawMark is checked alone, shape by shape.
 * DrawEventRow is checked on small hand-built lines from a TraceFixture, each built with Mark
 * calls and then Finish. The fast path and RowPictureCache are checked by drawing each row twice,
 * once through the cache and once without it, and comparing the results. The results are compared
 * either as TestRaster pixels or as ordered lists of rectangles and colours.
 */
#include "viewer/timeline/row_renderer.h"

#include <gtest/gtest.h>

#include "tests/platform/text_layout_checks.h"
#include "timeline_fixture.h"

namespace kvo {
namespace {

using test::TraceFixture;
namespace tc = timeline_colors;

// The row runs from y 40 to 58, 18 pixels high, and bars sit inset at 42 to 56; with a view of 0
// to 1 s, a time t lands at x = 1000 * t, so 0.1 maps to x 100.
constexpr Rect kRow{0, 40, 1000, 58};  // mid 49; 1000 pixels per second over 0 .. 1 s

TEST(DrawMark, ShapesAndWidths) {
    // Every case draws the mark 0.1 to 0.2 s, which spans pixels 100 to 200. A bar fills exactly
    // that span. A bracket is two 1-pixel posts plus a thin body at y 47 to 50. A tick adds one
    // pixel (width 101), and a wide tick widens to 99 to 202 (width 103).
    const struct {
        MarkShape shape;
        std::vector<Rect> rects;
        int32_t width;
    } cases[] = {
        {MarkShape::kBar, {{100, 42, 200, 56}}, 100},
        {MarkShape::kBracket, {{100, 45, 101, 52}, {200, 45, 201, 52}, {100, 47, 200, 50}}, 100},
        {MarkShape::kTick, {{100, 45, 201, 52}}, 101},
        {MarkShape::kWideTick, {{99, 45, 202, 52}}, 103},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        // The arguments are the view start and end, then the mark start and end; the return value
        // is the drawn width in pixels, checked against each case's width.
        EXPECT_EQ(drawMark(canvas, kRow, 0.0, 1.0, 0.1, 0.2, tc::kCall, c.shape), c.width);
        ASSERT_EQ(canvas.Calls().size(), c.rects.size()) << static_cast<int>(c.shape);
        for (std::size_t i = 0; i < c.rects.size(); ++i)
            EXPECT_EQ(canvas.Calls()[i].rect, c.rects[i]) << static_cast<int>(c.shape);
    }
    RecordingCanvas dot;
    // A zero-length mark at 0.3 draws one ellipse centred at x 300 on the row middle 49; with
    // radius 5 its box is 295..305 by 44..54, and the returned width is 10.
    EXPECT_EQ(drawMark(dot, kRow, 0.0, 1.0, 0.3, 0.3, tc::kError, MarkShape::kDot), 10);
    ASSERT_EQ(dot.Count(DrawKind::kEllipse), 1u);
    EXPECT_EQ(dot.Calls()[0].rect, (Rect{295, 44, 305, 54}));  // d = 18 / 3 - 1
}

TEST(DrawMark, OutsideTheViewAndClamping) {
    RecordingCanvas canvas;
    // The mark 0.1..0.2 ends before the view 0.5..1.0 starts, and the mark 0.6..0.7 starts after
    // the view 0..0.5 ends; both return a marker value and add no draw call.
    EXPECT_EQ(drawMark(canvas, kRow, 0.5, 1.0, 0.1, 0.2, tc::kTask, MarkShape::kBar),
              kMarkBeforeView);
    EXPECT_EQ(drawMark(canvas, kRow, 0.0, 0.5, 0.6, 0.7, tc::kTask, MarkShape::kBar),
              kMarkAfterView);
    EXPECT_TRUE(canvas.Calls().empty());
    // A bar reaching over both edges is cut to the row; a point still gets a pixel.
    EXPECT_EQ(drawMark(canvas, kRow, 0.2, 0.4, 0.1, 0.9, tc::kTask, MarkShape::kBar), 1000);
    EXPECT_EQ(canvas.Calls().back().rect, (Rect{0, 42, 1000, 56}));
    EXPECT_EQ(drawMark(canvas, kRow, 0.0, 1.0, 0.25, 0.25, tc::kTask, MarkShape::kBar), 1);
}

TEST(DrawMark, AViewWithoutSpanDrawsAtTheLeftEdge) {
    // All events at one time: no division by zero, every mark lands in the
    // first pixel column.
    RecordingCanvas canvas;
    // With start equal to end, the view has zero span. A bar from 1 to 3 s then collapses to the
    // first pixel column, x 0 to 1, and a dot still reports its usual width of 10.
    EXPECT_EQ(drawMark(canvas, kRow, 2.0, 2.0, 1.0, 3.0, tc::kTask, MarkShape::kBar), 1);
    EXPECT_EQ(canvas.Calls().back().rect, (Rect{0, 42, 1, 56}));
    EXPECT_EQ(drawMark(canvas, kRow, 2.0, 2.0, 2.0, 2.0, tc::kError, MarkShape::kDot), 10);
}

// Builds one line in its own fixture and draws it. Each Draw makes a new RowIndexCache, or passes
// a null cache when `cached` is false, so no draw reuses state from an earlier one.
struct RowCase {
    TraceFixture f;
    int32_t line = 0;
    RecordingCanvas Draw(double vs = 0.0, double ve = 1.0, bool cached = true) {
        RowIndexCache cache;
        RecordingCanvas canvas;
        RowContext ctx{&f.Data(), kRow, vs, ve, false, cached ? &cache : nullptr};
        DrawEventRow(canvas, ctx, *f.Data().Line(line));
        return canvas;
    }
};

TEST(EventRow, NestedServiceCallsGiveAdjacentBrackets) {
    // The run starts at 0.1 (kind 1) and ends at 0.6 (kind 2), which gives the bar 100..600.
    // Inside it, service calls nest two deep: entries at 0.2 and 0.3, exits at 0.4 and 0.5.
    RowCase c;
    c.line = c.f.AddLine("Task", kLineTask);
    c.f.Mark(c.line, 1, 0.1);
    c.f.Mark(c.line, kEventSsrEntry, 0.2);
    c.f.Mark(c.line, kEventSsrEntry, 0.3);
    c.f.Mark(c.line, kEventSsrExit, 0.4);
    c.f.Mark(c.line, kEventSsrExit, 0.5);
    c.f.Mark(c.line, 2, 0.6);
    c.f.Finish();
    const RecordingCanvas canvas = c.Draw();
    ASSERT_NE(canvas.FindFill(Rect{100, 42, 600, 56}), nullptr);
    // Bracket bodies: outer to inner entry, inner, outer again after the inner exit.
    for (const Rect& body :
         {Rect{200, 47, 300, 50}, Rect{300, 47, 400, 50}, Rect{400, 47, 500, 50}})
        EXPECT_NE(canvas.FindFill(body), nullptr) << body.left;
    // There are three bracket bodies, and each bracket is two posts plus a body, so 3 × 3 = 9
    // fills in the call colour.
    EXPECT_EQ(canvas.FillsWithColor(tc::kCall).size(), 9u);
}

TEST(EventRow, OpenRunsAndCallsReachTheRightEdge) {
    RowCase c;
    c.line = c.f.AddLine("Task", kLineTask);
    c.f.Mark(c.line, 1, 0.0);  // raised to 2e-7: still drawn
    // Neither the run nor the service call started at 0.5 gets an end mark, so the run bar spans
    // to x 1000 and the bracket body spans 500 to 1000. The same holds for an LSR entered at 0.25
    // and never exited.
    c.f.Mark(c.line, kEventSsrEntry, 0.5);
    c.f.Finish();
    const RecordingCanvas canvas = c.Draw(0.0, 1.0);
    EXPECT_NE(canvas.FindFill(Rect{0, 42, 1000, 56}), nullptr);
    EXPECT_NE(canvas.FindFill(Rect{500, 47, 1000, 50}), nullptr);
    RowCase l;
    l.line = l.f.AddLine("Lsr", kLineLsr);
    l.f.Mark(l.line, kEventLsrEnter, 0.25);
    l.f.Finish();
    EXPECT_NE(l.Draw().FindFill(Rect{250, 42, 1000, 56}), nullptr);
}

TEST(EventRow, NarrowRunShowsNoInnerMarksButErrorDots) {
    // The run from 0.100 to 0.104 is only 4 pixels wide. The service call inside it draws nothing
    // in the call colour, but the error at 0.102 is still drawn. Both the cached and the uncached
    // paths must agree on this.
    RowCase c;
    c.line = c.f.AddLine("Task", kLineTask);
    c.f.Mark(c.line, 1, 0.100);
    c.f.Mark(c.line, kEventSsrEntry, 0.101);
    c.f.Mark(c.line, kEventError, 0.102);
    c.f.Mark(c.line, kEventSsrExit, 0.103);
    c.f.Mark(c.line, 2, 0.104);
    c.f.Finish();
    for (bool cached : {true, false}) {
        const RecordingCanvas canvas = c.Draw(0.0, 1.0, cached);
        EXPECT_TRUE(canvas.FillsWithColor(tc::kCall).empty());
        EXPECT_FALSE(canvas.FillsWithColor(tc::kError).empty());
    }
}

TEST(EventRow, KernelGapsAreOrange) {
    // On the LSR line, an ISR exit at 0.2 followed by an LSR enter at 0.3 fills 200..300. An LSR
    // exit at 0.4 followed by the task switch at 0.5 fills 400..500. These are exactly two fills
    // in the kernel-gap colour.
    RowCase c;
    c.line = c.f.AddLine("Task", kLineTask);
    const int32_t lsr = c.f.AddLine("Lsr", kLineLsr);
    c.f.Mark(c.line, 1, 0.1);
    c.f.Mark(lsr, kEventIsrExit, 0.2);  // an ISR exit straight before an LSR enter
    c.f.Mark(lsr, kEventLsrEnter, 0.3);
    c.f.Mark(lsr, kEventLsrExit, 0.4);  // an LSR exit straight before the switch
    c.f.Mark(c.line, 2, 0.5);
    c.f.Finish();
    for (bool cached : {true, false}) {
        const RecordingCanvas canvas = c.Draw(0.0, 1.0, cached);
        EXPECT_NE(canvas.FindFill(Rect{200, 42, 300, 56}), nullptr);
        EXPECT_NE(canvas.FindFill(Rect{400, 42, 500, 56}), nullptr);
        EXPECT_EQ(canvas.FillsWithColor(tc::kKernelGap).size(), 2u);
    }
}

TEST(EventRow, FastPathLeavesTheSamePixels) {
    // Full view, a zoom into the middle and a deep zoom, on a busy capture.
    TraceFixture f;
    // Builds a seeded capture of 40000 events, so every run sees the same data. The three views
    // cover the full capture, a 5% window starting at 30%, and a 0.02% window at the midpoint.
    test::BuildSyntheticCapture(f, 40000, 7);
    const double first = f.Trace().firstTime();
    const double last = f.Trace().lastTime();
    const double views[][2] = {{first, last},
                               {first + (last - first) * 0.3, first + (last - first) * 0.35},
                               {first + (last - first) * 0.5, first + (last - first) * 0.5002}};
    for (const auto& v : views) {
        for (int32_t i = 0; i < f.Data().LineCount(); ++i) {
            RowIndexCache cache;
            RecordingCanvas fast;
            RecordingCanvas slow;
            // The same context draws twice: first with a cache, then with `cache` cleared to null,
            // which forces the plain path.
            RowContext ctx{&f.Data(), kRow, v[0], v[1], false, &cache};
            DrawEventRow(fast, ctx, *f.Data().Line(i));
            ctx.cache = nullptr;
            DrawEventRow(slow, ctx, *f.Data().Line(i));
            // The 1000 × 100 rasters cover the whole of kRow. The pixels must match, and the
            // cached path may issue fewer draw calls but never more.
            test::TestRaster a(1000, 100);
            test::TestRaster b(1000, 100);
            a.Apply(fast);
            b.Apply(slow);
            EXPECT_TRUE(a == b) << "line " << i << " view " << v[0];
            EXPECT_LE(fast.Calls().size(), slow.Calls().size()) << i;
        }
    }
}

TEST(RowPictureCache, ReplaysTheSameFillsAndFollowsMovedLines) {
    TraceFixture f;
    test::BuildSyntheticCapture(f, 3000, 3);
    RowIndexCache index;
    RowPictureCache pictures;
    // `draw` goes through RowPictureCache and `fresh` calls DrawEventRow directly. Both share
    // `index` and the same view start, and both build an 18-pixel row at the given top.
    const auto draw = [&](int32_t line, int32_t top, double ve) {
        RecordingCanvas canvas;
        const Rect row{0, top, 1000, top + 18};
        RowContext ctx{&f.Data(), row, f.Trace().firstTime(), ve, true, &index};
        pictures.Draw(canvas, ctx, *f.Data().Line(line));
        return canvas;
    };
    const auto fresh = [&](int32_t line, int32_t top, double ve) {
        RecordingCanvas canvas;
        const Rect row{0, top, 1000, top + 18};
        RowContext ctx{&f.Data(), row, f.Trace().firstTime(), ve, true, &index};
        DrawEventRow(canvas, ctx, *f.Data().Line(line));
        return canvas;
    };
    // Turns a canvas into an ordered list of rectangles and RGB values, storing a line call as its
    // two endpoints, so that two canvases compare call by call.
    const auto rects = [](const RecordingCanvas& c) {
        std::vector<std::pair<Rect, uint32_t>> out;
        for (const DrawCall& call : c.Calls())
            out.emplace_back(call.kind == DrawKind::kLine
                                 ? Rect{call.from.x, call.from.y, call.to.x, call.to.y}
                                 : call.rect,
                             call.color.ToRgb());
        return out;
    };
    const double end = f.Trace().lastTime();
    EXPECT_EQ(rects(draw(0, 40, end)), rects(fresh(0, 40, end)));
    // The same line at top 76 instead of 40 must come out as the drawing shifted down. Halving the
    // view end must then match a fresh drawing of the new view.
    EXPECT_EQ(rects(draw(0, 76, end)), rects(fresh(0, 76, end)));  // replayed, moved down
    EXPECT_EQ(rects(draw(0, 76, end / 2)), rects(fresh(0, 76, end / 2)));
    f.Data().MoveBefore(3, 0);
    EXPECT_EQ(rects(draw(0, 40, end / 2)), rects(fresh(0, 40, end / 2)));
    EXPECT_EQ(rects(draw(1, 40, end / 2)), rects(fresh(1, 40, end / 2)));
}

// Labels stand whole inside the band: those of ticks at its edges move
// inside, those of ticks beyond it, or that would cover the one before, are
// left out; every tick keeps its line.
TEST(TimeAxis, TicksAndLabels) {
    // Each case gives a view, a band width, the expected number of tick lines and the labels left
    // standing. At width 150 every other label is dropped because it would cover its neighbour,
    // and at width 30 none fits. A reversed view, checked below, draws nothing.
    const struct {
        double vs, ve;
        int32_t width;
        std::size_t ticks;
        std::vector<std::string> labels;
    } cases[] = {
        {1.00, 1.37, 1000, 5, {"1.00", "1.10", "1.20", "1.30"}},
        {0.0, 10.0, 1000, 6, {"0.00", "2.00", "4.00", "6.00", "8.00", "10.00"}},
        {0.0020, 0.0030, 1000, 6, {"0.0020", "0.0022", "0.0024", "0.0026", "0.0028", "0.0030"}},
        {0.0020, 0.0030, 150, 6, {"0.0020", "0.0024", "0.0028"}},
        {0.0020, 0.0030, 30, 6, {}},
        {2.0, 2.0, 1000, 2, {"1.00"}},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        canvas.SetFont(Font{"Courier", 12, kFontWeightBold});
        DrawTimeAxis(canvas, Rect{0, 18, c.width, 36}, 5, c.vs, c.ve);
        EXPECT_EQ(canvas.Texts(), c.labels) << c.vs << " .. " << c.ve << " in " << c.width;
        // An empty fault list means the layout check found no label outside the band and no
        // overlap.
        EXPECT_EQ(test::TextLayoutFaults(canvas, Rect{0, 18, c.width, 36}, true),
                  std::vector<std::string>{})
            << c.vs << " .. " << c.ve << " in " << c.width;
        EXPECT_EQ(canvas.Count(DrawKind::kLine), c.ticks);
        for (const DrawCall* line : canvas.CallsOfKind(DrawKind::kLine)) {
            // Each tick runs from the band bottom at y 36 up to y 32.
            EXPECT_EQ(line->from.y, 36);
            EXPECT_EQ(line->to.y, 32);
        }
    }
    // The first and last labels of a full band move inside it, next to their ticks.
    RecordingCanvas edges;
    edges.SetFont(Font{"Courier", 12, kFontWeightBold});
    DrawTimeAxis(edges, Rect{0, 18, 1000, 36}, 5, 0.0, 10.0);
    // The first label is anchored left at x 0 and the middle ones are centred on their ticks. The
    // last label's ink ends at the band's right edge, 1000.
    EXPECT_EQ(edges.FindText("0.00")->from.x, 0);
    EXPECT_EQ(edges.FindText("0.00")->flags & kAnchorHorizontalMask, kAnchorLeft);
    EXPECT_EQ(edges.FindText("2.00")->flags & kAnchorHorizontalMask, kAnchorHCenter);
    EXPECT_EQ(test::InkBox(*edges.FindText("10.00"))->right, 1000);
    RecordingCanvas none;
    DrawTimeAxis(none, Rect{0, 18, 1000, 36}, 5, 2.0, 1.0);
    EXPECT_TRUE(none.Calls().empty());
}

}  // namespace
}  // namespace kvo
