/*
 * Finds the chronoscope executable and runs it as child processes with posix_spawn, keeping their
 * process ids in children_. Start adds a pid, Reap removes the pids of children that have ended,
 * and Detach forgets all of them. TerminateAll, which the destructor also runs, sends SIGTERM,
 * polls Reap for up to three seconds, and then kills and waits for any child still left.
 */
#include "tools/kvotool/serve_viewer_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "viewer/platform/str_format.h"

// The current environment, handed to each child as it is.
extern char** environ;

namespace kvo::tool {

namespace {

namespace fs = std::filesystem;

constexpr auto kTerminateGrace = std::chrono::seconds(3);

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // Must be a regular file that the current user may execute. A directory fails S_ISREG even
    // when it carries the execute bit.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status))
        return StrFormat("exit code %d", WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return StrFormat("signal %d", WTERMSIG(status));
    return "unknown status";
}

}  // namespace

std::string FindViewer(const std::string& explicitPath) {
    // An explicit path is never replaced by a search; if it is not executable, the result is
    // empty.
    if (!explicitPath.empty())
        return IsExecutableFile(explicitPath) ? explicitPath : std::string();
    std::error_code ec;
    // /proc/self/exe is Linux-specific and links to this program's file. When it cannot be read,
    // no search is done.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    const fs::path dir = self.parent_path();
    // Checked in this order: beside kvotool, two directories up, then one directory up.
    for (const fs::path& candidate :
         {dir / "chronoscope", dir.parent_path().parent_path() / "chronoscope",
          dir.parent_path() / "chronoscope"}) {
        if (IsExecutableFile(candidate.string()))
            return candidate.string();
    }
    return {};
}

ViewerLauncher::ViewerLauncher(std::string viewerPath, ServeLog& log)
    : path_(std::move(viewerPath)), log_(log) {}

ViewerLauncher::~ViewerLauncher() {
    TerminateAll();
}

pid_t ViewerLauncher::Start(int kind, const std::string& document) {
    if (path_.empty()) {
        log_.Line("viewer: no chronoscope program found (give --viewer PATH)");
        return -1;
    }
    if (kind != 1 && kind != 2 && kind != 4 && kind != 5) {
        log_.Line(StrFormat("viewer: no window kind %d (1, 2, 4 or 5)", kind));
        return -1;
    }
    const std::string mode = StrFormat("-%d", kind);
    // The pointers point into path_, document and mode, all of which live until posix_spawn
    // returns. The casts only satisfy the char* signature.
    std::vector<char*> argv = {const_cast<char*>(path_.c_str()),
                               const_cast<char*>(document.c_str()), const_cast<char*>(mode.c_str()),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Makes the child's standard output a copy of its standard error, so the viewer's output stays
    // off this process's standard output.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno.
    const int error = posix_spawn(&pid, path_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        log_.Line(StrFormat("viewer: %s could not be started (error %d)", path_.c_str(), error));
        return -1;
    }
    children_.push_back(pid);
    log_.Line(StrFormat("viewer: started %s %s %s as pid %d", path_.c_str(), document.c_str(),
                        mode.c_str(), static_cast<int>(pid)));
    return pid;
}

void ViewerLauncher::Reap() {
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        const pid_t done = waitpid(*it, &status, WNOHANG);
        // With WNOHANG a running child gives 0 and is kept. ECHILD means the pid can no longer be
        // waited for, so it is dropped without a log line.
        if (done == *it || (done < 0 && errno == ECHILD)) {
            if (done == *it)
                log_.Line(StrFormat("viewer: pid %d ended (%s)", static_cast<int>(*it),
                                    DescribeStatus(status).c_str()));
            it = children_.erase(it);
        } else {
            ++it;
        }
    }
}

void ViewerLauncher::TerminateAll() {
    Reap();
    if (children_.empty())
        return;
    for (const pid_t pid : children_)
        kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
    // Polls every 20 ms until all children have ended or the grace time has passed.
    while (!children_.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Reap();
    }
    for (const pid_t pid : children_) {
        kill(pid, SIGKILL);
        int status = 0;
        // After SIGKILL, a blocking waitpid collects each remaining child.
        waitpid(pid, &status, 0);
        log_.Line(StrFormat("viewer: pid %d killed", static_cast<int>(pid)));
    }
    children_.clear();
}

}  // namespace kvo::tool
