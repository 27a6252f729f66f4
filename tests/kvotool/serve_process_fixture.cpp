/*
 * Runs kvotool serve as a child process for the tests, either once to completion with its output
 * collected in files, or as a long-lived peer driven over pipes. ServeProcess::Start forks and
 * execs, Send feeds commands through the child's standard input, and a reader thread splits the
 * child's standard output into lines under a mutex, waking WaitForLine through a condition
 * variable. Quit asks the child to stop and reaps it. The destructor quits or kills before joining
 * the reader, since the reader only ends once the child's output closes. WaitUntil polling and
 * ServeTempDir folders back both paths.
 */
#include "serve_process_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kvo::test {

namespace {

using Clock = std::chrono::steady_clock;

// Child side of a fork: environment, descriptors, exec; never returns.
[[noreturn]] void ExecServe(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            int stdinFd,
                            int stdoutFd,
                            int stderrFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
    for (const auto& [name, value] : env)
        setenv(name.c_str(), value.c_str(), 1);
    // Standard input and output are pointed at the given descriptors; dup2 clears close-on-exec on
    // the copies, so they survive execv while the pipes' originals close.
    dup2(stdinFd, STDIN_FILENO);
    dup2(stdoutFd, STDOUT_FILENO);
    // With -1, standard error stays inherited from the test process.
    if (stderrFd >= 0)
        dup2(stderrFd, STDERR_FILENO);
    std::vector<std::string> all = {kKvotoolPath, "serve"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // execv needs mutable char pointers, taken from the strings in `all`, which lives until the
    // exec; argv ends with nullptr.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(kKvotoolPath.c_str(), argv.data());
    // Reached only if execv fails, so the parent sees exit code 127; _exit skips atexit handlers
    // and the stdio buffers copied by fork.
    _exit(127);
}

bool WaitExit(pid_t pid, uint32_t timeoutMs, int* status) {
    // Polls with WNOHANG, so the child is reaped and status filled in as soon as it has exited.
    return WaitUntil([&] { return waitpid(pid, status, WNOHANG) == pid; }, timeoutMs);
}

}  // namespace

bool IsExecutable(const std::string& path) {
    struct stat st {};
    // True only for a regular file the caller may execute; a folder or a missing path gives false.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

ServeTempDir::ServeTempDir() {
    // mkdtemp replaces the X's in place; on failure path_ stays empty, which the fixtures check in
    // SetUp.
    char pattern[] = "/tmp/kvo-serve-XXXXXX";
    if (mkdtemp(pattern))
        path_ = pattern;
}

ServeTempDir::~ServeTempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

std::string UniqueName(const std::string& stem) {
    static std::atomic<int> counter{0};
    // Process id plus a per-process counter keeps names apart across parallel test processes and
    // repeated calls, such as ServeLive4242_0 then ServeLive4242_1.
    return stem + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // The condition is tried before the deadline check, so even a zero timeout evaluates it
        // once; between tries the loop sleeps 20 ms.
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult RunServeOnce(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) {
    RunResult result;
    ServeTempDir dir;
    const std::string outPath = dir.File("out.txt");
    const std::string errPath = dir.File("err.txt");
    // Output goes to files read back after exit, so a child that writes a lot never blocks on a
    // full pipe; standard input is /dev/null, so reading commands meets end of input at once.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0)
        ExecServe(args, env, in, out, err);
    // The parent's copies are closed right after the fork, whether or not it succeeded.
    close(out);
    close(err);
    close(in);
    if (pid < 0)
        return result;
    int status = 0;
    // A child still running after 60 seconds is killed and reaped, and the result is returned
    // without an exit code or output.
    if (!WaitExit(pid, 60000, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    // A child ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

ServeProcess::~ServeProcess() {
    // An orderly quit comes first, then a kill; the child must be gone before the join below,
    // since the reader only ends when the child's end of the output pipe closes.
    if (pid_ > 0 && !exited_ && Quit() < 0)
        Kill();
    // Closing the command pipe gives the child end of input.
    if (toChild_ >= 0)
        close(toChild_);
    if (reader_.joinable())
        reader_.join();
}

bool ServeProcess::Start(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these pipe ends out of other programs the test starts; the child gets its
    // own ends through dup2 in ExecServe.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0)
        ExecServe(args, env, toChild[0], fromChild[1], -1);
    // The parent drops the child's ends, so the reader sees end of file once the child exits.
    close(toChild[0]);
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return false;
    }
    pid_ = pid;
    toChild_ = toChild[1];
    const int fd = fromChild[0];
    // The reader thread owns the read end and closes it when done.
    reader_ = std::thread([this, fd] { ReadLoop(fd); });
    return true;
}

void ServeProcess::ReadLoop(int fd) {
    std::string partial;
    char buffer[4096];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // Interrupted reads are retried; 0 or any other error ends the loop.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Each newline closes a line, stored without its '\n' but with any '\r'; bytes after the
        // last newline wait in partial for the next read.
        std::lock_guard<std::mutex> lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                lines_.push_back(partial);
                partial.clear();
            } else {
                partial.push_back(buffer[i]);
            }
        }
        changed_.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    // Output that ends without a newline still counts as a last line.
    if (!partial.empty())
        lines_.push_back(partial);
    changed_.notify_all();
}

bool ServeProcess::Send(const std::string& line) {
    if (toChild_ < 0)
        return false;
    const std::string text = line + "\n";
    // One write of the line plus a newline; a short write counts as failure.
    return write(toChild_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> ServeProcess::WaitForLine(const std::string& text,
                                                     uint32_t timeoutMs,
                                                     std::size_t from) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // `checked` keeps its place across wakeups, so each line is tested once, and lines before
    // `from` are never tested.
    std::size_t checked = from;
    while (true) {
        for (; checked < lines_.size(); ++checked) {
            if (lines_[checked].find(text) != std::string::npos)
                return lines_[checked];
        }
        // A notification or spurious wakeup only rescans the new lines; at the deadline one last
        // scan catches lines added just before it.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; checked < lines_.size(); ++checked) {
                if (lines_[checked].find(text) != std::string::npos)
                    return lines_[checked];
            }
            return std::nullopt;
        }
    }
}

std::size_t ServeProcess::Count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const std::string& line : lines_)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

std::vector<std::string> ServeProcess::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so callers can use it without holding the lock.
    return lines_;
}

std::string ServeProcess::Log() const {
    std::string all;
    for (const std::string& line : Lines())
        all += line + "\n";
    return all;
}

int ServeProcess::Quit(uint32_t timeoutMs) {
    if (pid_ <= 0)
        return -1;
    // Once reaped, the stored code is returned, since the child cannot be waited for again.
    if (exited_)
        return exitCode_;
    // Quit is asked for first and SIGTERM sent only after the timeout; if the child still runs, -1
    // is returned with exited_ left false, so the destructor kills it.
    Send("quit");
    int status = 0;
    if (!WaitExit(pid_, timeoutMs, &status)) {
        kill(pid_, SIGTERM);
        if (!WaitExit(pid_, timeoutMs, &status))
            return -1;
    }
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
}

void ServeProcess::Kill() {
    if (pid_ <= 0 || exited_)
        return;
    // SIGKILL cannot be caught, so the blocking waitpid returns once the child is reaped.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
}

}  // namespace kvo::test
