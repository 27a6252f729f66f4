#pragma once
// The channel's system-wide mutex: an exclusive flock on a per-user lock file
// plus an in-process mutex (flock does not exclude threads sharing one open
// file). The kernel drops the flock when its holder dies, so a crashed peer
// never blocks the other side. Waiters sleep in the kernel's lock wait and
// queue at a second lock file beside it (the turnstile), so that a peer
// sending requests back to back cannot keep the lock from them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kvo {

class ChannelLock {
  public:
    ~ChannelLock();
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;

    // Opens (creating, mode 0600) the lock file of `mutexName` and its
    // turnstile. A file that is not a regular file owned by us is refused.
    // Null with `error` set on failure.
    static std::unique_ptr<ChannelLock> Open(const std::string& mutexName, std::string* error);

    // Takes the lock, waiting at most `waitMs`. False when it stayed taken.
    bool Lock(uint32_t waitMs);
    void Unlock();

    const std::string& Path() const { return path_; }

  private:
    ChannelLock(int fd, int turnstile, std::string path)
        : fd_(fd), turnstile_(turnstile), path_(std::move(path)) {}

    int fd_ = -1;
    int turnstile_ = -1;  // queue of the processes waiting for the lock
    std::string path_;
    std::timed_mutex threads_;
};

// Holds a ChannelLock for a scope once Lock succeeded.
class ChannelLockGuard {
  public:
    ChannelLockGuard(ChannelLock& lock, uint32_t waitMs) : lock_(lock), held_(lock.Lock(waitMs)) {}
    ~ChannelLockGuard() {
        if (held_)
            lock_.Unlock();
    }
    ChannelLockGuard(const ChannelLockGuard&) = delete;
    ChannelLockGuard& operator=(const ChannelLockGuard&) = delete;
    bool Held() const { return held_; }

  private:
    ChannelLock& lock_;
    bool held_;
};

}  // namespace kvo
