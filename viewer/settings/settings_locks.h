#pragma once
// The two process-wide locks of the settings file. Order: the placement lock
// is always taken before the file lock, never the other way round.

#include <mutex>
#include <string>

namespace kvo {

// Held for every read and write of the settings file (taken inside
// ReadSection and WriteSection).
std::mutex& SettingsFileLock();

// Held around every use of the shared placement text.
std::mutex& PlacementLock();

// The lock between processes (the plug-in writes the same file): an exclusive
// flock on a lock file beside the settings file, held while the object
// lives. Taken inside the file lock; the kernel drops it when its holder
// dies, so a crashed writer never blocks the others.
class SettingsProcessLock {
  public:
    // Waits for the lock of the settings file `path`. Held() is false, with
    // Error() saying why, when the lock file cannot be opened or locked.
    explicit SettingsProcessLock(const std::string& path);
    ~SettingsProcessLock();
    SettingsProcessLock(const SettingsProcessLock&) = delete;
    SettingsProcessLock& operator=(const SettingsProcessLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace kvo
