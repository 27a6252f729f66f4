/*
 * Keeps track of which captured data file the viewer shows, as a folder, a name and their joined
 * path, which SetCurrent always sets together. The constructor seeds them from the recent-file
 * settings, and CurrentDataFilePath makes up a time-stamped default name only when the name is
 * empty. LocateAndLoad picks a file for its load mode and otherwise falls back to the open-file
 * dialog; a cancelled dialog ends the program. The dialog and the previous/next commands both go
 * through LoadChosen, which re-reads the earlier file when the new one fails. The previous/next
 * lookup caches a folder listing and picks files by write time.
 */
#include "viewer/capture/data_file_manager.h"

#include "viewer/capture/diagnostics_log.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

#include <array>
#include <cstdio>
#include <system_error>

namespace kvo {
namespace {

namespace fs = std::filesystem;

// Window kinds told to rebuild after a new capture: timelines, event buffer,
// resource usage, memory map.
constexpr std::array<int, 4> kRefreshedKinds = {1, 2, 4, 5};

// Empty text is never a folder, and the error_code overload turns an unreadable path into false
// instead of an exception.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Existence alone is not enough: the file is really opened for reading and closed again at once.
bool CanOpenForReading(const std::string& path) {
    if (!IsFile(path))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// Folder texts compare equal with or without a trailing "/".
bool SameFolder(const std::string& a, const std::string& b) {
    // An empty text matches nothing, not even another empty text.
    if (a.empty() || b.empty())
        return false;
    // Normalizes lexically and strips trailing slashes but keeps a lone "/", so "/data/" and
    // "/data" both become "/data".
    const auto normal = [](const std::string& p) {
        std::string s = fs::path(p).lexically_normal().string();
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    };
    return normal(a) == normal(b);
}

bool HasDataFileExtension(const fs::path& p) {
    const std::string ext = p.extension().string();
    // Only a dot plus three letters passes, matched without regard to case: ".KVO" is accepted and
    // ".kvo2" fails on length.
    if (ext.size() != 4 || ext[0] != '.')
        return false;
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    return lower(ext[1]) == 'k' && lower(ext[2]) == 'v' && lower(ext[3]) == 'o';
}

// Keeps at most bufSize - 1 characters, so bufSize 8 keeps 7; a size of zero or less keeps
// nothing.
std::string CutTo(const std::string& text, int16_t bufSize) {
    return text.substr(0, bufSize > 0 ? static_cast<size_t>(bufSize - 1) : 0);
}

}  // namespace

std::string DefaultDataFileName(const std::tm& t) {
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An out-of-range month falls back to January rather than indexing outside the table.
    const int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
    // For example, tm_mon 2, day 5 and 14:03:09 give "Data_Mar05_14-03-09.kvo".
    return StrFormat("Data_%s%02d_%02d-%02d-%02d.kvo", kMonths[static_cast<size_t>(month)],
                     t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

DataFileManager::DataFileManager(RecentDataFileSettings& recent,
                                 std::string settingsPath,
                                 CaptureLoader& loader,
                                 FileDialogs& dialogs,
                                 Notifier& notifier,
                                 DataFileSession& session)
    : recent_(recent),
      settingsPath_(std::move(settingsPath)),
      loader_(loader),
      dialogs_(dialogs),
      notifier_(notifier),
      session_(session) {
    // The name is cut to the size of the settings field; an empty name leaves path_ equal to the
    // folder.
    SetCurrent(FolderFromSettings(),
               CutTo(recent_.currentDataFile, RecentDataFileSettings::kFileNameSize));
}

std::string DataFileManager::FolderFromSettings() const {
    // "dataPath" is used only while it exists as a folder right now.
    return IsFolder(recent_.dataPath) ? recent_.dataPath : DataFolder();
}

void DataFileManager::SetCurrent(std::string folder, std::string name) {
    folder_ = std::move(folder);
    name_ = std::move(name);
    // With no name the path is just the folder, and CurrentDataFilePath fills in a name later.
    path_ = name_.empty() ? folder_ : JoinPath(folder_, name_);
}

std::string DataFileManager::CurrentDataFilePath() {
    if (name_.empty()) {
        // The default name comes from the session's clock in local time. It is stored, so later
        // calls return the same path.
        const std::time_t now = session_.Now();
        std::tm local{};
        localtime_r(&now, &local);
        SetCurrent(folder_, DefaultDataFileName(local));
    }
    return path_;
}

void DataFileManager::UseDataFile(const std::string& path) {
    const fs::path chosen(path);
    // Nothing is checked or read here: the path is only split into folder and name.
    SetCurrent(chosen.parent_path().string(), chosen.filename().string());
}

bool DataFileManager::LocateAndLoad(int loadMode) {
    if (loadMode == kLoadModeReload) {
        // The plug-in names its newest capture relative to "dataPath".
        SetCurrent(FolderFromSettings(),
                   CutTo(recent_.currentDataFile, RecentDataFileSettings::kFileNameSize));
    }
    // Ask mode goes straight to the dialog. Startup and reload try the current file only when it
    // has a name and exists.
    if ((loadMode == kLoadModeStartup || loadMode == kLoadModeReload) && !name_.empty() &&
        IsFile(path_)) {
        if (loader_.ReadDataFile(path_)) {
            loaded_ = true;
            return true;
        }
        // A file that does not read is treated as missing: the user may pick another.
    }
    if (OpenDataFileDialog())
        return true;
    // False without a cancel means LoadChosen failed and has already re-read the previous file or
    // ended the program.
    if (!dialogCancelled_)
        return false;  // a chosen file failed; its fallback has run
    // The message shows the current path, which may be a freshly made default name.
    notifier_.Show(StrFormat("TracelensError: Data file not found.Searched for:\r%s ",
                             CurrentDataFilePath().c_str()));
    session_.EndProgram(0);
    return false;
}

bool DataFileManager::OpenDataFileDialog() {
    // loaded_ is set before the dialog opens, whatever its outcome.
    loaded_ = true;
    dialogCancelled_ = false;
    const std::string current = CurrentDataFilePath();
    FileDialogRequest request;
    request.filter = kDialogFilter;
    request.defaultExtension = kDefaultExtension;
    // A readable current file is preselected; otherwise the dialog opens in that file's folder,
    // for example when a default name is not on disk yet.
    if (CanOpenForReading(current)) {
        request.initialFile = current;
    } else {
        request.initialFolder = fs::path(current).parent_path().string();
    }
    const std::optional<std::string> chosen = dialogs_.OpenFile(request);
    // An empty choice counts as a cancel.
    if (!chosen || chosen->empty()) {
        dialogCancelled_ = true;
        return false;
    }
    // A dialog choice does not rewrite the recent-files section; only the neighbour commands pass
    // true.
    return LoadChosen(*chosen, false);
}

bool DataFileManager::LoadChosen(const std::string& chosen, bool writeRecentFiles) {
    // These three values are kept so a failed read can be rolled back.
    const std::string previousFolder = folder_;
    const std::string previousName = name_;
    const std::string previousCurrentDataFile = recent_.currentDataFile;

    const fs::path chosenPath(chosen);
    SetCurrent(chosenPath.parent_path().string(), chosenPath.filename().string());
    // The settings entry is updated only for a file inside the settings' "dataPath" folder, which
    // is the folder that entry is read against.
    if (SameFolder(folder_, recent_.dataPath)) {
        recent_.currentDataFile = CutTo(name_, RecentDataFileSettings::kFileNameSize);
    }

    // Pause first, then clear the capture, then read.
    session_.Wait(kWaitBeforeReadMs);
    loader_.ResetCapture();
    bool ok = loader_.ReadDataFile(path_);
    if (!ok) {
        // Back to the capture shown before; the settings must not name the
        // file that failed either.
        SetCurrent(previousFolder, previousName);
        recent_.currentDataFile = previousCurrentDataFile;
        loader_.ResetCapture();
        // The previous file is read again. If that fails too, the program ends with exit code 0.
        // Even on success ok stays false, so the settings are not written and false is returned.
        if (!loader_.ReadDataFile(path_)) {
            session_.EndProgram(0);
            return false;
        }
    }
    if (ok && writeRecentFiles) {
        auto table = RecentDataFilesDirectives(recent_);
        WriteSection(settingsPath_, table, kRecentDataFilesSection);
    }

    // The rescan flag is set when the path shown now equals the start-up mode text.
    session_.SetStackRescanNeeded(path_ == session_.ModeText());
    // Every listed window kind is refreshed with wParam 0, even after a fallback.
    for (int kind : kRefreshedKinds)
        session_.RefreshWindow(kind, 0);
    return ok;
}

bool DataFileManager::OpenNeighbourFile(Direction direction) {
    const std::optional<std::string> chosen = NeighbourFile(direction);
    // The listing is redone by the next call.
    return chosen && LoadChosen(*chosen, true);
}

bool DataFileManager::HasNeighbourFile(Direction direction) {
    // Without a current file there is nothing to be next to (and asking must
    // not make up a default name).
    return !name_.empty() && NeighbourFile(direction).has_value();
}

std::optional<std::string> DataFileManager::NeighbourFile(Direction direction) {
    // The listing is cached per current path and is rebuilt only when that path changes.
    const std::string current = CurrentDataFilePath();
    if (current != listedPath_) {
        listing_.clear();
        listedPath_ = current;
        std::error_code ec;
        // An empty folder means the working directory.
        const std::string folder = folder_.empty() ? std::string(".") : folder_;
        // The first iteration error stops the listing. Entries whose type or time cannot be read
        // are skipped.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fileEc;
            if (!HasDataFileExtension(it->path()) || !it->is_regular_file(fileEc))
                continue;
            const auto time = it->last_write_time(fileEc);
            if (fileEc)
                continue;
            listing_.push_back({it->path().string(), time});
        }
    }

    std::error_code ec;
    // A current file without a readable time counts as the earliest possible time. Then every
    // listed file is newer: next gives the oldest file and previous gives none.
    fs::file_time_type currentTime = fs::last_write_time(current, ec);
    if (ec)
        currentTime = fs::file_time_type::min();

    const ListedFile* newestOlder = nullptr;
    const ListedFile* oldestNewer = nullptr;
    for (const ListedFile& file : listing_) {
        // Files with exactly the current file's time, including the current file itself, fall in
        // neither group.
        if (file.time < currentTime) {
            if (!newestOlder || file.time > newestOlder->time)
                newestOlder = &file;
        } else if (file.time > currentTime) {
            if (!oldestNewer || file.time < oldestNewer->time)
                oldestNewer = &file;
        }
    }
    // For example, with times 10, 20 and 30 and the current file at 20, previous gives 10 and next
    // gives 30.
    const ListedFile* target = direction == Direction::kPrevious ? newestOlder : oldestNewer;
    if (!target)
        return std::nullopt;
    return target->path;
}

void DataFileManager::UpdateTables() {
    // Each timing restarts from a fresh tick; the region and memory-usage tables are timed
    // together under one label.
    uint64_t start = DiagnosticsLog::Tick();
    session_.UpdateTaskTable();
    if (log_)
        log_->LogTiming("UpdateTaskTable=", start);

    start = DiagnosticsLog::Tick();
    session_.UpdateRegionTable();
    session_.UpdateMemoryUsageTable();
    if (log_)
        log_->LogTiming("UpdateMemoryUsageTable=", start);

    start = DiagnosticsLog::Tick();
    session_.MarkProfileTable();
    if (log_)
        log_->LogTiming("UpdateProfileTable=", start);
}

}  // namespace kvo
