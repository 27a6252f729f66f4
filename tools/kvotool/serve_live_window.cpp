/*
 * Gives the serve command a findable window on the window bus, logs what the viewer's windows send
 * it, and posts messages out to those windows. The constructor registers the process's message
 * numbers, and Open then opens the bus and registers the window. After that, ReadAndLog drains and
 * logs whatever is pending each time the caller sees the descriptor from Fd become readable.
 * PostToViewer uses the same bus but not the window: it looks up windows by the titles from
 * ViewerWindowTitles and posts one message to each.
 */
#include "tools/kvotool/serve_live_window.h"

#include <set>

#include "viewer/app/registered_messages.h"
#include "viewer/platform/message_registry.h"
#include "viewer/platform/str_format.h"

namespace kvo::tool {

// The list is built once, on first call, and lives for the rest of the program, so callers may
// keep the reference.
const std::vector<std::string>& ViewerWindowTitles() {
    static const std::vector<std::string> titles = {
        "Tracelens Graphical Analysis Tool", "Tracelens Event Buffer", "Tracelens Resource Usage",
        "Memory Map Overview"};
    return titles;
}

LiveWindow::LiveWindow(const WindowBus& bus, ServeLog& log) : bus_(bus), log_(log) {
    // Names must be known before the first read: unknown ones are dropped.
    messages_.startingUp = RegisterWindowMessage(kUwmStartingUp);
    messages_.shuttingDown = RegisterWindowMessage(kUwmShuttingDown);
    messages_.refresh = RegisterWindowMessage(kUwmRefresh);
    messages_.shutdown = RegisterWindowMessage(kUwmShutdown);
    messages_.optionChanged = RegisterWindowMessage(kUwmRudOptionChg);
}

bool LiveWindow::Open() {
    std::string error;
    if (!bus_.Open(&error)) {
        log_.Line("live: " + error + "; no live window");
        return false;
    }
    // A null window_ means "not open". Fd, ReadAndLog and Status all check for it, so a failed
    // Open leaves the rest of the plug-in working.
    window_ = bus_.RegisterWindow(kLiveWindowTitle);
    if (!window_) {
        log_.Line("live: could not register the live window");
        return false;
    }
    log_.Line(StrFormat("live: window \"%s\" is %s", kLiveWindowTitle, window_->Name().c_str()));
    return true;
}

int LiveWindow::Fd() const {
    // Returning -1 lets the poll loop leave this window out of its descriptor set.
    return window_ ? window_->Fd() : -1;
}

std::string LiveWindow::ShortName(uint32_t message) const {
    const std::optional<std::string> name = ProcessMessageRegistry().NameOf(message);
    if (!name)
        return StrFormat("#%u", message);
    // Cuts the registered name at the first "-{", so "ABC-{x}" becomes "ABC". When there is no
    // "-{", find returns npos and substr keeps the whole name.
    return name->substr(0, name->find("-{"));
}

void LiveWindow::ReadAndLog() {
    if (!window_)
        return;
    for (const BusMessage& m : window_->ReadPending()) {
        std::string line =
            StrFormat("live: %s wParam=%llu lParam=%lld", ShortName(m.message).c_str(),
                      static_cast<unsigned long long>(m.wParam), static_cast<long long>(m.lParam));
        // Only the option-changed message gets its wParam repeated in hex as an event mask.
        if (m.message == messages_.optionChanged)
            line += StrFormat(" (event mask 0x%llX)", static_cast<unsigned long long>(m.wParam));
        log_.Line(line);
    }
    // The count is compared with the last value reported, so each batch of dropped datagrams is
    // logged once, as an increase. For example, with 3 already reported and a count of 5, it logs
    // 2 and stores 5.
    if (window_->DroppedCount() != droppedLogged_) {
        log_.Line(StrFormat("live: %zu malformed or foreign datagram(s) dropped",
                            window_->DroppedCount() - droppedLogged_));
        droppedLogged_ = window_->DroppedCount();
    }
}

int LiveWindow::PostToViewer(uint32_t message, uint64_t wParam) {
    // A message number of 0 is never posted, and nothing is posted when the bus will not open;
    // both cases report 0 windows reached.
    if (message == 0 || !bus_.Open())
        return 0;
    // A window that matches more than one title is counted and posted to once. A window whose post
    // did not return kSent stays out of the set, so a later title that matches it tries it again.
    std::set<std::string> reached;
    for (const std::string& title : ViewerWindowTitles()) {
        for (const std::string& window : bus_.FindWindows(title)) {
            if (reached.count(window) == 0 &&
                bus_.Post(window, BusMessage{message, wParam, 0}) == PostResult::kSent)
                reached.insert(window);
        }
    }
    return static_cast<int>(reached.size());
}

}  // namespace kvo::tool
