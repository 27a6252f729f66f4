#pragma once
// Runs one benchmark step in a child process, so that the peak resident
// memory wait4 reports is the step's own and nothing it allocates stays
// behind in the benchmark process.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace kvo::bench {

struct ChildRun {
    bool ok = false;
    double seconds = 0.0;     // wall time of the child, start-up included
    double cpuSeconds = 0.0;  // user and system time of the child
    double peakMb = 0.0;
    double reported = -1.0;  // the figure the child reported; -1: none
};

inline double Seconds(const struct timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs `job` in a child (exit code 0 when it returns true). The job may set
// `report` to one figure of its own (say, a time measured inside it).
inline ChildRun RunInChild(const std::function<bool(double& report)>& job) {
    ChildRun run;
    int channel[2];
    if (::pipe(channel) != 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return run;
    }
    if (pid == 0) {
        ::close(channel[0]);
        double report = -1.0;
        const bool ok = job(report);
        const bool sent = ::write(channel[1], &report, sizeof report) == sizeof report;
        ::_exit(ok && sent ? 0 : 1);
    }
    ::close(channel[1]);
    double report = -1.0;
    const bool received = ::read(channel[0], &report, sizeof report) == sizeof report;
    ::close(channel[0]);
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.reported = received ? report : -1.0;
    return run;
}

}  // namespace kvo::bench
