/*
 * Runs a server-role CommandChannel on a thread of its own through RunLinkThread. Start makes a
 * fresh channel and blocks until the thread reports whether the channel's objects were made. The
 * thread's two callbacks set madeOk_/made_ and running_/ended_, which Stop, WaitUntilEnded and
 * SendCommand then read.
 */
#include "viewer/link/link_server.h"

#include "viewer/link/link_thread.h"

namespace kvo {

namespace {

constexpr uint32_t kStartTimeoutMs = 5000;

}  // namespace

LinkServer::LinkServer(TargetPort& target, ChannelOptions options) : options_(std::move(options)) {
    options_.role = LinkRole::kServer;
    options_.target = &target;
}

LinkServer::~LinkServer() {
    Stop();
}

bool LinkServer::Start() {
    // A thread whose loop has already ended (running_ false) is joined so that a new one can
    // start; a thread whose loop is still running makes Start fail.
    if (thread_.joinable()) {
        if (running_.load())
            return false;
        thread_.join();
    }
    channel_ = std::make_shared<CommandChannel>(options_);
    made_.Reset();
    ended_.Reset();
    running_.store(true);
    madeOk_.store(false);
    // The thread holds its own copy of the pointer, so its channel stays alive even after a later
    // Start replaces channel_.
    std::shared_ptr<CommandChannel> channel = channel_;
    thread_ = std::thread([this, channel] {
        RunLinkThread(
            channel,
            [this](bool ok) {
                madeOk_.store(ok);
                made_.Signal();
            },
            [this] {
                running_.store(false);
                ended_.Signal();
            });
    });
    // Both a 5000 ms time-out and a failed Initialise end in Stop, so a false Start leaves no
    // thread behind.
    if (!made_.WaitFor(kStartTimeoutMs) || !madeOk_.load()) {
        Stop();
        return false;
    }
    return true;
}

void LinkServer::Stop() {
    if (channel_)
        channel_->RequestStop();
    if (thread_.joinable())
        thread_.join();
    running_.store(false);
}

bool LinkServer::WaitUntilEnded(uint32_t timeoutMs) {
    if (!running_.load())
        return true;
    ended_.WaitFor(timeoutMs);
    return !running_.load();
}

bool LinkServer::SendCommand(uint32_t code, uint32_t timeoutMs) {
    return running_.load() && channel_ && channel_->SendCommand(code, timeoutMs);
}

}  // namespace kvo
