#pragma once
// Which captured data file the session shows: the file for each load mode,
// the open-file and previous/next-file commands, the default file name, and
// the table update that follows a load.

#include <cstdint>
#include <ctime>
#include <filesystem>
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

// What the manager needs from the rest of the application; the session
// implements every member.
class DataFileSession {
  public:
    virtual ~DataFileSession() = default;

    // RefreshWindow of the application: window kind and wParam.
    virtual void RefreshWindow(int kind, int wParam) = 0;
    // Marks whether the stack usage view must rescan (the capture the
    // program was started for is shown again).
    virtual void SetStackRescanNeeded(bool needed) = 0;
    // The start-up mode text ("ActiveFile", "NoActiveFile" or a data file path).
    virtual std::string ModeText() = 0;
    virtual void EndProgram(int exitCode) = 0;
    // The pause before a chosen file is read, and the clock for default names.
    virtual void Wait(int milliseconds) = 0;
    virtual std::time_t Now() = 0;

    // The derived tables that UpdateTables rebuilds, in this order.
    virtual void UpdateTaskTable() = 0;
    virtual void UpdateRegionTable() = 0;
    virtual void UpdateMemoryUsageTable() = 0;
    virtual void MarkProfileTable() = 0;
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
                    DataFileSession& session);

    const std::string& folder() const { return folder_; }
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    bool loaded() const { return loaded_; }

    void SetDiagnosticsLog(DiagnosticsLog* log) { log_ = log; }

    // The manager's path, after making the default name when it has none.
    std::string CurrentDataFilePath();
    // Makes `path` the current data file without reading it.
    void UseDataFile(const std::string& path);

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

    RecentDataFileSettings& recent_;
    std::string settingsPath_;
    CaptureLoader& loader_;
    FileDialogs& dialogs_;
    Notifier& notifier_;
    DataFileSession& session_;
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
