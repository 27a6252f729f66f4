#pragma once
// The plug-in's side of the window bus: the window titled "Tracelens Live"
// that the viewer's analysis windows announce themselves to, and posting the
// plug-in's messages (UWM_REFRESH, UWM_SHUTDOWN) to the viewer's windows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/kvotool/serve_log.h"
#include "viewer/platform/window_bus.h"

namespace kvo::tool {

// Title of the live window; the viewer finds it by "Tracelens Live".
inline constexpr char kLiveWindowTitle[] = "Tracelens Live (kvotool serve)";

// The title texts of the analysis windows the plug-in refreshes (kinds 1,
// 2, 4 and 5).
const std::vector<std::string>& ViewerWindowTitles();

// Message numbers of this process, registered before any window is read.
struct LiveMessages {
    uint32_t startingUp = 0;
    uint32_t shuttingDown = 0;
    uint32_t refresh = 0;
    uint32_t shutdown = 0;
    uint32_t optionChanged = 0;
};

class LiveWindow {
  public:
    // Registers the message names; `bus` and `log` must outlive the window.
    LiveWindow(const WindowBus& bus, ServeLog& log);

    // Makes the window findable; false (with a log line) when the bus cannot
    // be used. The rest of the plug-in works without it.
    bool Open();
    // The socket to watch, -1 when not open.
    int Fd() const;
    // Logs the messages waiting for the window.
    void ReadAndLog();

    // Posts the message with wParam and lParam 0 to every analysis window of
    // the viewer; the number of windows reached.
    int PostToViewer(uint32_t message, uint64_t wParam);

    const LiveMessages& Messages() const { return messages_; }
    // "UWM_STARTINGUP" for a registered message, "#1034" for a plain one.
    std::string ShortName(uint32_t message) const;

  private:
    const WindowBus& bus_;
    ServeLog& log_;
    LiveMessages messages_;
    std::unique_ptr<BusWindow> window_;
    std::size_t droppedLogged_ = 0;
};

}  // namespace kvo::tool
