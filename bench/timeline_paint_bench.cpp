// Paint time of the timelines graph pane against the size of the capture: a
// full repaint and a zoom step (zoom plus repaint), at full view and at deep
// zoom, on synthetic captures of 10 thousand, 1 million and 10 million events.
// Drawing goes to a canvas that only counts calls, so the numbers are the
// pane's own work.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/null_canvas.h"
#include "viewer/timeline/graph_pane.h"
#include "viewer/timeline/names_pane.h"

namespace kvo {
namespace {

class CountingCanvas : public NullCanvas {
  public:
    void FillRect(const Rect&, Color) override { ++calls; }
    void FrameRect(const Rect&, Color) override { ++calls; }
    void Draw3dEdge(const Rect&, Color, Color) override { ++calls; }
    void DrawLine(Point, Point, Color) override { ++calls; }
    void InvertRect(const Rect&) override { ++calls; }
    void DrawFocusRect(const Rect&) override { ++calls; }
    void FillEllipse(const Rect&, Color) override { ++calls; }
    void DrawTextInRect(const Rect&, std::string_view, uint32_t) override { ++calls; }
    void DrawTextAt(Point, std::string_view, uint32_t) override { ++calls; }
    void DrawVerticalText(Point, std::string_view) override { ++calls; }
    kvo::Size TextExtent(std::string_view text) const override {
        return {static_cast<int32_t>(text.size()) * 7, 12};
    }
    FontMetrics GetFontMetrics() const override { return {12, 9, 3, 0, 7}; }
    int64_t calls = 0;
};

// A capture shaped like the simulator's: eight tasks switching, service calls
// inside task runs, LSRs with invokes, nested-free ISRs, errors and user events.
struct Capture {
    RecordingNotifier notifier;
    EventTrace trace{notifier};

