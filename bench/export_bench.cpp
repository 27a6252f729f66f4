// Export of simulated captures of 1 and 10 million records as CTF and as
// trace-event JSON (records per second, peak memory), and, side by side on
// the same 1-million-record capture, babeltrace2 reading our CTF against
// `kvotool events` listing the capture it came from.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/export/capture_export.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// A scratch folder for the captures and exports of this run.
class ScratchFolder {
  public:
    ScratchFolder() {
        // mkdtemp replaces the trailing XXXXXX in the buffer in place; if it fails path_ stays
        // empty.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kvo-export-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload reports failure instead of throwing, which matters in a
        // destructor run at exit.
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

ScratchFolder& Scratch() {
    // Made on first use and removed when the program exits, after every benchmark has run.
    static ScratchFolder folder;
    return folder;
}

// The simulated capture of `records` records, written once per run.
const std::string& CapturePath(int64_t records) {
    // Each size is generated once per run and shared by the export benchmarks and the side-by-side
    // one.
    static std::map<int64_t, std::string> paths;
    auto it = paths.find(records);
    if (it == paths.end()) {
        sim::GenOptions o;
        o.records = static_cast<uint64_t>(records);
        const std::string path = Scratch().File("capture-" + std::to_string(records) + ".kvo");
        sim::GenerateCapture(o, path);
        it = paths.emplace(records, path).first;
    }
    return it->second;
}

// Resident memory figures of this process, in MB.
double StatusMegabytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // Status lines look like "VmHWM:   204800 kB"; strtod skips the spaces after the key and stops
    // at " kB", and 204800 / 1024 gives 200 MB.
    while (std::getline(in, line)) {
        // rfind from position 0 is a prefix test.
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + std::string(key).size(), nullptr) / 1024.0;
    }
    // Zero when the key is absent or the file could not be read.
    return 0.0;
}
void ResetPeakMemory() {
    // Writing 5 to clear_refs is the Linux request to reset the peak resident size (VmHWM) to the
    // current one.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void ExportBench(benchmark::State& state, ExportFormat format, const char* name) {
    const int64_t records = state.range(0);
    const std::string& capture = CapturePath(records);
    RecordingNotifier notifier;
    auto trace = std::make_unique<EventTrace>(notifier);
    if (!Loaded(trace->ReadDataFile(capture))) {
        state.SkipWithError("capture not loaded");
        return;
    }
    CaptureTextSources sources(*trace);
    const std::string out = Scratch().File(name);
    // The largest rise in peak memory over the iterations.
    double extra = 0.0;
    for (auto _ : state) {
        // Read before the reset, so VmHWM minus this is the growth during the export alone.
        const double before = StatusMegabytes("VmRSS:");
        ResetPeakMemory();
        const ExportResult r =
            ExportCapture(*trace, sources.handles(), sources.errors(), format, out);
        extra = std::max(extra, StatusMegabytes("VmHWM:") - before);
        if (!r.ok)
            state.SkipWithError(r.message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * records);
    // Process peak since the last reset, baseline included, beside the export's own rise.
    state.counters["peak_MB"] = StatusMegabytes("VmHWM:");
    state.counters["export_extra_MB"] = extra;
    std::error_code ec;
    // CTF output is a folder and its stream_0 file is measured; JSON output is one file.
    state.counters["output_MB"] =
        static_cast<double>(std::filesystem::is_directory(out, ec)
                                ? std::filesystem::file_size(out + "/stream_0", ec)
                                : std::filesystem::file_size(out, ec)) /
        (1024.0 * 1024.0);
}

void BM_ExportCtf(benchmark::State& state) {
    ExportBench(state, ExportFormat::kCtf, "trace-ctf");
}
void BM_ExportJson(benchmark::State& state) {
    ExportBench(state, ExportFormat::kTraceEventJson, "trace.json");
}
// One export per size, since each writes a whole capture.
BENCHMARK(BM_ExportCtf)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportJson)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// kvotool beside this benchmark in the build tree.
std::string Kvotool() {
    std::error_code ec;
    // Two levels up from the binary's path, then tools/kvotool: build/bench/export_bench finds
    // build/tools/kvotool/kvotool.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "tools/kvotool/kvotool").string();
}

double SecondsOf(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto end = std::chrono::steady_clock::now();
    // -1 marks a failed command; callers test for below zero.
    return status == 0 ? std::chrono::duration<double>(end - start).count() : -1.0;
}

void BM_BabeltraceVsEvents(benchmark::State& state) {
    const int64_t records = state.range(0);
    const std::string& capture = CapturePath(records);
    const std::string trace = Scratch().File("trace-side-by-side");
    const std::string tool = Kvotool();
    // The first command makes the CTF export untimed; the second checks babeltrace2 can run.
    // Either failing skips the benchmark before the loop.
    if (SecondsOf("'" + tool + "' export '" + capture + "' --format ctf -o '" + trace + "'") < 0 ||
        SecondsOf("babeltrace2 --version > /dev/null") < 0) {
        state.SkipWithError("kvotool or babeltrace2 missing");
        return;
    }
    double babeltrace = 0.0;
    double events = 0.0;
    for (auto _ : state) {
        // Both outputs go to /dev/null so terminal writing is not timed.
        babeltrace = SecondsOf("babeltrace2 '" + trace + "' > /dev/null");
        events = SecondsOf("'" + tool + "' events '" + capture + "' > /dev/null");
    }
    state.counters["babeltrace2_s"] = babeltrace;
    state.counters["kvotool_events_s"] = events;
    // Above 1 means babeltrace2 took longer; 0 when the events run failed or took no time.
    state.counters["ratio"] = events > 0.0 ? babeltrace / events : 0.0;
}
BENCHMARK(BM_BabeltraceVsEvents)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kvo
