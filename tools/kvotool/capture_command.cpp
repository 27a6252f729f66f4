// kvotool capture: a captured data file of a live target's current state,
// read through a GDB server or OpenOCD. Without -o it does what the debugger
// plug-in does after a run: a new file in the data path, named in the
// settings, UWM_REFRESH to the viewer's windows and, when asked, the viewer
// started. See docs/live.md.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tools/kvotool/bridge/elf_symbol_table.h"
#include "tools/kvotool/bridge/target_capture.h"
#include "tools/kvotool/bridge/target_endpoint.h"
#include "tools/kvotool/capture_options.h"
#include "tools/kvotool/commands.h"
#include "tools/kvotool/serve_capture_runs.h"
#include "tools/kvotool/serve_live_window.h"
#include "tools/kvotool/serve_log.h"
#include "tools/kvotool/serve_viewer_launcher.h"
#include "viewer/platform/str_format.h"

namespace kvo::tool {

namespace {

// A server that is just starting gets this long to accept us.
constexpr auto kConnectTime = std::chrono::seconds(5);
constexpr uint32_t kAttemptMs = 1000;

bool ConnectWithin(bridge::RemoteTargetPort& port) {
    const auto end = std::chrono::steady_clock::now() + kConnectTime;
    while (!port.Connect(kAttemptMs)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(bridge::ReconnectGate::kRetryMs));
    }
    return true;
}

// Writes the file under a temporary name and renames it, so that neither a
// failed write nor a viewer reading meanwhile sees half a capture. Empty
// text on success, else why not.
std::string WriteWhole(const CaptureBuilder& capture, const std::string& path) {
    const std::string part = path + ".part" + std::to_string(getpid());
    if (!capture.WriteTo(part) || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return "cannot write " + path;
    }
    return {};
}

// Writes the capture into the data path and tells the viewer, as the
// plug-in does; the exit code.
int Deliver(const CaptureOptions& options, const CaptureBuilder& capture, ServeLog& log) {
    CaptureRunSettings settings;
    settings.dataPath = options.dataPath;
    CaptureRunner runner(settings);
    const CaptureRunResult written =
        runner.Write([&capture](const std::string& path) { return WriteWhole(capture, path); });
    if (!written.ok) {
        std::fprintf(stderr, "kvotool capture: %s\n", written.error.c_str());
        return 1;
    }
    log.Line("capture: wrote " + written.path + ", named in the settings");
    const WindowBus bus;
    LiveWindow live(bus, log);
    const int reached = live.PostToViewer(live.Messages().refresh, 1);
    log.Line(StrFormat("refresh: UWM_REFRESH wParam=1 posted to %d window(s)", reached));
    if (options.startViewer != 0) {
        ViewerLauncher launcher(FindViewer(options.viewer), log);
        if (launcher.Start(options.startViewer, written.path) < 0)
            return 1;
        launcher.Detach();
    }
    return 0;
}

}  // namespace

int RunCapture(const Args& args) {
    CaptureOptions options;
    const std::string problem = ParseCaptureOptions(args, options);
    if (options.help) {
        std::fputs(CaptureUsage().c_str(), stdout);
        return 0;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "kvotool capture: %s\n", problem.c_str());
        std::fputs(CaptureUsage().c_str(), stderr);
        return 2;
    }
    bridge::ElfSymbolTable symbols;
    if (const std::string failed = symbols.Load(options.endpoint.elf); !failed.empty()) {
        std::fprintf(stderr, "kvotool capture: %s\n", failed.c_str());
        return 1;
    }
    // A peer that goes away mid-write must not end us without a word.
    signal(SIGPIPE, SIG_IGN);
    ServeLog log;
    const std::unique_ptr<bridge::RemoteTargetPort> port = bridge::MakeTargetPort(
        options.endpoint, symbols, [&log](const std::string& line) { log.Line(line); });
    if (!ConnectWithin(*port)) {
        std::fprintf(stderr, "kvotool capture: the server cannot be reached\n");
        return 1;
    }
    StderrNotifier notifier;
    bridge::TargetCapture capture(*port, notifier, options.symbols);
    const auto start = std::chrono::steady_clock::now();
    const bridge::TargetCaptureResult taken = capture.Take();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    if (!taken.ok) {
        std::fprintf(stderr, "kvotool capture: %s\n", taken.error.c_str());
        return 1;
    }
    log.Line(StrFormat("capture: kernel 0x%X, %u records, %llu trace bytes, read in %lld ms",
                       taken.capture.kernelVersion, taken.capture.recordCount,
                       static_cast<unsigned long long>(taken.bytesRead),
                       static_cast<long long>(ms)));
    if (options.output.empty())
        return Deliver(options, taken.capture, log);
    if (const std::string failed = WriteWhole(taken.capture, options.output); !failed.empty()) {
        std::fprintf(stderr, "kvotool capture: %s\n", failed.c_str());
        return 1;
    }
    log.Line("capture: wrote " + options.output);
    return 0;
}

}  // namespace kvo::tool
