#pragma once
// Runs a shell command line for end-to-end tests of the command-line tools and
// collects its standard output and exit code.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kvo::testing {

struct CommandResult {
    int exitCode = -1;
    std::string out;
};

inline CommandResult RunCommandLine(const std::string& command) {
    CommandResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        r.out.append(buf, n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace kvo::testing
