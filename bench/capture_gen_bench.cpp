// Generation speed of the capture simulator: the model alone (records
// counted, not kept), and whole captures written to a file, for the word
// format of current kernels and the fixed records of old ones.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/kvotool/sim/byte_sink.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"

namespace {

// Only the record count and kernel version come from the benchmark's arguments; every other
// generator option keeps its default, so both benchmarks compare like with like.
kvo::sim::GenOptions Options(int64_t records, uint32_t kernel) {
    kvo::sim::GenOptions o;
    o.records = static_cast<uint64_t>(records);
    o.kernelVersion = kernel;
    return o;
}

// Times the generator with a sink that only counts, so no capture bytes are kept or written and
// the figure is the model's cost alone.
void BM_ModelOnly(benchmark::State& state) {
    const kvo::sim::GenOptions o = Options(state.range(0), static_cast<uint32_t>(state.range(1)));
    for (auto _ : state) {
        kvo::sim::CountingSink sink;
        const kvo::sim::GenResult r = kvo::sim::GenerateEventBuffer(o, sink);
        if (!r.ok)
            state.SkipWithError(r.error.c_str());
        // Using the sink's size after each run keeps the compiler from dropping the generation as
        // unused work.
        benchmark::DoNotOptimize(sink.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// One million records for each of the two kernel versions, so the two record formats can be
// compared at the same size.
BENCHMARK(BM_ModelOnly)
    ->Args({1000000, 0x520})
    ->Args({1000000, 0x401})
    ->Unit(benchmark::kMillisecond);

void BM_GenerateCaptureFile(benchmark::State& state) {
    const kvo::sim::GenOptions o = Options(state.range(0), static_cast<uint32_t>(state.range(1)));
    // The process id in the name keeps parallel runs from writing the same file; each iteration
    // overwrites it and it is removed once, after the loop.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kvo-gen-bench-" + std::to_string(getpid()) + ".kvo"))
                                 .string();
    uint64_t bytes = 0;
    for (auto _ : state) {
        const kvo::sim::GenResult r = kvo::sim::GenerateCapture(o, path);
        if (!r.ok)
            state.SkipWithError(r.error.c_str());
        // Only the last iteration's file size is kept, so the bytes rate assumes every run writes
        // a file of the same size.
        bytes = r.fileBytes;
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_GenerateCaptureFile)
    ->Args({1000000, 0x520})
    ->Args({10000000, 0x520})
    ->Unit(benchmark::kMillisecond);

}  // namespace
