#pragma once
// One named shared memory block of the channel, with the channel's mutex.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "viewer/link/channel_lock.h"

namespace kvo {

class CSharedMemory {
  public:
    CSharedMemory() = default;
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;

    // Opens or creates the block `name` (a new GUID text when empty) of
    // `size` bytes, mode 0600, and maps it. An existing block that is not
    // ours is refused; one that is too small (left half-made) is grown.
    // `mutex` is the channel's lock, shared by both blocks; it is taken and
    // released once to prove it works. False with `error` set on failure.
    bool Create(const std::string& name,
                std::size_t size,
                std::shared_ptr<ChannelLock> mutex,
                std::string* error);
    void Close();

    const std::string& Name() const { return name_; }
    std::size_t Size() const { return size_; }
    uint8_t* View() const { return view_; }
    // False when the block already existed.
    bool Created() const { return created_; }
    ChannelLock* Mutex() const { return mutex_.get(); }

  private:
    std::string name_;
    std::size_t size_ = 0;
    int handle_ = -1;
    uint8_t* view_ = nullptr;
    std::shared_ptr<ChannelLock> mutex_;
    bool created_ = false;
};

}  // namespace kvo
