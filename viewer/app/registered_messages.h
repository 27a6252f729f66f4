#pragma once
// The registered window messages exchanged with the debugger plug-in, and
// posting to its live window.

#include <cstdint>
#include <string_view>

namespace kvo {

class WindowBus;

inline constexpr char kUwmStartingUp[] = "UWM_STARTINGUP-{4E7F6EC1-6ADC-11d3-BC36-006067709675}";
inline constexpr char kUwmShuttingDown[] =
    "UWM_SHUTTINGDOWN-{4E7F6EC1-6ADC-11d3-BC36-006067709675}";
inline constexpr char kUwmRefresh[] = "UWM_REFRESH-{4E7F6EC1-6ADC-11d3-BC36-006067709675}";
inline constexpr char kUwmShutdown[] = "UWM_SHUTDOWN-{4E7F6EC1-6ADC-11d3-BC36-006067709675}";
inline constexpr char kUwmRudOptionChg[] =
    "UWM_RUD_OPTION_CHG-{4E7F6EC1-6ADC-11d3-BC36-006067709675}";

// Title part of the plug-in's window.
inline constexpr char kLiveWindowTitlePart[] = "Tracelens Live";
// lParam of every announcement to the live window.
inline constexpr int64_t kLiveWindowLParam = 119;

// Plain window message asking an analysis window to rebuild its tables and
// repaint (the application range's base 0x400 plus 10).
inline constexpr uint32_t kUpdateTablesWindowMessage = 0x40A;

// The numbers of the five messages in this process.
struct AppMessages {
    uint32_t startingUp = 0;
    uint32_t shuttingDown = 0;
    uint32_t refresh = 0;
    uint32_t shutdown = 0;
    uint32_t optionChanged = 0;
};

// Registers the five names (before any window reads messages: unknown names
// are dropped) and returns their numbers.
AppMessages RegisterAppMessages();

// Posts the message with lParam 119 to the first window titled "Tracelens
// Live"; nothing happens when there is none. False when nothing was sent.
bool PostToLiveWindow(const WindowBus& bus, uint32_t message, uint64_t wParam);

}  // namespace kvo
