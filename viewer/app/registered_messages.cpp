/*
 * Registers the names of the messages exchanged with the debugger plug-in and posts to its live
 * window through the window bus.
 */
#include "viewer/app/registered_messages.h"

#include "viewer/platform/message_registry.h"
#include "viewer/platform/window_bus.h"

namespace kvo {

// Each field holds whatever number the registry returns for its name; PostToLiveWindow refuses a
// 0.
AppMessages RegisterAppMessages() {
    AppMessages m;
    m.startingUp = RegisterWindowMessage(kUwmStartingUp);
    m.shuttingDown = RegisterWindowMessage(kUwmShuttingDown);
    m.refresh = RegisterWindowMessage(kUwmRefresh);
    m.shutdown = RegisterWindowMessage(kUwmShutdown);
    m.optionChanged = RegisterWindowMessage(kUwmRudOptionChg);
    return m;
}

// A 0 message returns false without touching the bus; otherwise the result is the bus's own
// answer.
bool PostToLiveWindow(const WindowBus& bus, uint32_t message, uint64_t wParam) {
    if (message == 0)
        return false;
    return bus.PostToTitle(kLiveWindowTitlePart, BusMessage{message, wParam, kLiveWindowLParam});
}

}  // namespace kvo
