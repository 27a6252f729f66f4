/*
 * Implements the link test helpers: a mutex-guarded message recorder, per-process object names
 * that are removed on destruction, a byte pattern filling the simulated image, and a forked child
 * that serves that image through a LinkServer. Parent and child talk over two pipes. The child
 * first writes 'R' or 'F' for its start-up, then reads pairs of 32-bit words (command code and
 * time-out) and answers each with '1' or '0'. ServerProcess keeps the child's pid and pipe ends
 * until Kill clears them, and WaitUntil gives the bounded waits used for start, stop and exit.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "link_test_support.h"
#include "viewer/link/link_server.h"
#include "viewer/link/object_names.h"
#include "viewer/platform/str_format.h"

namespace kvo::test {

// Called from the link thread as well as the test thread, hence the lock.
void LockedNotifier::Show(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(text);
}

// Returns a copy, so callers can inspect it without holding the lock.
std::vector<std::string> LockedNotifier::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool LockedNotifier::Contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
}

void LockedNotifier::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

// pid plus a per-process counter keeps names apart across processes and across objects in one
// process. With pid 4242, the first object gets suffix "LinkTest4242_0" and mutex
// "LinkTestMutex4242_0"; the second gets "_1".
PrivateNames::PrivateNames() {
    static std::atomic<int> counter{0};
    const int n = counter++;
    suffix_ = StrFormat("LinkTest%d_%d", static_cast<int>(getpid()), n);
    mutex_ = StrFormat("LinkTestMutex%d_%d", static_cast<int>(getpid()), n);
}

// Removes the channel objects and the lock by name, including those a killed server left behind.
PrivateNames::~PrivateNames() {
    RemoveChannelObjects(suffix_);
    RemoveChannelLock(mutex_);
}

// Server and client options built from the same object carry the same suffix and mutex name, which
// is what lets them meet.
ChannelOptions PrivateNames::Options(LinkRole role, Notifier* notifier) const {
    ChannelOptions options;
    options.suffix = suffix_;
    options.mutexName = mutex_;
    options.role = role;
    options.notifier = notifier;
    options.stopPauseMs = 20;
    return options;
}

// Neighbouring addresses differ in the low byte because of the 7x term. For example, 0x20000001
// gives 0xE0000007 + 0x200000 = 0xE0200007, whose low byte 0x07 XOR 0x5A is 0x5D.
uint8_t PatternByte(uint32_t address) {
    return static_cast<uint8_t>((address * 7u + (address >> 8)) ^ 0x5A);
}

// Writes the pattern over all kMemorySize bytes from kMemoryBase and defines three symbols:
// kvo_Version at kMemoryBase + 0x10, one at address 0, and a 78-character name at kMemoryBase +
// 0x20.
void FillTarget(SimulatedTarget& target) {
    target.AddMemory(kMemoryBase, kMemorySize);
    std::vector<uint8_t> bytes(kMemorySize);
    for (uint32_t i = 0; i < kMemorySize; ++i)
        bytes[i] = PatternByte(kMemoryBase + i);
    target.Poke(kMemoryBase, bytes);
    target.DefineSymbol("kvo_Version", kMemoryBase + 0x10);
    target.DefineSymbol("kvo_zero_address", 0);
    target.DefineSymbol(std::string(78, 'n'), kMemoryBase + 0x20);
}

namespace {

// The served target: the simulated image, with the alternate space shifted
// and one address that hangs.
class ServedTarget : public TargetPort {
  public:
    // The hang triggers only on a read starting exactly at kHangAddress; it sleeps hangMs_ and
    // then fails. Any non-zero memory space reads the image kAlternateOffset bytes higher. Writes
    // and look-ups go straight to the image.
    ServedTarget(SimulatedTarget& image, uint32_t hangMs) : image_(image), hangMs_(hangMs) {}
    bool IsUp() const override { return true; }
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override {
        if (address == kHangAddress) {
            std::this_thread::sleep_for(std::chrono::milliseconds(hangMs_));
            return false;
        }
        if (memorySpace != 0)
            address += kAlternateOffset;
        return image_.Read(address, destination, 0, timeoutMs);
    }
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override {
        return image_.Write(address, source, timeoutMs);
    }
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) override {
        return image_.LookUp(name, timeoutMs);
    }

  private:
    SimulatedTarget& image_;
    uint32_t hangMs_;
};

// Runs in the forked child and never returns. The child dies with its parent through
// PR_SET_PDEATHSIG, and `_exit` skips the test framework's exit handlers that the child inherited.
// It exits 3 when the server fails to start, 0 when the peer stopped the server, and 1 otherwise.
// The loop is capped at 1200 polls of 100 ms, about two minutes idle.
[[noreturn]] void RunChild(const ChannelOptions& options,
                           const ServerPlan& plan,
                           int fromParent,
                           int toParent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    SimulatedTarget image;
    if (plan.setup)
        plan.setup(image);
    ServedTarget target(image, plan.hangMs);
    StderrNotifier notifier;
    ChannelOptions serverOptions = options;
    serverOptions.notifier = &notifier;
    LinkServer server(target, serverOptions);
    const char ready = server.Start() ? 'R' : 'F';
    if (write(toParent, &ready, 1) != 1 || ready != 'R')
        _exit(3);
    // Serve until the viewer's stop notice or the parent closes the pipe;
    // bounded so a forgotten child never lingers.
    for (int round = 0; round < 1200 && server.Running(); ++round) {
        pollfd p{fromParent, POLLIN, 0};
        // A poll time-out or error just starts the next round; a closed pipe makes the read below
        // return short, which ends the loop.
        if (poll(&p, 1, 100) <= 0)
            continue;
        uint32_t request[2] = {};  // code, time-out
        if (read(fromParent, request, sizeof request) != sizeof request)
            break;
        const char result = server.SendCommand(request[0], request[1]) ? '1' : '0';
        if (write(toParent, &result, 1) != 1)
            break;
    }
    const bool stoppedByPeer = !server.Running();
    server.Stop();
    _exit(stoppedByPeer ? 0 : 1);
}

// Waits up to timeoutMs for one byte; returns false on time-out, poll error or end of file.
bool ReadByte(int fd, char* byte, uint32_t timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeoutMs)) <= 0)
        return false;
    return read(fd, byte, 1) == 1;
}

}  // namespace

ServerProcess::~ServerProcess() {
    Kill();
}

// Both pipes are close-on-exec; after the fork each side closes the ends it does not use. pid_ is
// stored before the ready byte is awaited, so even a failed start is reaped by Kill. Start returns
// false if the child answers 'F', exits without answering, or stays silent for 10 s.
bool ServerProcess::Start(const ChannelOptions& options, const ServerPlan& plan) {
    int down[2];
    int up[2];
    if (pipe2(down, O_CLOEXEC) != 0)
        return false;
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(down[1]);
        close(up[0]);
        RunChild(options, plan, down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    pid_ = pid;
    toChild_ = down[1];
    fromChild_ = up[0];
    char ready = 0;
    return ReadByte(fromChild_, &ready, 10000) && ready == 'R';
}

bool ServerProcess::Send(uint32_t code, uint32_t timeoutMs) {
    const uint32_t request[2] = {code, timeoutMs};
    if (write(toChild_, request, sizeof request) != sizeof request)
        return false;
    char result = 0;
    // Allows 5 s on top of the command's own time-out for the child to report back.
    return ReadByte(fromChild_, &result, timeoutMs + 5000) && result == '1';
}

void ServerProcess::Signal(int sig) {
    if (pid_ > 0)
        kill(pid_, sig);
}

// Polls with WUNTRACED | WNOHANG for up to 5 s until waitpid reports the child as stopped.
bool ServerProcess::Freeze() {
    if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0)
        return false;
    return WaitUntil(
        [&] {
            int status = 0;
            return waitpid(pid_, &status, WUNTRACED | WNOHANG) == pid_ && WIFSTOPPED(status);
        },
        5000);
}

void ServerProcess::Thaw() {
    Signal(SIGCONT);
}

// Clears pid_ once the child is reaped, so a later Kill neither signals nor waits on that pid
// again.
bool ServerProcess::WaitExit(uint32_t timeoutMs, int* status) {
    if (pid_ <= 0)
        return false;
    const bool done = WaitUntil(
        [&] {
            const pid_t r = waitpid(pid_, status, WNOHANG);
            return r == pid_;
        },
        timeoutMs);
    if (done)
        pid_ = -1;
    return done;
}

// Blocks until the killed child is reaped, then closes both pipe ends. Because every field is set
// to -1, a second call does nothing.
void ServerProcess::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (toChild_ >= 0)
        close(toChild_);
    if (fromChild_ >= 0)
        close(fromChild_);
    toChild_ = fromChild_ = -1;
}

// The condition is tested before the deadline, so a condition already true succeeds even with a
// time-out of 0.
bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace kvo::test
