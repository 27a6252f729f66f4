// The event buffer window on captures of one and ten million events: opening
// it (filling the list and formatting the lines in view) and toggling one
// switch (refill keeping the first visible event).

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

#include "viewer/capture/event_record.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/eventbuffer/event_buffer_log.h"
#include "viewer/eventbuffer/trace_line_source.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// The base capture size: both parameterised benchmarks run at this and at ten times it, and
// BM_FindWithoutHit uses it alone.
constexpr int32_t kRecords = 1000000;
// How many rows FormatView formats from the top row, as many as one window of this height shows.
constexpr int32_t kRowsInView = 40;

// A decoded capture of `records` events cycling through the kinds a target
// writes most; made once per size.
EventTrace& SyntheticTrace(int32_t records) {
    // Built before the trace map, so as function-local statics it is destroyed after it, and every
    // trace made with it never outlives it.
    static RecordingNotifier notifier;
    static std::map<int32_t, std::unique_ptr<EventTrace>> traces;
    // operator[] inserts an empty pointer for a size not seen yet, so the first call for each size
    // builds the trace and later calls reuse it; both benchmarks at the same argument share one
    // trace.
    std::unique_ptr<EventTrace>& slot = traces[records];
    if (!slot) {
        auto t = std::make_unique<EventTrace>(notifier);
        // Record i takes kind i % 12, so record 13 gets kEventIsrEnter.
        static constexpr uint16_t kKinds[] = {
            kEventTaskSwitch, kEventIsrEnter,    kEventLsrInvoke,  kEventIsrExit,
            kEventLsrEnter,   kEventLsrSsrEntry, kEventLsrSsrExit, kEventLsrExit,
            kEventSsrEntry,   kEventSsrExit,     kEventUserEvent,  kEventError,
        };
        RecordStore store;
        store.reserve(static_cast<std::size_t>(records));
        for (int32_t i = 0; i < records; ++i) {
            EventRecord r;
            r.type = kKinds[static_cast<std::size_t>(i) % std::size(kKinds)];
            // Records are 2 µs apart, so record 500000 sits at 1.0 s.
            r.time = i * 2e-6;
            // Handles cycle through seven values and p1 through five, so formatted lines repeat a
            // small set of names.
            r.handle = 0x1000 + static_cast<uint32_t>(i % 7);
            r.p1 = 0x2000 + static_cast<uint32_t>(i % 5);
            r.length = 5;
            store.push_back(r);
        }
        t->AdoptRecords(std::move(store));
        slot = std::move(t);
    }
    return *slot;
}

void FormatView(const EventBufferLog& log, benchmark::State& state) {
    // Clamped to the count so a short list is not read past its end: top row 10 with 30 lines
    // gives end 30.
    const int32_t end = std::min(log.TopRow() + kRowsInView, log.Count());
    for (int32_t row = log.TopRow(); row < end; ++row) {
        auto line = log.lines().Line(row, true);
        // Keeps each formatted line from being dropped as unused.
        benchmark::DoNotOptimize(line);
    }
    // Reset on every call, so the counter shows the line count of the last formatted view.
    state.counters["lines"] = log.Count();
}

void BM_OpenEventBufferWindow(benchmark::State& state) {
    // The trace is fetched before the timed loop, so building it is never timed.
    EventTrace& trace = SyntheticTrace(static_cast<int32_t>(state.range(0)));
    // Names, source and log are made fresh in each iteration, so the time covers a whole open.
    for (auto _ : state) {
        CaptureTextSources names(trace);
        TraceLineSource source(trace, names.handles(), names.errors());
        EventBufferLog log(source);
        log.Refill();
        FormatView(log, state);
    }
}
BENCHMARK(BM_OpenEventBufferWindow)
    ->Arg(kRecords)
    ->Arg(10 * kRecords)
    ->Unit(benchmark::kMillisecond);

void BM_ToggleOneSwitch(benchmark::State& state) {
    const auto records = static_cast<int32_t>(state.range(0));
    EventTrace& trace = SyntheticTrace(records);
    CaptureTextSources names(trace);
    TraceLineSource source(trace, names.handles(), names.errors());
    EventBufferLog log(source);
    log.Refill();
    // A middle row, so each refill must find that event again far from the top.
    log.SetTopRow(records / 2);
    for (auto _ : state) {
        log.ToggleSwitch(EventKindSwitch::kSsr);
        FormatView(log, state);
    }
}
BENCHMARK(BM_ToggleOneSwitch)->Arg(kRecords)->Arg(10 * kRecords)->Unit(benchmark::kMillisecond);

// A find that misses walks and formats every listed line.
void BM_FindWithoutHit(benchmark::State& state) {
    // Fixed at the base size; this benchmark takes no argument.
    EventTrace& trace = SyntheticTrace(kRecords);
    CaptureTextSources names(trace);
    TraceLineSource source(trace, names.handles(), names.errors());
    EventBufferLog log(source);
    log.Refill();
    for (auto _ : state)
        benchmark::DoNotOptimize(log.FindNext("no such text", false));
}
// Two iterations only, since each one formats every listed line.
BENCHMARK(BM_FindWithoutHit)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kvo
