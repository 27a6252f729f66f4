// Captures of 1 and 10 million records (100 million with
// KVO_BENCH_HUNDRED_MILLION=1) written by the simulator, each step run in a
// child process so that its peak resident memory is its own: `cat` of the
// file, the listing built whole before it is written (the old way, with the
// old full read), the listing written in pieces from the records held whole,
// the listing streamed as `kvotool events` does it (the file
// mapped, decoded block by block and each block listed as it comes), reading
// and decoding as `kvotool info` does it, and the event buffer
// window's open path (full read with lines, list filled). Counters: peak_MB,
// file_MB, peak_per_file, cpu_s (user and system time of the child) and, for
// the listings and cat, records_per_s (by wall time; on a loaded machine see
// cpu_s). Big files live in a temporary folder that is removed at the end.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/scratch_captures.h"
#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/eventbuffer/event_buffer_log.h"
#include "viewer/eventbuffer/trace_line_source.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

bench::ScratchCaptures& Scratch() {
    static bench::ScratchCaptures folder("kvo-scale");
    return folder;
}

// What a read keeps: the old full read (raw buffer copied), kvotool's
// (records only) and the program's windows (raw buffer read from the mapped
// file, lines built).
const EventTrace::ReadScope kFullRead{};
const EventTrace::ReadScope kRecordsOnly{.keepRawBuffer = false, .buildLines = false};
const EventTrace::ReadScope kWindowRead{.keepRawBuffer = false, .buildLines = true};

// A loaded capture.
struct LoadedCapture {
    RecordingNotifier notifier;
    EventTrace trace{notifier};
    bool ok = false;
    LoadedCapture(const std::string& file, const EventTrace::ReadScope& scope) {
        trace.SetReadScope(scope);
        ok = Loaded(trace.ReadDataFile(file));
    }
};

bool CatToNull(const std::string& file) {
    std::FILE* out = std::freopen("/dev/null", "w", stdout);
    if (out == nullptr)
        return false;
    ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    return false;
}

bool ListWhole(const std::string& file) {
    LoadedCapture c(file, kFullRead);
    CaptureTextSources sources(c.trace);
    EventText text(c.trace, sources.handles(), sources.errors());
    const std::string listing = EventListingText(c.trace, text, EventSwitches{});
    std::FILE* out = std::fopen("/dev/null", "wb");
    const bool ok = c.ok && out != nullptr &&
                    std::fwrite(listing.data(), 1, listing.size(), out) == listing.size();
    if (out != nullptr)
        std::fclose(out);
    return ok;
}

// The listing written piece by piece from the decoded records held whole.
bool ListFromRecords(const std::string& file) {
    LoadedCapture c(file, kRecordsOnly);
    CaptureTextSources sources(c.trace);
    EventText text(c.trace, sources.handles(), sources.errors());
    std::FILE* out = std::fopen("/dev/null", "wb");
    const bool ok = c.ok && out != nullptr &&
                    WriteEventListing(c.trace, text, EventSwitches{}, [out](std::string_view p) {
                        return std::fwrite(p.data(), 1, p.size(), out) == p.size();
                    });
    if (out != nullptr)
        std::fclose(out);
    return ok;
}

bool ListStreamed(const std::string& file) {
    RecordingNotifier notifier;
    EventTrace trace{notifier};
    trace.SetReadScope({.keepRawBuffer = false, .buildLines = false});
    if (!Loaded(trace.OpenDataFile(file)))
        return false;
    CaptureTextSources sources(trace);
    EventText text(trace, sources.handles(), sources.errors());
    std::FILE* out = std::fopen("/dev/null", "wb");
    const bool ok = out != nullptr &&
                    StreamEventListing(trace, text, EventSwitches{}, [out](std::string_view p) {
                        return std::fwrite(p.data(), 1, p.size(), out) == p.size();
                    });
    if (out != nullptr)
        std::fclose(out);
    return ok;
}

bool ReadOnly(const std::string& file) {
    return LoadedCapture(file, kRecordsOnly).ok;
}

bool OpenEventBufferWindow(const std::string& file) {
    LoadedCapture c(file, kWindowRead);
    CaptureTextSources sources(c.trace);
    TraceLineSource lines(c.trace, sources.handles(), sources.errors());
    EventBufferLog log(lines);
    log.Refill();
    return c.ok && log.Count() > 0;
}

// The whole text of 100 million records runs to about 7.5 GB, held twice
// while it grows.
constexpr uint64_t kMostRecordsListedWhole = 10000000;

void RunStep(benchmark::State& state,
             uint64_t records,
             bool (*step)(const std::string&),
             bool rate) {
    if (step == ListWhole && records > kMostRecordsListedWhole) {
        state.SkipWithError("the whole listing text would not fit in memory");
        return;
    }
    bench::ChildRun run;
    const auto job = [step](const std::string& file, double&) { return step(file); };
    if (!bench::MeasureInChild(state, Scratch(), records, job, run))
        return;
    if (rate)
        state.counters["records_per_s"] = static_cast<double>(records) / run.seconds;
}

struct Step {
    const char* name;
    bool (*run)(const std::string&);
    bool rate;
};

constexpr Step kSteps[] = {
    {"cat", CatToNull, true},
    {"events_whole_text", ListWhole, true},
    {"events_from_records", ListFromRecords, true},
    {"events_streamed", ListStreamed, true},
    {"info_read_decode", ReadOnly, false},
    {"event_buffer_window_open", OpenEventBufferWindow, false},
};

int RegisterAll() {
    for (const uint64_t records : bench::BigCaptureSizes()) {
        for (const Step& step : kSteps) {
            bench::RegisterOnce(std::string("BM_Scale/") + step.name + "/" +
                                    std::to_string(records / 1000000) + "M",
                                [records, step](benchmark::State& state) {
                                    RunStep(state, records, step.run, step.rate);
                                });
        }
    }
    return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
}  // namespace kvo
