// The event listing of a one-million-record capture as text, and the line
// build over the same records.

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/in_memory_capture.h"
#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_record.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/line_model.h"
#include "viewer/kernel/handle_table.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// One line per record is expected, so the rate counters divide this by time.
constexpr int32_t kRecords = 1000000;
// Task handles run from 0x1000 to 0x100F and are named Task0 to Task15.
constexpr uint32_t kTasks = 16;

// A capture of task switches, service calls and returns, LSRs, ISRs, errors
// and user events in a repeating pattern, with every handle named.
struct Capture {
    // Declaration order matters: the trace is built from the notifier and the handle table from
    // the trace's live config.
    RecordingNotifier notifier;
    EventTrace trace{notifier};
    HandleTable handles{trace.LiveConfig()};

    Capture() {
        CaptureFile capture = test::WholeCapture(0x520);
        capture.config.SetSymbolValue(KernelConfigRecord::kNumErrors, 85);
        capture.config.SetConfigWord(KernelConfigRecord::kCfEventBufferSize, 4096);
        // Set before AdoptCapture so the adopted capture can hold every generated record.
        capture.recordCapacity = kRecords;
        trace.AdoptCapture(capture);
        // Names the same handles the task switches below select.
        for (uint32_t t = 0; t < kTasks; ++t)
            handles.AddNameIndex(0x1000 + t, "Task" + std::to_string(t));
        handles.AddNameIndex(0x2000, "TimerLsr");
        handles.AddNameIndex(0x3000, "UartIsr");
        handles.AddNameIndex(0x4000, "Sem1");
        RecordStore records;
        records.reserve(kRecords);
        // The handle of the last task switch; each record of a block of ten carries it unless its
        // case sets another.
        uint32_t task = 0x1000;
        for (int32_t i = 0; i < kRecords; ++i) {
            EventRecord r;
            r.time = i * 1e-5;
            r.handle = task;
            // Each block of ten is a switch, two service-call entry and exit pairs, an ISR pair,
            // an LSR pair and one error or user event.
            switch (i % 10) {
                case 0:
                    // The block number picks the task: record 170 is block 17, and 17 % 16 gives
                    // handle 0x1001.
                    task = 0x1000 + static_cast<uint32_t>(i / 10) % kTasks;
                    r.type = kEventTaskSwitch;
                    r.handle = task;
                    r.p1 = 0x10;
                    break;
                case 1:
                case 3:
                    r.type = kEventSsrEntry;
                    r.ssrId = 0x2064;  // kvo_MutexGet()
                    r.p1 = 0x4000;
                    r.p2 = 100;
                    break;
                case 2:
                case 4:
                    r.type = kEventSsrExit;
                    r.ssrId = 0x2064;
                    r.p1 = 1;
                    break;
                case 5:
                    r.type = kEventIsrEnter;
                    r.p1 = 0x3000;
                    break;
                case 6:
                    r.type = kEventIsrExit;
                    r.p1 = 0x3000;
                    break;
                case 7:
                    r.type = kEventLsrEnter;
                    r.p1 = 0x2000;
                    break;
                case 8:
                    r.type = kEventLsrExit;
                    r.p1 = 0x2000;
                    break;
                default:
                    // Odd blocks give a user event on 0x4000, even blocks an error with p1 3:
                    // record 19 is a user event, record 29 an error.
                    r.type = (i / 10) % 2 ? kEventUserEvent : kEventError;
                    r.p1 = (i / 10) % 2 ? 0x4000 : 3;
                    // Only these records set a length; the others keep EventRecord's default.
                    r.length = 6;
                    break;
            }
            records.push_back(r);
        }
        trace.AdoptRecords(std::move(records));
    }
};

Capture& Shared() {
    // One capture shared by all three benchmarks, built on the first call before that benchmark's
    // timed loop.
    static Capture capture;
    return capture;
}

void BM_EventListingText(benchmark::State& state) {
    Capture& c = Shared();
    EventText text(c.trace, c.handles, nullptr);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Default-constructed switches for each listing.
        const std::string listing = EventListingText(c.trace, text, EventSwitches{});
        // Overwritten each iteration; the counter reports the size of the last listing.
        bytes = listing.size();
        benchmark::DoNotOptimize(listing.data());
    }
    // kIsRate divides by elapsed time, giving records times iterations per second.
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kRecords) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EventListingText)->Unit(benchmark::kMillisecond);

void BM_EventListingItems(benchmark::State& state) {
    Capture& c = Shared();
    EventText text(c.trace, c.handles, nullptr);
    for (auto _ : state) {
        // A fresh scroll each iteration so every build starts from the same state.
        ListingScroll scroll;
        const auto items = BuildEventListing(c.trace, text, EventSwitches{}, true, scroll);
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kRecords) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventListingItems)->Unit(benchmark::kMillisecond);

void BM_BuildLines(benchmark::State& state) {
    Capture& c = Shared();
    for (auto _ : state) {
        // Lines are cleared before each build so every iteration starts from the same state.
        ClearLines(c.trace);
        BuildLines(c.trace, c.handles);
        // Keeps the built lines from being dropped as unused.
        benchmark::DoNotOptimize(c.trace.lines().data());
    }
    // Records per second over all iterations, as the listing benchmarks count them.
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kRecords) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvo
