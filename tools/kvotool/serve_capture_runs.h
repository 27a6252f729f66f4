#pragma once
// What a run of the target leaves behind, as the plug-in does it: a new
// captured data file in the data path (written by the simulator, or by a
// caller's writer), and the
// [RECENT_DATA_FILES] settings naming it ("dataPath", "currentDataFile" and
// the ring of recent names).

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace kvo::tool {

struct CaptureRunSettings {
    uint32_t kernelVersion = 0x520;
    uint64_t records = 20000;
    uint64_t firstSeed = 1;
    std::string dataPath;  // empty: the data folder
};

struct CaptureRunResult {
    bool ok = false;
    std::string error;
    std::string path;  // the new capture
    std::string name;  // its file name, as the settings hold it
    uint64_t records = 0;
};

class CaptureRunner {
  public:
    // "dataPath" holds at most this many characters.
    static constexpr std::size_t kMaxDataPathLength = 259;

    explicit CaptureRunner(CaptureRunSettings settings);

    // Empty when runs can be made, else why not.
    std::string Problem() const;
    // Runs the target model once more (the next seed), writes the capture
    // and names it in the settings.
    CaptureRunResult Run();
    // Writes a capture made elsewhere: `write` is given the new file's path
    // and returns empty text on success, else why not; the file is then
    // named in the settings.
    using Writer = std::function<std::string(const std::string& path)>;
    CaptureRunResult Write(const Writer& write);
    uint32_t RunsMade() const { return runs_; }

    // For tests: the clock that names the files.
    void SetClock(std::function<std::time_t()> now) { now_ = std::move(now); }

  private:
    std::string Folder() const;
    // Empty when the folder can take captures and be named in the settings.
    std::string FolderProblem() const;
    // A name of the default form that no file in the folder has yet.
    std::string NewFileName(const std::string& folder) const;
    std::string NameInSettings(const std::string& folder, const std::string& name) const;

    CaptureRunSettings settings_;
    uint32_t runs_ = 0;
    std::function<std::time_t()> now_;
};

}  // namespace kvo::tool
