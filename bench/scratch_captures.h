#pragma once
// A temporary folder of simulated captures for the big-capture benchmarks:
// each size is written once, on first use, and the folder goes at exit.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"

namespace kvo::bench {

class ScratchCaptures {
  public:
    // `stem` starts the folder's name.
    explicit ScratchCaptures(const std::string& stem) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchCaptures() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchCaptures(const ScratchCaptures&) = delete;
    ScratchCaptures& operator=(const ScratchCaptures&) = delete;

    // The folder; empty when it could not be made.
    const std::string& path() const { return path_; }

    // The capture of `records` records (16 tasks, the simulator's defaults
    // otherwise); empty on failure.
    std::string Capture(uint64_t records) {
        const auto it = files_.find(records);
        if (it != files_.end())
            return it->second;
        const std::string file = path_ + "/capture-" + std::to_string(records) + ".kvo";
        sim::GenOptions options;
        options.records = records;
        options.tasks = 16;
        const bool ok = !path_.empty() && sim::GenerateCapture(options, file).ok;
        files_[records] = ok ? file : std::string();
        return files_[records];
    }

  private:
    std::string path_;
    std::map<uint64_t, std::string> files_;
};

}  // namespace kvo::bench
