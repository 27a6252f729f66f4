// The indexed row painting against drawing every mark in turn, on random
// captures at many zoom levels and row widths: the pixels must be the same.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

// Draws every line in each view with the index and without it; the pixels
// must be the same and the indexed drawing must not use more calls. Every
// `guidelinesEvery`-th view draws the horizontal guidelines.
void ExpectSameAsEveryMark(TraceFixture& f,
                           RowIndexCache& cache,
                           const std::vector<std::pair<double, double>>& views,
                           const std::vector<int32_t>& widths,
                           const std::string& label,
                           std::size_t guidelinesEvery = 2) {
    for (std::size_t v = 0; v < views.size(); ++v) {
        const int32_t width = widths[v % widths.size()];
        const Rect row{0, 40, width, 58};
        for (int32_t i = 0; i < f.Data().LineCount(); ++i) {
            RecordingCanvas fast;
            RecordingCanvas slow;
            RowContext ctx{
                &f.Data(), row, views[v].first, views[v].second, v % guidelinesEvery == 0, &cache};
            DrawEventRow(fast, ctx, *f.Data().Line(i));
            ctx.cache = nullptr;
            DrawEventRow(slow, ctx, *f.Data().Line(i));
            test::TestRaster a(1000, 100);
            test::TestRaster b(1000, 100);
            a.Apply(fast);
            b.Apply(slow);
            ASSERT_TRUE(a == b) << label << " line " << i << " view " << views[v].first << " .. "
                                << views[v].second << " width " << width;
            EXPECT_LE(fast.Calls().size(), slow.Calls().size()) << label << " line " << i;
        }
    }
}

TEST_P(PaintSummaryEquivalence, SamePixelsAsDrawingEveryMark) {
    const CaptureCase& c = GetParam();
    TraceFixture f;
    if (c.bursty)
        BuildBurstyCapture(f, c.events, c.seed, c.between);
    else
        test::BuildSyntheticCapture(f, c.events, c.seed);
    const double first = f.Trace().firstTime();
    const double last = f.Trace().lastTime();
    const double full = last - first;
    std::mt19937 rng(c.seed * 7919u + 1u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // One index for all views, as in the pane: it must not keep anything
    // that belongs to one view.
    RowIndexCache cache;
    std::vector<std::pair<double, double>> views;
    for (int v = 0; v < 40; ++v) {
        // Spans from a little more than the capture down to a millionth of it.
        const double span = full * std::pow(10.0, -6.0 * unit(rng)) * (v == 0 ? 1.1 : 1.0);
        const double start = first - 0.05 * full + unit(rng) * (full * 1.1 - span * 0.5);
        views.emplace_back(start, start + span);
    }
    ExpectSameAsEveryMark(f, cache, views, {1000, 997, 160, 33}, c.name, 3);
}

// Two tasks switching with one record, bursts of LSRs back to back (kernel
// gaps inside the task runs, a task run ending right after an LSR), ISRs
// that lead into an LSR, service calls and errors; the running task and
// sometimes an LSR are left open at the end. With `disorder`, some records
// that open a gap get times out of order (the marks keep theirs).
void BuildGapCapture(TraceFixture& f, int64_t events, uint32_t seed, bool disorder) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 999);
    const int32_t tasks[] = {f.AddLine("TaskA", kLineTask), f.AddLine("TaskB", kLineTask)};
    const int32_t lsr = f.AddLine("Lsr", kLineLsr);
    const int32_t isr = f.AddLine("Isr", kLineIsr);
    double t = 0.0;
    int current = 0;
    const auto step = [&] {
        const int r = pick(rng);
        if (r >= 400)
            t += r < 995 ? 1e-7 * (r % 13) : 2e-3;
    };
    const auto lsrRun = [&] {
        f.Mark(lsr, kEventLsrEnter, t);
        step();
        if (pick(rng) < 200)
            f.Mark(lsr, kEventError, t), step();
        f.Mark(lsr, kEventLsrExit, t);
    };
    const auto taskSwitch = [&] {
        const int32_t index = f.AddRecord(kEventTaskSwitch, t);
        f.BuiltLine(tasks[current]).marks.push_back({index, 2});
        current = 1 - current;
        f.BuiltLine(tasks[current]).marks.push_back({index, 1});
    };
    const int32_t first = f.AddRecord(kEventTaskSwitch, t);
    f.BuiltLine(tasks[0]).marks.push_back({first, 1});
    while (static_cast<int64_t>(f.BuiltRecords().size()) < events) {
        step();
        const int r = pick(rng);
        if (r < 200) {
            taskSwitch();
        } else if (r < 450) {
            for (int k = pick(rng) % 4; k >= 0; --k, step())
                lsrRun();
            if (pick(rng) < 300)
                taskSwitch();  // right after an LSR exit
        } else if (r < 600) {
            f.Mark(isr, kEventIsrEnter, t);
            step();
            f.Mark(isr, kEventIsrExit, t);
            if (pick(rng) < 500)
                lsrRun();
        } else if (r < 800) {
            f.Mark(tasks[current], r % 2 == 0 ? kEventSsrEntry : kEventSsrExit, t);
        } else if (r < 850) {
            f.Mark(tasks[current], kEventError, t);
        } else {
            f.Mark(tasks[current], kEventLsrInvoke, t);
        }
    }
    if (pick(rng) % 2 == 0)
        f.Mark(lsr, kEventLsrEnter, t);
    f.Finish();
    if (disorder) {
        RecordStore& records = f.BuiltRecords();
        for (std::size_t j = 0; j + 1 < records.size(); ++j) {
            if (records[j].type == kEventLsrExit && pick(rng) < 100)
                records.SetTime(j, records.time(j) - 1e-5 * (pick(rng) % 7));
        }
        f.Commit();
    }
}

