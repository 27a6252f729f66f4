// The real program's windows on big simulated captures: `chronoscope FILE -1`
// (timelines) and `chronoscope FILE -2` (event buffer) started through the
// application, offscreen, each in a child process, until the window has been
// painted once. Counters: first_paint_s (from the application's creation to
// the end of the first paint of the whole window, measured in the child),
// peak_MB and peak_per_file (peak resident memory of the child), cpu_s and
// file_MB. 1 and 10 million records; 100 million with
// KVO_BENCH_HUNDRED_MILLION=1 (about 1.9 GB of capture in the temporary
// folder, removed at the end).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/child_run.h"
#include "bench/scratch_captures.h"
#include "viewer/app/chronoscope_command_line.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/command_line_start.h"
#include "viewer/app/window_kinds.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

bench::ScratchCaptures& Folder() {
    static bench::ScratchCaptures folder("kvo-windows");
    return folder;
}

// In the child: starts the program for `file` in the window mode `kind` and
// paints the window once; `seconds` gets the time that took.
bool OpenAndPaint(const std::string& file, int kind, double& seconds) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TRACELENS_HOME", Folder().path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", Folder().path().c_str(), 1);
    int argc = 1;
    char name[] = "chronoscope";
    char* argv[] = {name, nullptr};
    QApplication qapp(argc, argv);
    const auto start = std::chrono::steady_clock::now();
    RecordingNotifier notifier;
    AppServices services;
    services.notifier = &notifier;
    services.startLink = false;
    ChronoscopeApp app(services);
    const ChronoscopeCommandLine commandLine =
        ParseChronoscopeCommandLine({"chronoscope", file, "-" + std::to_string(kind)});
    if (!StartFromCommandLine(app, commandLine))
        return false;
    QWidget* window = app.Window(kind);
    for (int i = 0; i < 100 && (window == nullptr || !window->isVisible()); ++i) {
        QApplication::processEvents();
        window = app.Window(kind);
    }
    if (window == nullptr || !window->isVisible())
        return false;
    const QPixmap painted = window->grab();  // every child paints once
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return !painted.isNull() && notifier.messages.empty();
}

void RunWindow(benchmark::State& state, uint64_t records, int kind) {
    const std::string file = Folder().Capture(records);
    if (file.empty()) {
        state.SkipWithError("the capture could not be written");
        return;
    }
    std::error_code ec;
    const double fileMb = static_cast<double>(fs::file_size(file, ec)) / (1024.0 * 1024.0);
    bench::ChildRun run;
    for (auto _ : state) {
        run = bench::RunInChild([&](double& seconds) { return OpenAndPaint(file, kind, seconds); });
        state.SetIterationTime(run.seconds);
    }
    if (!run.ok) {
        state.SkipWithError("the window did not open cleanly");
        return;
    }
    state.counters["file_MB"] = fileMb;
    state.counters["first_paint_s"] = run.reported;
    state.counters["peak_MB"] = run.peakMb;
    state.counters["peak_per_file"] = fileMb > 0 ? run.peakMb / fileMb : 0.0;
    state.counters["cpu_s"] = run.cpuSeconds;
}

int RegisterAll() {
    std::vector<uint64_t> sizes = {1000000, 10000000};
    const char* hundred = std::getenv("KVO_BENCH_HUNDRED_MILLION");
    if (hundred != nullptr && std::string_view(hundred) == "1")
        sizes.push_back(100000000);
    const std::pair<const char*, int> windows[] = {{"timelines", kKindTimelines},
                                                   {"event_buffer", kKindEventBuffer}};
    for (const uint64_t records : sizes) {
        for (const auto& [windowName, kind] : windows) {
            const std::string name = std::string("BM_Window/") + windowName + "/" +
                                     std::to_string(records / 1000000) + "M";
            benchmark::RegisterBenchmark(
                name.c_str(),
                [records, kind](benchmark::State& state) { RunWindow(state, records, kind); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
}  // namespace kvo
