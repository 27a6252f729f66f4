#pragma once
// A temporary folder of simulated captures for the big-capture benchmarks:
// each size is written once, on first use, and the folder goes at exit.

#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/child_run.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"

namespace kvo::bench {

// The raw formats and clocks a big capture may have.
enum class CaptureKind {
    kFineWords,    // kernel 5.2: word records, fine time stamps
    kOldSlots,     // kernel 4.0.1: fixed 24-byte slots
    kCoarseClock,  // kernel 5.2 stamped in kernel ticks (clock mode 3)
};

class ScratchCaptures {
  public:
    // `stem` starts the folder's name.
    explicit ScratchCaptures(const std::string& stem) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchCaptures() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchCaptures(const ScratchCaptures&) = delete;
    ScratchCaptures& operator=(const ScratchCaptures&) = delete;

    // The folder; empty when it could not be made.
    const std::string& path() const { return path_; }

    // The capture of `records` records of `kind` (16 tasks, the simulator's
    // defaults otherwise); empty on failure.
    std::string Capture(uint64_t records, CaptureKind kind = CaptureKind::kFineWords) {
        const auto key = std::make_pair(records, kind);
        const auto it = files_.find(key);
        if (it != files_.end())
            return it->second;
        const std::string file = path_ + "/capture-" + std::to_string(records) + "-" +
                                 std::to_string(static_cast<int>(kind)) + ".kvo";
        sim::GenOptions options;
        options.records = records;
        options.tasks = 16;
        if (kind == CaptureKind::kOldSlots)
            options.kernelVersion = 0x401;
        if (kind == CaptureKind::kCoarseClock)
            options.clockMode = 3;
        const bool ok = !path_.empty() && sim::GenerateCapture(options, file).ok;
        files_[key] = ok ? file : std::string();
        return files_[key];
    }

  private:
    std::string path_;
    std::map<std::pair<uint64_t, CaptureKind>, std::string> files_;
};

// The capture sizes measured: 1 and 10 million records, and 100 million
// with KVO_BENCH_HUNDRED_MILLION=1.
inline std::vector<uint64_t> BigCaptureSizes() {
    std::vector<uint64_t> sizes = {1000000, 10000000};
    const char* hundred = std::getenv("KVO_BENCH_HUNDRED_MILLION");
    if (hundred != nullptr && std::string_view(hundred) == "1")
        sizes.push_back(100000000);
    return sizes;
}

// Runs `job` on the capture of `records` records (of `kind`) in a child process and
// sets the counters every step has (file_MB, peak_MB, peak_per_file,
// cpu_s). False, with the benchmark marked skipped, when there was no
// capture or the job failed.
inline bool MeasureInChild(benchmark::State& state,
                           ScratchCaptures& captures,
                           uint64_t records,
                           const std::function<bool(const std::string& file, double& report)>& job,
                           ChildRun& run,
                           CaptureKind kind = CaptureKind::kFineWords) {
    const std::string file = captures.Capture(records, kind);
    if (file.empty()) {
        state.SkipWithError("the capture could not be written");
        return false;
    }
    std::error_code ec;
    const double fileMb =
        static_cast<double>(std::filesystem::file_size(file, ec)) / (1024.0 * 1024.0);
    for (auto _ : state) {
        run = RunInChild([&](double& report) { return job(file, report); });
        state.SetIterationTime(run.seconds);
    }
    if (!run.ok) {
        state.SkipWithError("the step failed");
        return false;
    }
    state.counters["file_MB"] = fileMb;
    state.counters["peak_MB"] = run.peakMb;
    state.counters["peak_per_file"] = fileMb > 0 ? run.peakMb / fileMb : 0.0;
    state.counters["cpu_s"] = run.cpuSeconds;
    return true;
}

// Registers a step that runs once and reports its own (child's) time.
inline void RegisterOnce(const std::string& name, std::function<void(benchmark::State&)> step) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(step))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace kvo::bench
