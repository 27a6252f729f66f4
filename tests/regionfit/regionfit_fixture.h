#pragma once
// Helpers for the Regionfit tests: a temporary folder, file access, and a
// harness that runs the statement reader on a text with in-memory reports.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "regionfit/block_optimiser.h"
#include "regionfit/line_writer.h"
#include "regionfit/run_state.h"
#include "regionfit/statement_reader.h"

namespace regionfit::test {

// A fresh folder removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

void WriteFile(const std::string& path, std::string_view contents);
std::string ReadFile(const std::string& path);
// A file of tests/regionfit/data.
std::string DataPath(std::string_view name);
// LF to CR LF, the way the result files are written.
std::string Crlf(std::string_view text);

// Every block is present; every list is kept as it was when completed.
class RecordingLists : public BlockPresence, public ListProcessor {
  public:
    explicit RecordingLists(RunState& state) : state_(state) {}
    bool BlockPresent(std::string_view name) override;
    void ProcessList() override;

    std::vector<std::string> absent;  // names answered "not present"
    std::vector<std::vector<blockFixedOrderStruct>> lists;
    std::vector<std::string> containers;
    std::vector<std::string> extraTexts;
    std::vector<std::string> statements;

  private:
    RunState& state_;
};

// Runs only the statement reader.
struct ReaderRun {
    explicit ReaderRun(bool diagnostics = true);
    int Read(std::string text);

    RunState state;
    StringLineWriter writer;
    RecordingLists lists{state};
};

// Runs the reader and the real optimiser (no map).
struct OptimiserRun : public EndFreeSource, public BlockPresence {
    explicit OptimiserRun(bool diagnostics = true, bool armv8 = false);
    int Read(std::string text);
    uint32_t EndFree(std::string_view) override { return endFree; }
    bool BlockPresent(std::string_view name) override;

    RunState state;
    StringLineWriter writer;
    uint32_t endFree = 0;
    std::vector<std::string> absent;
};

}  // namespace regionfit::test
