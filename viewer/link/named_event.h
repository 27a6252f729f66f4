#pragma once
// A named auto-reset event between processes, on a POSIX named semaphore.
// Signalling a signalled event leaves it signalled once (the count stays at
// most 1); a successful wait resets it.

#include <semaphore.h>

#include <cstdint>
#include <string>

namespace kvo {

class NamedEvent {
  public:
    NamedEvent() = default;
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Opens or creates the event `objectName` ("/name.uid"), mode 0600,
    // initially not signalled when created. An existing object that is not
    // ours is refused. False with `error` set on failure.
    bool Open(const std::string& objectName, std::string* error);
    void Close();
    bool IsOpen() const { return sem_ != nullptr; }
    // True when Open made a new object.
    bool Created() const { return created_; }

    void Signal();
    void Reset();
    // Waits up to `timeoutMs`; true when the event was signalled (and is now reset).
    bool WaitFor(uint32_t timeoutMs);
    // Waits without a time limit; false only on an unexpected error.
    bool Wait();

  private:
    sem_t* sem_ = nullptr;
    bool created_ = false;
};

}  // namespace kvo
