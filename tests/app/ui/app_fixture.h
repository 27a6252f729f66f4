#pragma once
// A private world for application tests: a fresh data folder
// (TRACELENS_HOME), a private window-bus folder (XDG_RUNTIME_DIR), a small
// capture in the data folder and the settings naming it.

#include <cstdint>
#include <string>

#include "tools/kvotool/sim/capture_generator.h"
#include "viewer/capture/capture_builder.h"

namespace kvo::app_test {

// A capture with `rounds` rounds of: task switch, ISR enter, ISR exit,
// error, each round 100 ticks after the one before. Handles are named.
CaptureBuilder SmallCapture(int rounds);

class AppWorld {
  public:
    AppWorld();
    ~AppWorld();
    AppWorld(const AppWorld&) = delete;
    AppWorld& operator=(const AppWorld&) = delete;

    const std::string& home() const { return home_; }
    // Writes the capture into the data folder and names it as the current
    // data file in the settings. Returns its path.
    std::string InstallCapture(const CaptureBuilder& capture,
                               const std::string& name = "Data_test.kvo");
    // Names the file `name` of the data folder as the current data file in
    // the settings. Returns its path.
    std::string NameCurrentDataFile(const std::string& name);
    // The settings file's text.
    std::string SettingsText() const;

  private:
    std::string home_;
    std::string runtime_;
    std::string oldHome_;
    std::string oldRuntime_;
    bool hadHome_ = false;
    bool hadRuntime_ = false;
};

// Every kernel release the simulator writes.
inline constexpr uint32_t kSimulatedReleases[] = {0x400, 0x401, 0x410, 0x420, 0x430, 0x431,
                                                  0x440, 0x441, 0x500, 0x510, 0x520};

// Writes the simulator's capture of `kernelVersion` with `records` records
// as "c.kvo" in the world's data folder, names it the current data file and
// sets `path` to it.
sim::GenResult InstallSimulatedCapture(AppWorld& world,
                                       uint32_t kernelVersion,
                                       uint64_t records,
                                       std::string& path);

}  // namespace kvo::app_test
