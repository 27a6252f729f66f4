#pragma once
// An unnamed auto-reset event inside one process (the link-thread signal).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kvo {

class AutoResetEvent {
  public:
    void Signal() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            signalled_ = true;
        }
        cv_.notify_one();
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = false;
    }
    // True when signalled within `timeoutMs`; the event is then reset.
    bool WaitFor(uint32_t timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return signalled_; }))
            return false;
        signalled_ = false;
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace kvo
