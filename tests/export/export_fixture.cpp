/*
 * Shared helpers for the export tests. They quote text for the shell, run command lines with
 * standard error captured through a file, write simulated captures, split text into lines, and
 * list folders. RunTool and SimulatedCapture both write into the test's CaptureTempDir, beside the
 * files the test itself creates.
 */
#include "export_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_command.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"

namespace kvo::testing {

std::string KernelName(const ::testing::TestParamInfo<uint32_t>& info) {
    // "k%x" writes 0x520 as "k520"; 16 bytes hold "k", up to 8 hex digits and the terminator.
    char name[16];
    std::snprintf(name, sizeof name, "k%x", info.param);
    return name;
}

std::string Quote(const std::string& text) {
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ToolRun RunTool(const CaptureTempDir& dir, const std::string& commandLine) {
    const std::string errFile = dir.File("stderr.txt");
    const CommandResult r = RunCommandLine(commandLine + " 2>" + Quote(errFile));
    ToolRun run;
    run.exitCode = r.exitCode;
    run.out = r.out;
    std::ifstream in(errFile, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    run.err = s.str();
    // Removing the file keeps it out of FolderEntries checks on the test folder.
    std::filesystem::remove(errFile);
    return run;
}

std::string SimulatedCapture(const CaptureTempDir& dir, uint32_t kernel, uint64_t records) {
    sim::GenOptions o;
    o.kernelVersion = kernel;
    o.records = records;
    // Seeding with the kernel value makes each kernel's capture the same on every run.
    o.seed = kernel;
    const std::string path = dir.File("capture.kvo");
    const sim::GenResult r = sim::GenerateCapture(o, path);
    // On failure the path is empty, which callers assert against.
    return r.ok ? path : std::string();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        // A trailing newline adds no empty last line, while "a\n\nb" gives "a", "", "b".
        start = end + 1;
    }
    return out;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // With an error_code, a missing folder gives an empty list instead of throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kvo::testing
