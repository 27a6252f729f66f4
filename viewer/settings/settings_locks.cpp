/*
 * Supplies the two in-process mutexes as function-local statics, created on first use, and a
 * cross-process lock that opens or creates "<path>.lock" and waits in flock for an exclusive lock.
 * The lock stays held as long as its descriptor is open.
 */
#include "viewer/settings/settings_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "viewer/platform/str_format.h"

namespace kvo {

std::mutex& SettingsFileLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& PlacementLock() {
    static std::mutex lock;
    return lock;
}

SettingsProcessLock::SettingsProcessLock(const std::string& path) {
    const std::string lockPath = path + ".lock";
    // O_NOFOLLOW makes opening fail when the lock path is a symbolic link.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = StrFormat("%s: %s", lockPath.c_str(), std::strerror(errno));
        return;
    }
    int result;
    // The wait is restarted when a signal interrupts it.
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error_ = StrFormat("%s: %s", lockPath.c_str(), std::strerror(errno));
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SettingsProcessLock::~SettingsProcessLock() {
    if (fd_ >= 0)
        ::close(fd_);  // drops the flock
}

}  // namespace kvo
