#pragma once
// The plug-in's side of the channel: a server-role channel on a thread of its
// own, answering reads, writes and symbol look-ups from any TargetPort, plus
// pings and the viewer's stop notice.

#include <atomic>
#include <memory>
#include <thread>

#include "viewer/kernel/target_port.h"
#include "viewer/link/auto_reset_event.h"
#include "viewer/link/command_channel.h"

namespace kvo {

class LinkServer {
  public:
    // `target` must outlive the server. The role in `options` is ignored.
    LinkServer(TargetPort& target, ChannelOptions options);
    ~LinkServer();
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // Starts serving; false when the channel's objects could not be made
    // (the server is then stopped again) or it is already running.
    bool Start();
    // Ends the loop (if still running) and joins the thread.
    void Stop();
    // Waits up to `timeoutMs` for the loop to end by itself (the viewer's
    // stop notice); true once it has ended.
    bool WaitUntilEnded(uint32_t timeoutMs);
    bool Running() const { return running_.load(); }

    // Sends a notice (4 or 5), the client stop (6) or a ping (8) to the viewer.
    bool SendCommand(uint32_t code, uint32_t timeoutMs);

  private:
    ChannelOptions options_;
    std::shared_ptr<CommandChannel> channel_;
    std::thread thread_;
    AutoResetEvent made_;
    AutoResetEvent ended_;
    std::atomic<bool> running_{false};
    std::atomic<bool> madeOk_{false};
};

}  // namespace kvo
