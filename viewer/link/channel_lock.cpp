#include "viewer/link/channel_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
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

// While another process holds the file lock, the waiter sleeps in a blocking
// flock, so the kernel hands it the lock the moment the holder lets go (a
// peer sending requests back to back frees it only for microseconds). A
// timer aimed at this thread interrupts the wait at this pace to check the
// time limit; it keeps firing, so a tick that lands before the wait starts
// only delays the check by one period.
constexpr long kAlarmPeriodNs = 5'000'000;

int AlarmSignal() {
    return SIGRTMIN + 4;
}

void IgnoreAlarm(int) {}

// The handler is process-wide: installed once, without SA_RESTART so that
// the signal ends a blocked flock with EINTR.
void InstallAlarmHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = IgnoreAlarm;
        sigemptyset(&action.sa_mask);
        sigaction(AlarmSignal(), &action, nullptr);
    });
}

// A periodic timer signalling the calling thread, with that signal
// unblocked, while the object lives.
class WaitAlarm {
  public:
    WaitAlarm() {
        InstallAlarmHandler();
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, AlarmSignal());
        pthread_sigmask(SIG_UNBLOCK, &alarm, &oldMask_);
        struct sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = AlarmSignal();
        event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
        if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0)
            return;
        armed_ = true;
        struct itimerspec period {};
        period.it_value.tv_nsec = kAlarmPeriodNs;
        period.it_interval.tv_nsec = kAlarmPeriodNs;
        timer_settime(timer_, 0, &period, nullptr);
    }
    ~WaitAlarm() {
        if (armed_)
            timer_delete(timer_);
        pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    }
    WaitAlarm(const WaitAlarm&) = delete;
    WaitAlarm& operator=(const WaitAlarm&) = delete;

    bool Armed() const { return armed_; }

  private:
    timer_t timer_{};
    sigset_t oldMask_{};
    bool armed_ = false;
};

// Polling steps when no timer can be made: short at first so a brief request
// of the peer costs little, longer while it lasts.
constexpr auto kFirstPoll = std::chrono::microseconds(50);
constexpr auto kLongestPoll = std::chrono::milliseconds(2);

bool PollFileLock(int fd, Clock::time_point deadline) {
    auto pause = std::chrono::duration_cast<Clock::duration>(kFirstPoll);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min(pause, deadline - now));
        pause = std::min<Clock::duration>(pause * 2, kLongestPoll);
    }
}

// Opens (creating, mode 0600) a lock file; a file that is not a regular file
// owned by us is refused. -1 with `error` set on failure.
int OpenLockFile(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = StrFormat("%s: %s", path.c_str(), std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        if (error)
            *error = StrFormat("%s: not a lock file of this user", path.c_str());
        return -1;
    }
    if ((st.st_mode & 077) != 0)
        fchmod(fd, 0600);
    return fd;
}

// Takes the file lock, waiting until `deadline` at most.
bool LockFile(int fd, Clock::time_point deadline) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return false;
    const WaitAlarm alarm;
    if (!alarm.Armed())
        return PollFileLock(fd, deadline);
    while (Clock::now() < deadline) {
        if (flock(fd, LOCK_EX) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
    return false;
}

}  // namespace

ChannelLock::~ChannelLock() {
    if (fd_ >= 0)
        close(fd_);
    if (turnstile_ >= 0)
        close(turnstile_);
}

std::unique_ptr<ChannelLock> ChannelLock::Open(const std::string& mutexName, std::string* error) {
    const std::string path = ChannelLockPath(mutexName);
    const int fd = OpenLockFile(path, error);
    if (fd < 0)
        return nullptr;
    const int turnstile = OpenLockFile(path + kLockTurnstileSuffix, error);
    if (turnstile < 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<ChannelLock>(new ChannelLock(fd, turnstile, path));
}

bool ChannelLock::Lock(uint32_t waitMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    if (!threads_.try_lock_until(deadline))
        return false;
    // A waiter holds the turnstile while it waits for the lock, so a holder
    // that asks again the moment it lets go lines up behind the waiter
    // instead of taking the lock straight back: the lock is granted in turn.
    const bool queued = LockFile(turnstile_, deadline);
    const bool held = queued && LockFile(fd_, deadline);
    if (queued)
        flock(turnstile_, LOCK_UN);
    if (held)
        return true;
    threads_.unlock();
    return false;
}

void ChannelLock::Unlock() {
    flock(fd_, LOCK_UN);
    threads_.unlock();
}

}  // namespace kvo
