#pragma once
// SubstitutePlugIn: the debugger plug-in's duties on one loop. It serves the
// target over the command channel (restarting the server each time a viewer
// stops the link), keeps the "Tracelens Live" window and logs what it
// receives, makes runs that write new captures and post UWM_REFRESH, starts
// the viewer, and takes commands line by line from standard input.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kvotool/serve_capture_runs.h"
#include "tools/kvotool/serve_live_window.h"
#include "tools/kvotool/serve_log.h"
#include "tools/kvotool/serve_options.h"
#include "tools/kvotool/serve_target_port.h"
#include "tools/kvotool/serve_viewer_launcher.h"
#include "viewer/link/link_server.h"
#include "viewer/platform/notifier.h"

namespace kvo::tool {

class SubstitutePlugIn {
  public:
    // `target` is the image to serve; it and `log` must outlive the plug-in.
    SubstitutePlugIn(const ServeOptions& options, SimulatedTarget& target, ServeLog& log);
    ~SubstitutePlugIn();
    SubstitutePlugIn(const SubstitutePlugIn&) = delete;
    SubstitutePlugIn& operator=(const SubstitutePlugIn&) = delete;

    // Runs until the time is up, `stop` turns true, "quit" arrives or (with
    // --once) the viewer stops the link. The exit code.
    int Run(const std::atomic<bool>& stop);

    // One command line; false when it asks to quit.
    bool Command(const std::string& line);

  private:
    using Clock = std::chrono::steady_clock;

    bool MakeRun();
    void StartViewer(int kind);
    void ResetHandshake();
    void SendToViewer(uint32_t code);
    void Status();
    void ReadInput();
    // Restarts the server after a viewer stopped the link; false to end.
    bool KeepServing(int* status);

    ServeOptions options_;
    SimulatedTarget& target_;
    ServeLog& log_;
    ServedTargetPort port_;
    StderrNotifier notifier_;
    LinkServer server_;
    WindowBus bus_;
    LiveWindow live_;
    CaptureRunner runner_;
    ViewerLauncher launcher_;
    std::string lastCapture_;
    uint32_t autoRunsLeft_ = 0;
    Clock::time_point nextAutoRun_;
    bool inputOpen_ = true;
    std::string pendingInput_;
    bool discardingLine_ = false;
    bool quit_ = false;
};

}  // namespace kvo::tool
