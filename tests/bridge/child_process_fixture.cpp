/*
 * Runs test programs as child processes and provides helpers around them: a temporary folder, a
 * started `kvotool serve` and a free loopback port. Start forks and, in the child, sends output to
 * the log before the exec. Log and WaitForLog re-read that file. WaitExit reaps the child and
 * clears pid_, after which Signal does nothing and the destructor has nothing to end.
 */
#include "child_process_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kvo::test {

ChildProcess::~ChildProcess() {
    if (pid_ <= 0)
        return;
    Signal(SIGTERM);
    // WaitExit also returns -1 for a child ended by a signal, but then pid_ is already -1; only a
    // timeout leaves pid_ set and leads to SIGKILL.
    if (WaitExit(5000) == -1 && pid_ > 0) {
        Signal(SIGKILL);
        WaitExit(5000);
    }
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::string& logPath) {
    logPath_ = logPath;
    pid_ = fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        // The log is truncated, so each start sees only its own output; exit code 126 marks a log
        // or /dev/null that could not be opened, and 127 a failed execv.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDONLY);
        if (log < 0 || null < 0)
            _exit(126);
        dup2(null, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        // Set only in the child, overwriting any inherited value of the same name.
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path. The parent returns true
        // regardless, and a failed exec shows up as exit code 127.
        execv(args[0], args.data());
        _exit(127);
    }
    return true;
}

std::string ChildProcess::Log() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ChildProcess::WaitForLog(const std::string& text, uint32_t timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The whole log is re-read every 20 ms; it is checked at least once even with a zero timeout.
    while (Log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ChildProcess::Signal(int sig) const {
    if (pid_ > 0)
        kill(pid_, sig);
}

int ChildProcess::WaitExit(uint32_t timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/kvo-bridge-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; on failure path_ stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern))
        path_ = pattern;
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

bool StartServe(ChildProcess& serve,
                uint32_t kernelVersion,
                const TempFolder& folder,
                const std::string& suffix) {
    char version[16];
    // Upper-case hex with a 0x prefix, e.g. 1072 gives "0x430".
    std::snprintf(version, sizeof version, "0x%X", kernelVersion);
    return serve.Start({kKvotool, "serve", "--version", version, "--suffix", suffix, "--mutex",
                        suffix + "Lock", "--remove-objects"},
                       {{"TRACELENS_HOME", folder.Path()}, {"XDG_RUNTIME_DIR", folder.Path()}},
                       folder.File("serve-" + suffix + ".log")) &&
           serve.WaitForLog("link: serving", 10000);
}

uint16_t FreeLoopbackPort() {
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket
    // is closed before returning, so another process may take the port. The result is 0 if bind or
    // getsockname fails.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

}  // namespace kvo::test
