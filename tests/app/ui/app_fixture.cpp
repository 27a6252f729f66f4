/*
 * Gives application tests a private world: temporary folders stand in for the data folder and the
 * window-bus folder, and both environment variables point at them for the fixture's lifetime. The
 * constructor swaps the variables and clears the global viewer settings; the destructor puts
 * everything back and deletes the folders. Captures are written into the data folder only after
 * the settings section naming them is written, so a test sees a settings file and a capture that
 * agree. SmallCapture builds the capture that most tests load.
 */
#include "app_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/kvotool/sim/gen_options.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

namespace kvo::app_test {

namespace {

// mkdtemp rewrites the trailing XXXXXX of the pattern in place, so it needs a writable,
// NUL-terminated copy rather than the string's own buffer. When it fails the result is an empty
// string, and callers carry on with that path.
std::string MakeTempFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = ::mkdtemp(name.data());
    return made ? std::string(made) : std::string();
}

// Records the old value only when the variable is set; `had` is left untouched otherwise, so
// callers must pass it in as false. The third setenv argument forces an overwrite.
void Swap(const char* variable, const std::string& value, std::string& old, bool& had) {
    if (const char* v = std::getenv(variable)) {
        old = v;
        had = true;
    }
    ::setenv(variable, value.c_str(), 1);
}

// A variable that was unset before Swap is removed again rather than set to an empty value.
void Restore(const char* variable, const std::string& old, bool had) {
    if (had)
        ::setenv(variable, old.c_str(), 1);
    else
        ::unsetenv(variable);
}

}  // namespace

// Each round adds four records, so `rounds` rounds give 4 * rounds records. The stamp starts at
// 100, and the records of round i are stamped at 100 + 100i plus 0, 20, 40 and 60. The task
// alternates by round: 0x1001 for even i and 0x1002 for odd i. For example, round 1 uses task
// 0x1002 with stamps 200, 220, 240 and 260.
CaptureBuilder SmallCapture(int rounds) {
    CaptureBuilder b;
    b.bufferStart = 0x20000000;
    b.bufferEnd = 0x20010000;
    b.AddHandle(0x1001, 0x3000, "Idle");
    b.AddHandle(0x1002, 0x3010, "Worker");
    b.AddHandle(0x4001, 0x3020, "TimerIsr");
    b.AddTask(0x1001, "Idle");
    b.AddTask(0x1002, "Worker");
    uint32_t stamp = 100;
    for (int i = 0; i < rounds; ++i) {
        const uint32_t task = (i % 2) ? 0x1002 : 0x1001;
        b.AddRecord({CaptureBuilder::HeaderWord(9, 4), stamp, task, 0x18});
        b.AddRecord({CaptureBuilder::HeaderWord(3, 4), task, 0x4001, stamp + 20});
        b.AddRecord({CaptureBuilder::HeaderWord(4, 3), stamp + 40, 0x4001});
        b.AddRecord({CaptureBuilder::HeaderWord(1, 5), stamp + 60, 0, 3, task});
        stamp += 100;
    }
    return b;
}

// The folders must exist before the variables point at them, and the settings are reset so that
// state left by an earlier test does not reach this one.
AppWorld::AppWorld() {
    home_ = MakeTempFolder("kvo-app-home");
    runtime_ = MakeTempFolder("kvo-app-run");
    Swap("TRACELENS_HOME", home_, oldHome_, hadHome_);
    Swap("XDG_RUNTIME_DIR", runtime_, oldRuntime_, hadRuntime_);
    AppSettings() = ViewerSettings{};
}

// The variables are restored before the folders are removed. The error_code overloads keep
// remove_all from throwing out of the destructor.
AppWorld::~AppWorld() {
    Restore("TRACELENS_HOME", oldHome_, hadHome_);
    Restore("XDG_RUNTIME_DIR", oldRuntime_, hadRuntime_);
    AppSettings() = ViewerSettings{};
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
    std::filesystem::remove_all(runtime_, ec);
}

// The file is written at the path that NameCurrentDataFile returns, so the settings and the file
// always name the same place.
std::string AppWorld::InstallCapture(const CaptureBuilder& capture, const std::string& name) {
    const std::string path = NameCurrentDataFile(name);
    capture.WriteTo(path);
    return path;
}

// Only the recent-data-files section is written, with the data path set to the world's home, and
// the current file is given as a bare name joined onto that home.
std::string AppWorld::NameCurrentDataFile(const std::string& name) {
    RecentDataFileSettings recent;
    recent.dataPath = home_;
    recent.currentDataFile = name;
    auto table = RecentDataFilesDirectives(recent);
    WriteSection(SettingsFilePath(), table, kRecentDataFilesSection);
    return JoinPath(home_, name);
}

// If the settings file has not been written yet, this returns an empty string.
std::string AppWorld::SettingsText() const {
    std::ifstream in(JoinPath(home_, "Tracelens.ini"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file is named as current before it is generated, and `path` is set even if generation then
// reports a failure in its result.
sim::GenResult InstallSimulatedCapture(AppWorld& world,
                                       uint32_t kernelVersion,
                                       uint64_t records,
                                       std::string& path) {
    sim::GenOptions options;
    options.kernelVersion = kernelVersion;
    options.records = records;
    path = world.NameCurrentDataFile("c.kvo");
    return sim::GenerateCapture(options, path);
}

}  // namespace kvo::app_test
