#pragma once
// Captures of every kernel release the simulator writes, and runs of the
// real programs on them: `kvotool events`, `kvotool export` and babeltrace2.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/capture_temp_dir.h"

namespace kvo::testing {

inline const std::string kKvotool = KVO_BINARY_DIR "/tools/kvotool/kvotool";

// The kernel releases of `kvotool gen --kernel`.
inline constexpr uint32_t kSimulatedKernels[] = {0x400, 0x401, 0x410, 0x420, 0x430, 0x431,
                                                 0x440, 0x441, 0x500, 0x510, 0x520};

// Test names of the kernel parameter ("k520").
std::string KernelName(const ::testing::TestParamInfo<uint32_t>& info);

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line; standard error is collected through a file in `dir`.
ToolRun RunTool(const CaptureTempDir& dir, const std::string& commandLine);

// Single-quoted for the shell.
std::string Quote(const std::string& text);

// Writes a simulated capture of `kernel` with `records` records into `dir`.
std::string SimulatedCapture(const CaptureTempDir& dir, uint32_t kernel, uint64_t records);

// The lines of a text ("\n" or "\r\n" ends a line).
std::vector<std::string> Lines(const std::string& text);

// Names of the files in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace kvo::testing
