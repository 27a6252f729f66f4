#pragma once
// The command channel between the viewer (client) and the debugger plug-in
// (server): two shared command blocks, four auto-reset events and one
// system-wide lock. The same object serves both roles. Requests run on the
// calling thread; the link thread runs MainLoop to answer the peer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "viewer/kernel/target_port.h"
#include "viewer/link/command_block.h"
#include "viewer/link/named_event.h"
#include "viewer/link/object_names.h"
#include "viewer/link/shared_memory.h"
#include "viewer/platform/notifier.h"

namespace kvo {

enum class LinkRole { kClient, kServer };

struct ChannelOptions {
    std::string suffix = kViewerSuffix;
    LinkRole role = LinkRole::kClient;
    uint16_t defaultSpace = 0;
    uint16_t alternateSpace = 1;
    std::string mutexName = kChannelMutexName;
    // Receives the channel's messages; may be called from the link thread.
    // Null: standard error.
    Notifier* notifier = nullptr;
    // Server role: the target that commands 1 to 3 reach.
    TargetPort* target = nullptr;
    // Pause before the loop returns on a stop, so the peer's last request
    // can complete.
    uint32_t stopPauseMs = 200;
};

// Time-outs the kernel model uses.
inline constexpr uint32_t kReadTimeoutMs = 1000;
inline constexpr uint32_t kSymbolTimeoutMs = 200;
inline constexpr uint32_t kWriteTimeoutMs = 200;
inline constexpr uint32_t kPingTimeoutMs = 300;

class CommandChannel {
  public:
    explicit CommandChannel(ChannelOptions options);
    ~CommandChannel();  // closes the events, unmaps and closes both blocks
    CommandChannel(const CommandChannel&) = delete;
    CommandChannel& operator=(const CommandChannel&) = delete;

    // Opens or creates the four events and both blocks under the names of
    // the role, then clears the events while holding the lock. False when
    // an object could not be made (messages for the blocks).
    bool Initialise();
    // Answers the peer until the stop flag is set.
    void MainLoop();
    // Sets the stop flag and wakes the loop.
    void RequestStop();
    bool StopRequested() const { return stop_.load(); }
    bool IsReady() const { return ready_.load(std::memory_order_acquire); }

    LinkRole Role() const { return options_.role; }
    const ChannelOptions& Options() const { return options_; }

    // Client requests; each returns false at once in the server role.
    // Reads `size` bytes (at most 10000) at `address` into `destination`.
    bool RequestData(uint8_t* destination,
                     bool alternateSpace,
                     uint32_t address,
                     uint32_t size,
                     uint32_t timeoutMs);
    // Looks up `name`; `address` receives the answer's symbol address
    // unless the request timed out.
    bool RequestSymbol(const std::string& name, uint32_t* address, uint32_t timeoutMs);
    // Writes `size` bytes (at most 4) from `source` at `address`.
    bool WriteData(const uint8_t* source, uint32_t address, uint32_t size, uint32_t timeoutMs);
    // Any command without arguments (notices, stop, ping); both roles.
    bool SendCommand(uint32_t code, uint32_t timeoutMs);

  private:
    using AnswerReader = std::function<void(const CommandHeader&, const uint8_t* payload)>;

    // One request: lock, fill the send block, signal, wait for the
    // acknowledgement, read the answer while still holding the lock.
    bool Exchange(const CommandHeader& request,
                  std::span<const uint8_t> payload,
                  uint32_t timeoutMs,
                  const AnswerReader& readAnswer);

    void HandleCommand();
    void DeliverRequestedData(const CommandHeader& request);
    void DeliverWriteData(const CommandHeader& request);
    void DeliverRequestedSymbol(const CommandHeader& request);
    // The receive block still holds `request` (its requester has not given
    // up and sent another one meanwhile).
    bool StillCurrent(const CommandHeader& request) const;
    // Writes the answer and acknowledges, unless the block no longer holds
    // `request` (the requester gave up and sent another one meanwhile).
    void Answer(const CommandHeader& request,
                uint32_t status,
                const std::function<void(uint8_t* block)>& fill);
    void Acknowledge(uint32_t status);
    void Show(const std::string& text) const;

    ChannelOptions options_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    NamedEvent requestOut_;
    NamedEvent requestIn_;
    NamedEvent ackOut_;
    NamedEvent ackIn_;
    CSharedMemory send_;
    CSharedMemory receive_;
};

}  // namespace kvo
