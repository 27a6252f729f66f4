#pragma once
// Helpers for the link tests: private object names per test, a thread-safe
// message recorder, and a server running in a child process over a simulated
// target, steered through a pipe.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/kernel/simulated_target.h"
#include "viewer/link/command_channel.h"
#include "viewer/platform/notifier.h"

namespace kvo::test {

// Messages may arrive from the link thread.
class LockedNotifier : public Notifier {
  public:
    void Show(const std::string& text) override;
    std::vector<std::string> Messages() const;
    bool Contains(const std::string& text) const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Unique suffix and mutex name for this process and call; removes the
// objects when destroyed.
class PrivateNames {
  public:
    PrivateNames();
    ~PrivateNames();
    PrivateNames(const PrivateNames&) = delete;
    PrivateNames& operator=(const PrivateNames&) = delete;

    const std::string& Suffix() const { return suffix_; }
    const std::string& MutexName() const { return mutex_; }
    ChannelOptions Options(LinkRole role, Notifier* notifier) const;

  private:
    std::string suffix_;
    std::string mutex_;
};

// The served image: 16 KiB at kMemoryBase holding PatternByte(address);
// alternate-space reads see the address plus kAlternateOffset.
inline constexpr uint32_t kMemoryBase = 0x20000000;
inline constexpr uint32_t kMemorySize = 0x8000;
inline constexpr uint32_t kAlternateOffset = 0x1000;
// Reads touching this address make the server hang for kHangMs.
inline constexpr uint32_t kHangAddress = 0x30000000;
uint8_t PatternByte(uint32_t address);
void FillTarget(SimulatedTarget& target);

struct ServerPlan {
    uint32_t hangMs = 30000;
    std::function<void(SimulatedTarget&)> setup = FillTarget;
};

// A LinkServer in a forked child.
class ServerProcess {
  public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Forks and waits (bounded) until the child's channel is up.
    bool Start(const ChannelOptions& options, const ServerPlan& plan = {});
    // Asks the child to send `code` to the client; the child's result.
    bool Send(uint32_t code, uint32_t timeoutMs);
    // Sends a signal to the child.
    void Signal(int sig);
    // Stops the child and waits (bounded) until it is stopped; resumes it.
    bool Freeze();
    void Thaw();
    // Waits up to `timeoutMs` for the child to exit; true with its status.
    bool WaitExit(uint32_t timeoutMs, int* status);
    void Kill();
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// Polls `condition` every 10 ms for at most `timeoutMs`.
bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs);

}  // namespace kvo::test
