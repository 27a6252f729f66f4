#pragma once
// The process's one live link: the link thread that owns the channel, and the
// operations the rest of the viewer uses to start, stop and reach it.

#include <cstdint>
#include <memory>
#include <string>

#include "viewer/link/command_channel.h"

namespace kvo {

// Starts the link thread with a channel of these options unless a channel
// exists, then waits up to 1000 ms for the thread to signal that the
// channel's objects are made (a time-out only counts a failure).
void StartLink(const ChannelOptions& options);
// The viewer's form: suffix, role and the two memory spaces; messages go to
// the notifier set with SetLinkNotifier.
void StartLink(const std::string& suffix,
               LinkRole role,
               uint16_t defaultSpace,
               uint16_t alternateSpace);
// Stops the link thread: a client first tells the server (command 7); then
// the loop is stopped and the thread awaited up to 1000 ms.
void StopLink();

// The current channel, or null while none exists. Holding the returned
// pointer keeps the channel alive through a concurrent StopLink.
std::shared_ptr<CommandChannel> CurrentChannel();
// A channel exists and the peer answers a ping within 300 ms.
bool IsProcessCommWorking();
// Link-thread waits that timed out, since program start.
uint32_t LinkFailureCount();
// Where StartLink(suffix, ...) sends its messages (null: standard error).
// The notifier must outlive the link and accept calls from the link thread.
void SetLinkNotifier(Notifier* notifier);

// The body of a link thread: make the channel's objects, signal, answer the
// peer until stopped, drop the objects. `onObjectsMade` and `onEnd` are
// called on the thread.
void RunLinkThread(const std::shared_ptr<CommandChannel>& channel,
                   const std::function<void(bool ok)>& onObjectsMade,
                   const std::function<void()>& onEnd);

}  // namespace kvo
