/*
 * Keeps the process's one link in a function-local static LinkState. The state holds the channel
 * in an atomic shared_ptr, the thread that runs it, and one AutoResetEvent that the thread signals
 * once when the objects are made and again when its loop ends. Start and Stop serialise on
 * lifecycle_, and each counts a wait that times out in failures_.
 */
#include "viewer/link/link_thread.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "viewer/link/auto_reset_event.h"

namespace kvo {

namespace {

constexpr uint32_t kThreadSignalTimeoutMs = 1000;
constexpr uint32_t kStopNoticePauseMs = 250;

// Process-wide by design: one link per process.
class LinkState {
  public:
    ~LinkState() {
        // Never leave a joinable thread to the runtime at exit.
        std::shared_ptr<CommandChannel> channel = channel_.load();
        if (channel) {
            channel->RequestStop();
            signal_.WaitFor(kThreadSignalTimeoutMs);
        }
        std::lock_guard<std::mutex> lock(lifecycle_);
        Retire();
    }

    void Start(const ChannelOptions& options) {
        std::lock_guard<std::mutex> lock(lifecycle_);
        // A second Start while a channel exists is ignored; only the thread's end callback clears
        // channel_.
        if (channel_.load())
            return;
        // Assigning to a still-joinable std::thread would terminate the program, so any previous
        // thread is dealt with first.
        Retire();
        auto channel = std::make_shared<CommandChannel>(options);
        channel_.store(channel);
        signal_.Reset();
        thread_ = std::thread([this, channel] {
            RunLinkThread(
                channel, [this](bool) { signal_.Signal(); },
                [this, channel] {
                    std::shared_ptr<CommandChannel> expected = channel;
                    // Clears channel_ only while it still holds this thread's own channel; the
                    // captured pointer keeps that channel alive for the comparison.
                    channel_.compare_exchange_strong(expected, nullptr);
                    signal_.Signal();
                });
        });
        // A failed Initialise still signals, so a failure is counted only when the thread does not
        // reach that point within 1000 ms.
        if (!signal_.WaitFor(kThreadSignalTimeoutMs))
            ++failures_;
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(lifecycle_);
        std::shared_ptr<CommandChannel> channel = channel_.load();
        if (channel) {
            // Only a client tells its peer to stop. It then pauses 250 ms before ending its own
            // loop.
            if (channel->Role() == LinkRole::kClient) {
                channel->SendCommand(kCommandStopServer, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(kStopNoticePauseMs));
            }
            // A signal left over from a timed-out Start would otherwise be taken for the loop's
            // end.
            signal_.Reset();
            channel->RequestStop();
            if (!signal_.WaitFor(kThreadSignalTimeoutMs))
                ++failures_;
        }
        Retire();
    }

    std::shared_ptr<CommandChannel> Current() const { return channel_.load(); }
    uint32_t Failures() const { return failures_.load(); }
    void SetNotifier(Notifier* notifier) { notifier_.store(notifier); }
    Notifier* GetNotifier() const { return notifier_.load(); }

  private:
    // Joins a finished thread; one still running (its stop timed out) is
    // let go, holding its own reference to its channel.
    void Retire() {
        if (!thread_.joinable())
            return;
        // The end callback clears channel_ before its last signal, so a null channel_ means the
        // thread is finishing and join returns promptly.
        if (channel_.load())
            thread_.detach();
        else
            thread_.join();
    }

    std::mutex lifecycle_;
    // Atomic so that Current and the end callback can use it without lifecycle_; the callback
    // taking that lock would block while Stop holds it and waits.
    std::atomic<std::shared_ptr<CommandChannel>> channel_;
    std::thread thread_;
    AutoResetEvent signal_;
    std::atomic<uint32_t> failures_{0};
    std::atomic<Notifier*> notifier_{nullptr};
};

LinkState& State() {
    static LinkState state;
    return state;
}

}  // namespace

void RunLinkThread(const std::shared_ptr<CommandChannel>& channel,
                   const std::function<void(bool ok)>& onObjectsMade,
                   const std::function<void()>& onEnd) {
    const bool ok = channel->Initialise();
    if (onObjectsMade)
        onObjectsMade(ok);
    channel->MainLoop();
    if (onEnd)
        onEnd();
}

void StartLink(const ChannelOptions& options) {
    State().Start(options);
}

void StartLink(const std::string& suffix,
               LinkRole role,
               uint16_t defaultSpace,
               uint16_t alternateSpace) {
    ChannelOptions options;
    options.suffix = suffix;
    options.role = role;
    options.defaultSpace = defaultSpace;
    options.alternateSpace = alternateSpace;
    // Read once here: a later SetLinkNotifier does not reach a channel that is already made.
    options.notifier = State().GetNotifier();
    State().Start(options);
}

void StopLink() {
    State().Stop();
}

std::shared_ptr<CommandChannel> CurrentChannel() {
    return State().Current();
}

bool IsProcessCommWorking() {
    const std::shared_ptr<CommandChannel> channel = CurrentChannel();
    return channel && channel->SendCommand(kCommandPing, kPingTimeoutMs);
}

uint32_t LinkFailureCount() {
    return State().Failures();
}

void SetLinkNotifier(Notifier* notifier) {
    State().SetNotifier(notifier);
}

}  // namespace kvo
