#pragma once
// A fresh temporary folder per test, removed afterwards; captures are
// written into it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/capture/capture_builder.h"

namespace kvo::testing {

// Every kernel release the simulator writes (old format, fine and coarse
// clocks), and the test name of each.
inline constexpr uint32_t kSimulatedReleases[] = {0x400, 0x401, 0x410, 0x420, 0x430, 0x431,
                                                  0x440, 0x441, 0x500, 0x510, 0x520};
inline std::string SimulatedReleaseName(uint32_t release) {
    return "Kernel" + std::to_string(release);
}

class CaptureTempDir {
  public:
    CaptureTempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kvo-capture-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~CaptureTempDir() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    CaptureTempDir(const CaptureTempDir&) = delete;
    CaptureTempDir& operator=(const CaptureTempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Writes the builder's capture under `name` and returns its path.
    std::string Write(const CaptureBuilder& builder, const std::string& name = "data.kvo") const {
        const std::string file = File(name);
        builder.WriteTo(file);
        return file;
    }

    // Writes a simulated capture of `records` records for `kernel` and
    // returns its path; empty when it could not be written.
    std::string Simulate(uint32_t kernel,
                         uint64_t records,
                         const std::string& name = "capture.kvo") const {
        sim::GenOptions options;
        options.kernelVersion = kernel;
        options.records = records;
        const std::string file = File(name);
        return sim::GenerateCapture(options, file).ok ? file : std::string();
    }

  private:
    std::string path_;
};

}  // namespace kvo::testing
