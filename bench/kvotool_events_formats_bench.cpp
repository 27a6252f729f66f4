// The real `kvotool events` on big captures of each raw format and clock
// (kernel 5.2 with fine stamps, kernel 4.0.1's fixed slots, kernel ticks as
// stamps), beside `cat` of the same file, each in a child process: peak
// resident memory and time. 1 and 10 million records; 100 million with
// KVO_BENCH_HUNDRED_MILLION=1. Counters as in capture_scale_bench, plus
// records_per_s by wall time.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/scratch_captures.h"

namespace kvo {
namespace {

bench::ScratchCaptures& Scratch() {
    static bench::ScratchCaptures folder("kvo-formats");
    return folder;
}

// Replaces the child by `program`'s run with standard output to /dev/null.
bool Exec(const char* program, const char* argument, const std::string& file) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return false;
    if (argument != nullptr)
        ::execl(program, program, argument, file.c_str(), static_cast<char*>(nullptr));
    else
        ::execlp(program, program, file.c_str(), static_cast<char*>(nullptr));
    return false;
}

void Run(benchmark::State& state, uint64_t records, bench::CaptureKind kind, bool cat) {
    bench::ChildRun run;
    const auto job = [cat](const std::string& file, double&) {
        return cat ? Exec("cat", nullptr, file) : Exec(KVO_KVOTOOL_PATH, "events", file);
    };
    if (!bench::MeasureInChild(state, Scratch(), records, job, run, kind))
        return;
    state.counters["records_per_s"] = static_cast<double>(records) / run.seconds;
}

struct Kind {
    const char* name;
    bench::CaptureKind kind;
};

constexpr Kind kKinds[] = {
    {"fine_words", bench::CaptureKind::kFineWords},
    {"old_slots", bench::CaptureKind::kOldSlots},
    {"coarse_clock", bench::CaptureKind::kCoarseClock},
};

int RegisterAll() {
    for (const uint64_t records : bench::BigCaptureSizes()) {
        const std::string size = std::to_string(records / 1000000) + "M";
        for (const Kind& k : kKinds) {
            for (const bool cat : {true, false}) {
                bench::RegisterOnce(std::string("BM_KvotoolEvents/") + k.name + "/" +
                                        (cat ? "cat" : "events") + "/" + size,
                                    [records, k, cat](benchmark::State& state) {
                                        Run(state, records, k.kind, cat);
                                    });
            }
        }
    }
    return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
}  // namespace kvo
