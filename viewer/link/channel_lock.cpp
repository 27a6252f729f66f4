#include "viewer/link/channel_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "viewer/link/object_names.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

using Clock = std::chrono::steady_clock;

// Polling steps while another process holds the file lock: short at first so
// a brief request of the peer costs little, longer while it lasts.
constexpr auto kFirstPoll = std::chrono::microseconds(50);
constexpr auto kLongestPoll = std::chrono::milliseconds(2);

}  // namespace

ChannelLock::~ChannelLock() {
    if (fd_ >= 0)
        close(fd_);
}

std::unique_ptr<ChannelLock> ChannelLock::Open(const std::string& mutexName, std::string* error) {
    const std::string path = ChannelLockPath(mutexName);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = StrFormat("%s: %s", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        if (error)
            *error = StrFormat("%s: not a lock file of this user", path.c_str());
        return nullptr;
    }
    if ((st.st_mode & 077) != 0)
        fchmod(fd, 0600);
    return std::unique_ptr<ChannelLock>(new ChannelLock(fd, path));
}

bool ChannelLock::Lock(uint32_t waitMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    if (!threads_.try_lock_until(deadline))
        return false;
    auto pause = std::chrono::duration_cast<Clock::duration>(kFirstPoll);
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(std::min(pause, deadline - now));
        pause = std::min<Clock::duration>(pause * 2, kLongestPoll);
    }
    threads_.unlock();
    return false;
}

void ChannelLock::Unlock() {
    flock(fd_, LOCK_UN);
    threads_.unlock();
}

}  // namespace kvo
