// The indexed row painting against drawing every mark in turn, on random
// captures at many zoom levels and row widths: the pixels must be the same.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "timeline_fixture.h"
#include "viewer/timeline/row_renderer.h"

namespace kvo {
namespace {

using test::TraceFixture;

// A capture with bursts (many marks at one time or close together), long
// quiet stretches, errors, ticks and portal marks, and runs left open at the
// end. With `between`, task marks also fall between the task's runs.
void BuildBurstyCapture(TraceFixture& f, int64_t events, uint32_t seed, bool between) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 999);
    const int32_t task = f.AddLine("Task", kLineTask);
    const int32_t lsr = f.AddLine("Lsr", kLineLsr);
    const int32_t isr = f.AddLine("Isr", kLineIsr);
    double t = 0.0;
    int64_t n = 0;
    bool taskOpen = false;
    const auto step = [&] {
        const int r = pick(rng);
        if (r < 300)
            return;  // same time
        t += r < 990 ? 1e-7 * (r % 17) : 1e-3 * (r % 5 + 1);
    };
    while (n < events) {
        step();
        int r = pick(rng);
        if (!between && !taskOpen && (r < 450 || r >= 850))
            r = 0;
        if (r < 150) {
            f.Mark(task, taskOpen ? 2 : 1, t);
            taskOpen = !taskOpen;
        } else if (r < 450) {
            f.Mark(task, r % 2 == 0 ? kEventSsrEntry : kEventSsrExit, t);
        } else if (r < 650) {
            f.Mark(lsr, kEventLsrEnter, t);
            step();
            if (r % 3 == 0)
                f.Mark(lsr, kEventLsrInvoke, t), step();
            if (r % 7 == 0)
                f.Mark(lsr, kEventError, t), step();
            f.Mark(lsr, kEventLsrExit, t);
            n += 2;
        } else if (r < 850) {
            f.Mark(isr, kEventIsrEnter, t);
            step();
            f.Mark(isr, kEventIsrExit, t);
            n += 2;
        } else if (r < 900) {
            f.Mark(task, kEventError, t);
        } else if (r < 950) {
            f.Mark(task, r % 2 == 0 ? kEventPortalEntry : kEventPortalExit, t);
        } else {
            f.Mark(task, r % 2 == 0 ? kEventUserEvent : kEventUserPrint, t);
        }
        ++n;
    }
    if (pick(rng) % 2 == 0)
        f.Mark(lsr, kEventLsrEnter, t);
    f.Finish();
}

struct CaptureCase {
    const char* name;
    bool bursty;
    bool between;
    int64_t events;
    uint32_t seed;
};

class PaintSummaryEquivalence : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(PaintSummaryEquivalence, SamePixelsAsDrawingEveryMark) {
    const CaptureCase& c = GetParam();
    TraceFixture f;
    if (c.bursty)
        BuildBurstyCapture(f, c.events, c.seed, c.between);
    else
        test::BuildSyntheticCapture(f, c.events, c.seed);
    const double first = f.Trace().firstTime;
    const double last = f.Trace().lastTime;
    const double full = last - first;
    std::mt19937 rng(c.seed * 7919u + 1u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // One index for all views, as in the pane: it must not keep anything
    // that belongs to one view.
    RowIndexCache cache;
    for (int v = 0; v < 40; ++v) {
        // Spans from a little more than the capture down to a millionth of it.
        const double span = full * std::pow(10.0, -6.0 * unit(rng)) * (v == 0 ? 1.1 : 1.0);
        const double start = first - 0.05 * full + unit(rng) * (full * 1.1 - span * 0.5);
        const int32_t widths[] = {1000, 997, 160, 33};
        const int32_t width = widths[v % 4];
        const Rect row{0, 40, width, 58};
        for (int32_t i = 0; i < f.Data().LineCount(); ++i) {
            RecordingCanvas fast;
            RecordingCanvas slow;
            RowContext ctx{&f.Data(), row, start, start + span, v % 3 == 0, &cache};
            DrawEventRow(fast, ctx, *f.Data().Line(i));
            ctx.cache = nullptr;
            DrawEventRow(slow, ctx, *f.Data().Line(i));
            test::TestRaster a(1000, 100);
            test::TestRaster b(1000, 100);
            a.Apply(fast);
            b.Apply(slow);
            ASSERT_TRUE(a == b) << c.name << " line " << i << " view " << start << " + " << span
                                << " width " << width;
            EXPECT_LE(fast.Calls().size(), slow.Calls().size()) << c.name << " line " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RandomCaptures,
                         PaintSummaryEquivalence,
                         ::testing::Values(CaptureCase{"synthetic", false, false, 30000, 5},
                                           CaptureCase{"synthetic2", false, false, 12000, 91},
                                           CaptureCase{"bursty", true, false, 30000, 3},
                                           CaptureCase{"bursty2", true, false, 8000, 44},
                                           CaptureCase{"between", true, true, 30000, 3},
                                           CaptureCase{"between2", true, true, 8000, 44}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvo
