#pragma once
// Shared by the tests of `kvotool stats`: the kernel releases the simulator
// writes, a capture of each, and runs of the programs with their output.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "tools/kvotool/sim/capture_generator.h"

namespace kvo::testing {

inline constexpr uint32_t kSimulatedKernels[] = {0x400, 0x401, 0x410, 0x420, 0x430, 0x431,
                                                 0x440, 0x441, 0x500, 0x510, 0x520};

inline const std::string kKvotool = KVO_BINARY_DIR "/tools/kvotool/kvotool";

// A small simulated capture of `kernel` at `path`; false when none was written.
inline bool WriteSimulatedCapture(const std::string& path, uint32_t kernel) {
    sim::GenOptions options;
    options.kernelVersion = kernel;
    options.records = 3000;
    return sim::GenerateCapture(options, path).ok;
}

// The text in single quotes for the shell.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args` (each quoted); standard error goes through
// `errFile`. `environment` is put before the program as it stands.
inline ProgramRun RunProgram(const std::string& program,
                             const std::vector<std::string>& args,
                             const std::string& errFile,
                             const std::string& environment = std::string()) {
    std::string command = environment + " " + ShellQuoted(program);
    for (const std::string& arg : args)
        command += " " + ShellQuoted(arg);
    command += " 2>" + ShellQuoted(errFile);
    const CommandResult result = RunCommandLine(command);
    ProgramRun run;
    run.exitCode = result.exitCode;
    run.out = result.out;
    std::ifstream in(errFile, std::ios::binary);
    std::ostringstream err;
    err << in.rdbuf();
    run.err = err.str();
    return run;
}

}  // namespace kvo::testing
