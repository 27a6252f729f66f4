#pragma once
// Which captured data file the session shows: the file for each load mode,
// the open-file and previous/next-file commands, the default file name, and
// the table update that follows a load.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvo {

class DiagnosticsLog;
class FileDialogs;
class Notifier;
struct RecentDataFileSettings;

// Load modes of LocateAndLoad.
inline constexpr int kLoadModeAsk = 1;      // ask the user for a data file
inline constexpr int kLoadModeStartup = 2;  // the current file; ask when it is missing
inline constexpr int kLoadModeReload = 3;   // the file the settings name now

// Reads a data file into the session's capture (EventTrace's ResetCapture
// and ReadDataFile in the application).
class CaptureLoader {
  public:
    virtual ~CaptureLoader() = default;
    virtual void ResetCapture() = 0;
    virtual bool ReadDataFile(const std::string& path) = 0;
};

// What the manager needs from the rest of the application. Every hook may be
// left empty: then nothing happens, except endProgram (std::exit), wait
// (sleeps) and now (the system clock).
struct DataFileHooks {
    // RefreshWindow of the application: window kind and wParam.
    std::function<void(int kind, int wParam)> refreshWindow{};
    // Marks whether the stack usage view must rescan (the capture the
    // program was started for is shown again).
    std::function<void(bool needed)> setStackRescanNeeded{};
    // The start-up mode text ("ActiveFile", "NoActiveFile" or a data file path).
    std::function<std::string()> modeText{};
    std::function<void(int exitCode)> endProgram{};
    std::function<void(int milliseconds)> wait{};
    std::function<std::time_t()> now{};
};

// The derived tables that UpdateTables rebuilds; each may be left empty.
struct TableUpdates {
    std::function<void()> updateTaskTable{};
    std::function<void()> updateRegionTable{};
    std::function<void()> updateMemoryUsageTable{};
    std::function<void()> markProfileTable{};
};

// "Data_%b%d_%H-%M-%S.kvo" with English month names, whatever the locale.
std::string DefaultDataFileName(const std::tm& localTime);

class DataFileManager {
  public:
    static constexpr char kDialogFilter[] = "kvo Data Files (*.kvo)|*.kvo";
    static constexpr char kDefaultExtension[] = "kvo";
    static constexpr int kWaitBeforeReadMs = 200;

    enum class Direction { kPrevious, kNext };

    // Takes folder and name from the settings: "dataPath" when that folder
    // exists (else the data folder) and "currentDataFile". `recent` and the
    // objects given by reference must outlive the manager.
    DataFileManager(RecentDataFileSettings& recent,
                    std::string settingsPath,
                    CaptureLoader& loader,
                    FileDialogs& dialogs,
                    Notifier& notifier,
                    DataFileHooks hooks = {});

    const std::string& folder() const { return folder_; }
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    bool loaded() const { return loaded_; }

    void SetDiagnosticsLog(DiagnosticsLog* log) { log_ = log; }
    void SetTableUpdates(TableUpdates updates) { tables_ = std::move(updates); }

    // The manager's path, after making the default name when it has none.
    std::string CurrentDataFilePath();

    // Finds and reads the capture for the load mode; asks the user when the
    // mode says so or the file is missing. When the user cancels, shows the
    // not-found message and ends the program. True when a capture was read.
    bool LocateAndLoad(int loadMode);

    // Lets the user choose another data file and loads it. False when the
    // user cancels or the chosen file could not be read (the previous
    // capture is then read again).
    bool OpenDataFileDialog();

    // Loads the data file written just before (previous) or after (next) the
    // current one in its folder. False when there is none or it cannot be read.
    bool OpenNeighbourFile(Direction direction);
    // Whether OpenNeighbourFile has a file to load.
    bool HasNeighbourFile(Direction direction);

    // Rebuilds the derived tables of the loaded capture and logs their timings.
    void UpdateTables();

  private:
    struct ListedFile {
        std::string path;
        std::filesystem::file_time_type time;
    };

    std::string FolderFromSettings() const;
    // The data file before or after the current one by write time, if any.
    std::optional<std::string> NeighbourFile(Direction direction);
    void SetCurrent(std::string folder, std::string name);
    // Steps shared by the file commands: take the file, read it (falling back
    // to the previous one), record it, and refresh the windows.
    bool LoadChosen(const std::string& chosen, bool writeRecentFiles);
    void EndProgram(int code);
    void Wait(int milliseconds);

    RecentDataFileSettings& recent_;
    std::string settingsPath_;
    CaptureLoader& loader_;
    FileDialogs& dialogs_;
    Notifier& notifier_;
    DataFileHooks hooks_;
    TableUpdates tables_;
    DiagnosticsLog* log_ = nullptr;

    std::string folder_;
    std::string name_;
    std::string path_;
    bool loaded_ = false;
    bool dialogCancelled_ = false;  // the last open-file dialog was cancelled

    std::string listedPath_;
    std::vector<ListedFile> listing_;
};

}  // namespace kvo
