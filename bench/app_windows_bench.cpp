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
#include <string>
#include <string_view>
#include <vector>

#include "bench/scratch_captures.h"
#include "viewer/app/chronoscope_command_line.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/command_line_start.h"
#include "viewer/app/window_kinds.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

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
    bench::ChildRun run;
    const auto open = [kind](const std::string& file, double& seconds) {
        return OpenAndPaint(file, kind, seconds);
    };
    if (bench::MeasureInChild(state, Folder(), records, open, run))
        state.counters["first_paint_s"] = run.reported;
}

int RegisterAll() {
    const std::pair<const char*, int> windows[] = {{"timelines", kKindTimelines},
                                                   {"event_buffer", kKindEventBuffer}};
    for (const uint64_t records : bench::BigCaptureSizes()) {
        for (const auto& [windowName, kind] : windows) {
            bench::RegisterOnce(
                std::string("BM_Window/") + windowName + "/" + std::to_string(records / 1000000) +
                    "M",
                [records, kind](benchmark::State& state) { RunWindow(state, records, kind); });
        }
    }
    return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
}  // namespace kvo