    explicit Capture(int64_t events) {
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> pick(0, 99);
        constexpr int kTasks = 8;
        std::vector<EVENT_LIST_TYPE> lines;
        RecordStore records;
        for (int i = 0; i < kTasks + 2; ++i) {
            EVENT_LIST_TYPE line;
            line.name = i < kTasks ? "Task" + std::to_string(i) : i == kTasks ? "Lsr" : "Isr";
            line.lineKind = i < kTasks ? kLineTask : i == kTasks ? kLineLsr : kLineIsr;
            line.handle = 0x100u + static_cast<uint32_t>(i);
            lines.push_back(line);
        }
        records.reserve(static_cast<std::size_t>(events) + 8);
        double t = 0.0;
        int current = -1;
        const auto add = [&](uint16_t type) {
            EventRecord r;
            r.type = type;
            r.time = t;
            records.push_back(r);
            return static_cast<int32_t>(records.size() - 1);
        };
        const auto mark = [&](int line, int16_t kind, int32_t index) {
            lines[static_cast<std::size_t>(line)].marks.push_back({index, kind});
        };
        while (static_cast<int64_t>(records.size()) < events) {
            t += 1e-6 * (1 + pick(rng) % 9);
            const int r = pick(rng);
            if (current < 0 || r < 12) {
                const int32_t i = add(kEventTaskSwitch);
                if (current >= 0)
                    mark(current, kMarkRunEnd, i);
                current = pick(rng) % kTasks;
                mark(current, 1, i);
            } else if (r < 60) {
                mark(current, kEventSsrEntry, add(kEventSsrEntry));
                t += 2e-6;
                mark(current, kEventSsrExit, add(kEventSsrExit));
            } else if (r < 75) {
                mark(kTasks, kEventLsrEnter, add(kEventLsrEnter));
                t += 3e-6;
                mark(kTasks, kEventLsrInvoke, add(kEventLsrInvoke));
                t += 1e-6;
                mark(kTasks, kEventLsrExit, add(kEventLsrExit));
            } else if (r < 90) {
                mark(kTasks + 1, kEventIsrEnter, add(kEventIsrEnter));
                t += 2e-6;
                mark(kTasks + 1, kEventIsrExit, add(kEventIsrExit));
            } else if (r < 92) {
                mark(current, kEventError, add(kEventError));
            } else {
                mark(current, kEventUserEvent, add(kEventUserEvent));
            }
        }
        RecordFacts facts;
        facts.firstTime = records.front().time;
        facts.lastTime = records.back().time;
        facts.minInterval = 1e-6;
        trace.AdoptRecords(std::move(records));
        trace.AdoptRecordFacts(facts);
        trace.AdoptLines(std::move(lines));
    }
};

Capture& CaptureOf(int64_t events) {
    static std::map<int64_t, std::unique_ptr<Capture>> captures;
    auto& c = captures[events];
    if (!c)
        c = std::make_unique<Capture>(events);
    return *c;
}

struct PaneSetup {
    TimelineData data;
    TimelineGraphPane pane;
    explicit PaneSetup(EventTrace& trace, bool deep) : data(trace), pane(data) {
        pane.Size(1200, 400);
        data.AssignRows(pane.filters());
        if (deep) {
            // Five events in the middle of the capture.
            pane.MouseMove(600, 200, false);
            pane.RightDown();
            pane.ZoomInMax();
        }
        CountingCanvas warm;  // builds the per-line tables once
        pane.Paint(warm);
    }
};

void BM_Repaint(benchmark::State& state) {
    Capture& capture = CaptureOf(state.range(0));
    PaneSetup setup(capture.trace, state.range(1) != 0);
    int64_t calls = 0;
    for (auto _ : state) {
        CountingCanvas canvas;
        setup.pane.Paint(canvas);
        calls = canvas.calls;
        benchmark::DoNotOptimize(calls);
    }
    state.counters["drawCalls"] = static_cast<double>(calls);
}

void BM_ZoomStep(benchmark::State& state) {
    Capture& capture = CaptureOf(state.range(0));
    PaneSetup setup(capture.trace, state.range(1) != 0);
    TimelineGraphPane& pane = setup.pane;
    const bool deep = state.range(1) != 0;
    bool in = true;
    for (auto _ : state) {
        // Alternating in and out keeps the view near where it started.
        if (!pane.zoomBy(in ? TimelineGraphPane::kZoomInStep : TimelineGraphPane::kZoomOutStep)) {
            state.PauseTiming();
            // Back to the starting view (the reference line stays in view
            // while it anchors the zoom).
            if (deep)
                pane.ZoomInMax();
            else
                pane.ZoomOutMax();
            state.ResumeTiming();
        }
        in = !in;
        CountingCanvas canvas;
        pane.Paint(canvas);
        benchmark::DoNotOptimize(canvas.calls);
    }
}

// The one-time cost of the per-line tables a first paint builds for a new
// capture (run and error marks, kernel gaps).
void BM_IndexBuild(benchmark::State& state) {
    Capture& capture = CaptureOf(state.range(0));
    TimelineData data(capture.trace);
    for (auto _ : state) {
        RowIndexCache cache;
        for (int32_t i = 0; i < data.LineCount(); ++i)
            benchmark::DoNotOptimize(cache.For(data, *data.Line(i)).simple);
        benchmark::DoNotOptimize(cache.Gaps(data).size());
    }
}

// The one-time cost of the run tables a first paint builds on top of those
// (with the kernel gap tables they read), and the memory they keep.
void BM_SummaryBuild(benchmark::State& state) {
    Capture& capture = CaptureOf(state.range(0));
    TimelineData data(capture.trace);
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RowIndexCache cache;
        for (int32_t i = 0; i < data.LineCount(); ++i)
            cache.For(data, *data.Line(i));
        cache.Gaps(data);
        state.ResumeTiming();
        for (int32_t i = 0; i < data.LineCount(); ++i)
            benchmark::DoNotOptimize(cache.Summary(data, *data.Line(i)).RunCount());
        bytes = cache.SummaryBytes();
    }
    std::size_t marks = 0;
    for (int32_t i = 0; i < data.LineCount(); ++i)
        marks += data.Line(i)->marks.size();
    state.counters["tableMB"] = static_cast<double>(bytes) / 1e6;
    state.counters["bytesPerMark"] = marks > 0 ? static_cast<double>(bytes) / marks : 0.0;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t events : {10000, 1000000, 10000000})
        for (int64_t deep : {0, 1})
            b->Args({events, deep});
    b->ArgNames({"events", "deep"});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Repaint)->Apply(Sizes);
BENCHMARK(BM_ZoomStep)->Apply(Sizes);
BENCHMARK(BM_IndexBuild)
    ->Arg(10000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->ArgName("events")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryBuild)
    ->Arg(10000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->ArgName("events")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvo
