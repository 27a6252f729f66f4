/*
 * Builds, for each settings section, a table of directives that binds a key of the settings file
 * to a field of the struct passed in. Reading or writing a section goes through that same table,
 * and SyncSettingsFileVersion relies on this when it reads [TRACELENS_CONFIGS] and then checks the
 * struct. AppSettings holds the one process-wide ViewerSettings. SyncSettingsFileVersion uses the
 * tables to rewrite sections when the stored version word differs or the layout number is below 3.
 */
#include "viewer/settings/viewer_settings.h"

#include "viewer/settings/settings_file.h"

namespace kvo {

// Keys of [TOP_LEVEL_ITEM_SORT]. Entry k is the key of order[k], so the list must keep exactly
// kItemCount (26) names in slot order.
const std::array<const char*, TopLevelItemSortSettings::kItemCount>
    TopLevelItemSortSettings::kItemNames = {
        "Ready Queue", "LSR Queue",     "LSRs",        "Tasks",       "Stacks",    "MPA",
        "MPU",         "Heap",          "Semaphores",  "Mutexes",     "Exchanges", "Messages",
        "Blocks",      "Event Queues",  "Event Flags", "Timers",      "Pipes",     "Print",
        "User",        "Config Values", "Handles",     "Diagnostics", "Corvane",   "Delmoor",
        "Fennaly",     "Galtrope"};

// The key strings are the names stored in the file. Renaming a key leaves the value already saved
// under the old name unread.
std::vector<Directive> ConfigsDirectives(ConfigSettings& s) {
    return {
        Directive::Long("leftTimeLinePaneWidth", s.leftTimeLinePaneWidth),
        Directive::Int("crosshairButtonEnabled", s.crosshairButtonEnabled),
        Directive::Int("dataButtonEnabled", s.dataButtonEnabled),
        Directive::Int("clientFontSize", s.clientFontSize),
        Directive::Int("windowAction", s.windowAction),
        Directive::Int("displayHorizGuideLines", s.displayHorizGuideLines),
        Directive::Int("displayVertGuideLines", s.displayVertGuideLines),
        Directive::Long("eventBufColor", s.eventBufColor),
        Directive::Long("diagnostics", s.diagnostics),
        Directive::Int("lastTopLevelIndex", s.lastTopLevelIndex),
        Directive::Int("memMapUnknownAreaLength", s.memMapUnknownAreaLength),
        Directive::Int("stackScanTimeoutSeconds", s.stackScanTimeoutSeconds),
        Directive::Long("MpuButtonIsEnabled", s.MpuButtonIsEnabled),
    };
}

std::vector<Directive> TracelensConfigsDirectives(TracelensConfigSettings& s) {
    return {
        Directive::Int("TracelensVersion", s.TracelensVersion),
        Directive::Long("iniFileVersion", s.iniFileVersion),
    };
}

// Four fixed keys come first, then dataFile0 to dataFile29. Each text key carries its size limit:
// 260 for dataPath and 64 for the file names.
std::vector<Directive> RecentDataFilesDirectives(RecentDataFileSettings& s) {
    std::vector<Directive> table = {
        Directive::Int("dataFileIndex", s.dataFileIndex),
        Directive::Int("maxFilesToSave", s.maxFilesToSave),
        Directive::Text("dataPath", s.dataPath, RecentDataFileSettings::kDataPathSize),
        Directive::Text("currentDataFile", s.currentDataFile,
                        RecentDataFileSettings::kFileNameSize),
    };
    for (int i = 0; i < RecentDataFileSettings::kDataFileCount; ++i) {
        table.push_back(Directive::Text("dataFile" + std::to_string(i),
                                        s.dataFile[static_cast<size_t>(i)],
                                        RecentDataFileSettings::kFileNameSize));
    }
    return table;
}

// Binds each item name to its slot of order. With the default order, the key "Tasks" (index 3)
// holds 3.
std::vector<Directive> TopLevelItemSortDirectives(TopLevelItemSortSettings& s) {
    std::vector<Directive> table;
    for (int i = 0; i < TopLevelItemSortSettings::kItemCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        table.push_back(Directive::Int(TopLevelItemSortSettings::kItemNames[k], s.order[k]));
    }
    return table;
}

// A function-local static, built on the first call and shared by every later caller.
ViewerSettings& AppSettings() {
    static ViewerSettings settings;
    return settings;
}

void SyncSettingsFileVersion(ViewerSettings& settings,
                             const std::string& path,
                             int32_t currentTracelensVersion) {
    // The section is read into settings first, so the checks below compare against the values
    // stored in the file.
    auto tracelens = TracelensConfigsDirectives(settings.tracelensConfigs);
    ReadSection(path, tracelens, kTracelensConfigsSection);
    // Writing the section writes both of its keys, and iniFileVersion goes out unchanged here.
    if (settings.tracelensConfigs.TracelensVersion != currentTracelensVersion) {
        settings.tracelensConfigs.TracelensVersion = currentTracelensVersion;
        WriteSection(path, tracelens, kTracelensConfigsSection);
    }
    // For a layout older than 3, whatever settings holds at this point is written for [CONFIGS]
    // and [TOP_LEVEL_ITEM_SORT]. The version section, now carrying 3, is written last.
    // [RECENT_DATA_FILES] is not written.
    if (settings.tracelensConfigs.iniFileVersion < 3) {
        settings.tracelensConfigs.iniFileVersion = 3;
        auto configs = ConfigsDirectives(settings.configs);
        WriteSection(path, configs, kConfigsSection);
        auto sort = TopLevelItemSortDirectives(settings.topLevelItemSort);
        WriteSection(path, sort, kTopLevelItemSortSection);
        WriteSection(path, tracelens, kTracelensConfigsSection);
    }
}

}  // namespace kvo
