// The event buffer window on a capture of a million events: opening it
// (filling the list and formatting the lines in view) and toggling one
// switch (refill keeping the first visible event).

#include <benchmark/benchmark.h>

#include "viewer/capture/event_record.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/eventbuffer/event_buffer_log.h"
#include "viewer/eventbuffer/trace_line_source.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

constexpr int32_t kRecords = 1000000;
constexpr int32_t kRowsInView = 40;

// A decoded capture cycling through the kinds a target writes most.
EventTrace& MillionEventTrace() {
    static RecordingNotifier notifier;
    static EventTrace* trace = [] {
        auto* t = new EventTrace(notifier);
        static constexpr uint16_t kKinds[] = {
            kEventTaskSwitch, kEventIsrEnter,    kEventLsrInvoke,  kEventIsrExit,
            kEventLsrEnter,   kEventLsrSsrEntry, kEventLsrSsrExit, kEventLsrExit,
            kEventSsrEntry,   kEventSsrExit,     kEventUserEvent,  kEventError,
        };
        t->records.resize(kRecords);
        for (int32_t i = 0; i < kRecords; ++i) {
            EventRecord& r = t->records[static_cast<std::size_t>(i)];
            r.type = kKinds[static_cast<std::size_t>(i) % std::size(kKinds)];
            r.time = i * 2e-6;
            r.handle = 0x1000 + static_cast<uint32_t>(i % 7);
            r.p1 = 0x2000 + static_cast<uint32_t>(i % 5);
            r.length = 5;
        }
        t->recordCount = kRecords;
        return t;
    }();
    return *trace;
}

void FormatView(const EventBufferLog& log, benchmark::State& state) {
    const int32_t end = std::min(log.TopRow() + kRowsInView, log.Count());
    for (int32_t row = log.TopRow(); row < end; ++row) {
        auto line = log.lines().Line(row, true);
        benchmark::DoNotOptimize(line);
    }
    state.counters["lines"] = log.Count();
}

void BM_OpenEventBufferWindow(benchmark::State& state) {
    EventTrace& trace = MillionEventTrace();
    for (auto _ : state) {
        CaptureTextSources names(trace);
        TraceLineSource source(trace, names.handles(), names.errors());
        EventBufferLog log(source);
        log.Refill();
        FormatView(log, state);
    }
}
BENCHMARK(BM_OpenEventBufferWindow)->Unit(benchmark::kMillisecond);

void BM_ToggleOneSwitch(benchmark::State& state) {
    EventTrace& trace = MillionEventTrace();
    CaptureTextSources names(trace);
    TraceLineSource source(trace, names.handles(), names.errors());
    EventBufferLog log(source);
    log.Refill();
    log.SetTopRow(kRecords / 2);
    for (auto _ : state) {
        log.ToggleSwitch(EventKindSwitch::kSsr);
        FormatView(log, state);
    }
}
BENCHMARK(BM_ToggleOneSwitch)->Unit(benchmark::kMillisecond);

// A find that misses walks and formats every listed line.
void BM_FindWithoutHit(benchmark::State& state) {
    EventTrace& trace = MillionEventTrace();
    CaptureTextSources names(trace);
    TraceLineSource source(trace, names.handles(), names.errors());
    EventBufferLog log(source);
    log.Refill();
    for (auto _ : state)
        benchmark::DoNotOptimize(log.FindNext("no such text", false));
}
BENCHMARK(BM_FindWithoutHit)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kvo