struct GapCase {
    const char* name;
    int64_t events;
    uint32_t seed;
    bool disorder;
};

class PaintSummaryGaps : public ::testing::TestWithParam<GapCase> {};

// Random views, views with an edge on a mark, and a scroll across a dense
// stretch pixel by pixel and by fractions of a pixel.
std::vector<std::pair<double, double>> ViewsOf(TraceFixture& f, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double first = f.Trace().firstTime();
    const double last = f.Trace().lastTime();
    const double full = last - first;
    std::vector<std::pair<double, double>> views{{first, last}, {first - full, last + full}};
    for (int v = 0; v < 30; ++v) {
        const double span = full * std::pow(10.0, -5.0 * unit(rng));
        const double start = first - 0.05 * full + unit(rng) * (full * 1.1 - span * 0.5);
        views.emplace_back(start, start + span);
    }
    // An edge exactly on a mark: at its start or its end, from either side.
    for (int v = 0; v < 24; ++v) {
        const EVENT_LIST_TYPE& line = *f.Data().Line(v % f.Data().LineCount());
        if (line.marks.empty())
            continue;
        const double t = f.Data().RecordTime(
            line.marks[static_cast<std::size_t>(unit(rng) * (line.marks.size() - 1))].recordIndex);
        const double span = full * std::pow(10.0, -4.0 * unit(rng));
        if (v % 2 == 0)
            views.emplace_back(t, t + span);
        else
            views.emplace_back(t - span, t);
    }
    // Scrolling a dense view.
    const double span = full / 20.0;
    for (int k = 0; k < 12; ++k) {
        const double start = first + full * 0.4 + span / 1000.0 * (k < 6 ? k : 0.37 * k);
        views.emplace_back(start, start + span);
    }
    // The end of the capture with its open runs.
    views.emplace_back(last - full / 50.0, last);
    views.emplace_back(last - full / 3.0, last + full / 100.0);
    return views;
}

TEST_P(PaintSummaryGaps, SamePixelsAsDrawingEveryMark) {
    const GapCase& c = GetParam();
    TraceFixture f;
    BuildGapCapture(f, c.events, c.seed, c.disorder);
    RowIndexCache cache;
    ExpectSameAsEveryMark(f, cache, ViewsOf(f, c.seed), {1000, 999, 317, 64, 1}, c.name);
}

INSTANTIATE_TEST_SUITE_P(GapCaptures,
                         PaintSummaryGaps,
                         ::testing::Values(GapCase{"gaps", 30000, 17, false},
                                           GapCase{"gaps2", 6000, 5, false},
                                           GapCase{"disordered", 20000, 23, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The earlier captures again, under edge and scroll views.
TEST(PaintSummaryViews, EdgesAndScrollingOnEveryCaptureKind) {
    for (const uint32_t seed : {2u, 9u}) {
        TraceFixture synthetic;
        test::BuildSyntheticCapture(synthetic, 20000, seed);
        RowIndexCache cache1;
        ExpectSameAsEveryMark(synthetic, cache1, ViewsOf(synthetic, seed), {1000, 203},
                              "synthetic");
        TraceFixture bursty;
        BuildBurstyCapture(bursty, 20000, seed, seed % 2 == 0);
        RowIndexCache cache2;
        ExpectSameAsEveryMark(bursty, cache2, ViewsOf(bursty, seed), {1000, 451}, "bursty");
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
