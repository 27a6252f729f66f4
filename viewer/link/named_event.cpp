#include "viewer/link/named_event.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "viewer/link/object_names.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

// Bounds the drain of a stale count; an event holds at most a few.
constexpr int kMaxDrain = 1024;

timespec DeadlineAfter(uint32_t timeoutMs) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t nsec = now.tv_nsec + static_cast<int64_t>(timeoutMs % 1000) * 1000000;
    now.tv_sec += static_cast<time_t>(timeoutMs / 1000 + nsec / 1000000000);
    now.tv_nsec = static_cast<long>(nsec % 1000000000);
    return now;
}

// Another user could have made an object under our name in a shared
// folder, and a crash can leave a file too short to hold a semaphore, which
// would fault on first use; talk only through whole objects we own.
bool UsableSemaphoreFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
           static_cast<std::size_t>(st.st_size) >= sizeof(sem_t);
}

}  // namespace

NamedEvent::~NamedEvent() {
    Close();
}

bool NamedEvent::Open(const std::string& objectName, std::string* error) {
    Close();
    created_ = false;
    sem_t* sem = sem_open(objectName.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (sem != SEM_FAILED) {
        created_ = true;
    } else if (errno == EEXIST) {
        const std::string path = SemaphoreFilePath(objectName);
        if (!UsableSemaphoreFile(path)) {
            if (error)
                *error = StrFormat("%s: not a semaphore of this user", objectName.c_str());
            return false;
        }
        sem = sem_open(objectName.c_str(), 0);
        struct stat st {};
        if (sem != SEM_FAILED && stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
            chmod(path.c_str(), 0600);
    }
    if (sem == SEM_FAILED) {
        if (error)
            *error = StrFormat("%s: %s", objectName.c_str(), std::strerror(errno));
        return false;
    }
    sem_ = sem;
    return true;
}

void NamedEvent::Close() {
    if (sem_) {
        sem_close(sem_);
        sem_ = nullptr;
    }
}

void NamedEvent::Signal() {
    if (!sem_)
        return;
    int value = 0;
    if (sem_getvalue(sem_, &value) == 0 && value > 0)
        return;
    sem_post(sem_);
}

void NamedEvent::Reset() {
    if (!sem_)
        return;
    for (int i = 0; i < kMaxDrain && sem_trywait(sem_) == 0; ++i) {
    }
}

bool NamedEvent::WaitFor(uint32_t timeoutMs) {
    if (!sem_)
        return false;
    if (timeoutMs == 0)
        return sem_trywait(sem_) == 0;
    const timespec deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        if (sem_clockwait(sem_, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool NamedEvent::Wait() {
    if (!sem_)
        return false;
    for (;;) {
        if (sem_wait(sem_) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace kvo
