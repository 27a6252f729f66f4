/*
 * Makes new capture files in the data path and names each one in the settings file's recent data
 * files section. Run checks the options and the folder through Problem, then goes through Write
 * with a writer that runs the simulator with seed firstSeed plus the number of successful runs.
 * Write checks the folder again, picks a free time-stamped name, calls the writer and only then
 * rewrites the settings section. runs_ grows only when generation succeeded, so a failed run tries
 * the same seed again next time. Captures made by the simulator and captures from a caller's
 * writer share this folder, naming and settings path.
 */
#include "tools/kvotool/serve_capture_runs.h"

#include <algorithm>
#include <filesystem>

#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/capture/data_file_manager.h"
#include "viewer/platform/str_format.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

namespace kvo::tool {

namespace {

namespace fs = std::filesystem;

// Names tried when several runs fall into the same second.
constexpr int kMaxNameTries = 1000;

// Only the kernel version, the record count and the seed come from the settings; every other
// GenOptions field keeps its default.
sim::GenOptions RunOptions(const CaptureRunSettings& settings, uint64_t seed) {
    sim::GenOptions options;
    options.kernelVersion = settings.kernelVersion;
    options.records = settings.records;
    options.seed = seed;
    return options;
}

}  // namespace

CaptureRunner::CaptureRunner(CaptureRunSettings settings) : settings_(std::move(settings)) {}

// An empty dataPath falls back to DataFolder(). lexically_normal drops "." and ".." parts, and
// trailing slashes go except on the root: "/data/caps/" becomes "/data/caps", while "/" stays "/".
// If the path cannot be made absolute, the folder is returned unchanged.
std::string CaptureRunner::Folder() const {
    // The settings name the folder for viewers started anywhere: absolute.
    const std::string folder = settings_.dataPath.empty() ? DataFolder() : settings_.dataPath;
    std::error_code ec;
    std::string absolute = fs::absolute(folder, ec).lexically_normal().string();
    if (ec)
        return folder;
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    return absolute;
}

std::string CaptureRunner::Problem() const {
    // Problems with the options are validated with the first seed and reported before any problem
    // with the folder.
    const std::string invalid = RunOptions(settings_, settings_.firstSeed).Validate();
    if (!invalid.empty())
        return "captures cannot be made: " + invalid;
    return FolderProblem();
}

std::string CaptureRunner::FolderProblem() const {
    const std::string folder = Folder();
    // The limit applies to the absolute, normalised path that will be written, counted in bytes.
    if (folder.size() > kMaxDataPathLength)
        return StrFormat("the data path %s is longer than the settings can hold (%zu)",
                         folder.c_str(), kMaxDataPathLength);
    // The settings file cuts a value at '#' or ';', ends it at a line break
    // and drops blanks around it: such a folder cannot be named there.
    if (folder.empty() || folder.find_first_of("#;\r\n") != std::string::npos ||
        folder.front() == ' ' || folder.back() == ' ' || folder.front() == '\t' ||
        folder.back() == '\t')
        return StrFormat(
            "the data path %s cannot be named in the settings file (no '#', ';', "
            "line breaks or blanks at its ends)",
            folder.c_str());
    std::error_code ec;
    // The error_code overload does not throw, so a missing or unreadable path is reported as "not
    // a folder".
    if (!fs::is_directory(folder, ec))
        return StrFormat("the data path %s is not a folder", folder.c_str());
    return {};
}

std::string CaptureRunner::NewFileName(const std::string& folder) const {
    // A clock set with SetClock replaces the wall clock; localtime_r turns the time into local
    // calendar fields.
    const std::time_t now = now_ ? now_() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string base = DefaultDataFileName(local);  // "Data_Mar03_14-05-09.kvo"
    // The stem drops the last four characters, the ".kvo" ending, so the second name tried in the
    // same second is, for example, "Data_Mar03_14-05-09_2.kvo".
    const std::string stem = base.substr(0, base.size() - 4);
    std::error_code ec;
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string name = n == 1 ? base : StrFormat("%s_%d.kvo", stem.c_str(), n);
        // A name is taken only when the check reports no file and no error; an error moves on to
        // the next number. After 1000 tries the result is empty, and Write reports this.
        if (!fs::exists(JoinPath(folder, name), ec) && !ec)
            return name;
    }
    return {};
}

std::string CaptureRunner::NameInSettings(const std::string& folder,
                                          const std::string& name) const {
    const std::string path = SettingsFilePath();
    RecentDataFileSettings recent;
    // The section is read first, so values this function does not set keep what the file holds.
    ReadSection(path, RecentDataFilesDirectives(recent), kRecentDataFilesSection);
    recent.dataPath = folder;
    recent.currentDataFile = name;
    // The ring of recent names that the plug-in keeps for the viewer.
    const int ring = std::clamp(recent.maxFilesToSave, 1, RecentDataFileSettings::kDataFileCount);
    const int index =
        recent.dataFileIndex >= 0 && recent.dataFileIndex < ring ? recent.dataFileIndex : 0;
    recent.dataFile[static_cast<std::size_t>(index)] = name;
    recent.dataFileIndex = (index + 1) % ring;
    std::vector<Directive> table = RecentDataFilesDirectives(recent);
    // A negative return means the write failed. The capture file stays on disk, and the result
    // carries the error with ok false.
    if (WriteSection(path, table, kRecentDataFilesSection) < 0)
        return StrFormat("the settings file %s cannot be written", path.c_str());
    return {};
}

CaptureRunResult CaptureRunner::Run() {
    // The check comes first, so no generator work is done while the settings cannot take a
    // capture.
    if (std::string problem = Problem(); !problem.empty()) {
        CaptureRunResult result;
        result.error = std::move(problem);
        return result;
    }
    sim::GenResult gen;
    // gen is captured by reference so that Run can tell afterwards whether generation itself
    // succeeded, apart from the settings step.
    CaptureRunResult result = Write([&](const std::string& path) {
        gen = sim::GenerateCapture(RunOptions(settings_, settings_.firstSeed + runs_), path);
        return gen.ok ? std::string() : gen.error;
    });
    // The seed advances whenever the file was generated, even if naming it in the settings then
    // failed.
    if (gen.ok) {
        ++runs_;
        result.records = gen.records;
    }
    return result;
}

CaptureRunResult CaptureRunner::Write(const Writer& write) {
    CaptureRunResult result;
    // The folder is checked again here because callers may reach Write directly, without Problem.
    result.error = FolderProblem();
    if (!result.error.empty())
        return result;
    const std::string folder = Folder();
    result.name = NewFileName(folder);
    if (result.name.empty()) {
        result.error = "no free capture name in " + folder;
        return result;
    }
    result.path = JoinPath(folder, result.name);
    // When the writer fails, the result keeps the name and path, ok stays false and the settings
    // are left untouched.
    result.error = write(result.path);
    if (!result.error.empty())
        return result;
    result.error = NameInSettings(folder, result.name);
    // ok holds only when both the writer and the settings update succeeded.
    result.ok = result.error.empty();
    return result;
}

}  // namespace kvo::tool
