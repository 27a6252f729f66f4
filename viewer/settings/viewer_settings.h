#pragma once
// The viewer's settings: the variables of each section of the settings file
// with their defaults, and the directive tables that bind them to keys.

#include "viewer/settings/directive.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

inline constexpr char kConfigsSection[] = "[CONFIGS]";
inline constexpr char kTracelensConfigsSection[] = "[TRACELENS_CONFIGS]";
inline constexpr char kRecentDataFilesSection[] = "[RECENT_DATA_FILES]";
inline constexpr char kTopLevelItemSortSection[] = "[TOP_LEVEL_ITEM_SORT]";

// [CONFIGS]
struct ConfigSettings {
    int32_t leftTimeLinePaneWidth = 162;
    int32_t crosshairButtonEnabled = 0;
    int32_t dataButtonEnabled = 0;
    int32_t clientFontSize = 12;
    int32_t windowAction = 0;
    int32_t displayHorizGuideLines = 0;
    int32_t displayVertGuideLines = 0;
    int32_t eventBufColor = 1;
    int32_t diagnostics = 0;  // bit 0x02 opens the diagnostics log
    int32_t lastTopLevelIndex = 0;
    int32_t memMapUnknownAreaLength = 500;
    int32_t stackScanTimeoutSeconds = 3;
    int32_t MpuButtonIsEnabled = 0;
};

// [TRACELENS_CONFIGS]
struct TracelensConfigSettings {
    int32_t TracelensVersion = 0;
    int32_t iniFileVersion = 3;
};

// [RECENT_DATA_FILES]; the plug-in fills dataPath and currentDataFile.
struct RecentDataFileSettings {
    static constexpr int kDataFileCount = 30;
    static constexpr int16_t kDataPathSize = 260;
    static constexpr int16_t kFileNameSize = 64;

    int32_t dataFileIndex = 0;
    int32_t maxFilesToSave = 20;
    std::string dataPath;
    std::string currentDataFile;
    std::array<std::string, kDataFileCount> dataFile{};
};

// [TOP_LEVEL_ITEM_SORT]: the plug-in's display order of its top-level items.
struct TopLevelItemSortSettings {
    static constexpr int kItemCount = 26;
    static const std::array<const char*, kItemCount> kItemNames;
    std::array<int32_t, kItemCount> order = DefaultOrder();

    static constexpr std::array<int32_t, kItemCount> DefaultOrder() {
        std::array<int32_t, kItemCount> o{};
        for (int i = 0; i < kItemCount; ++i)
            o[static_cast<size_t>(i)] = i;
        return o;
    }
};

std::vector<Directive> ConfigsDirectives(ConfigSettings& s);
std::vector<Directive> TracelensConfigsDirectives(TracelensConfigSettings& s);
std::vector<Directive> RecentDataFilesDirectives(RecentDataFileSettings& s);
std::vector<Directive> TopLevelItemSortDirectives(TopLevelItemSortSettings& s);

// All settings of the viewer in one object.
struct ViewerSettings {
    ConfigSettings configs;
    TracelensConfigSettings tracelensConfigs;
    RecentDataFileSettings recentDataFiles;
    TopLevelItemSortSettings topLevelItemSort;
};

// The process-wide settings (one set per program run).
ViewerSettings& AppSettings();

// The once-per-run check of the file's layout: reads [TRACELENS_CONFIGS],
// writes it back when the stored TracelensVersion differs from the current
// word, and when iniFileVersion is below 3 sets it to 3 and writes [CONFIGS],
// [TOP_LEVEL_ITEM_SORT] and [TRACELENS_CONFIGS] with the current values.
void SyncSettingsFileVersion(ViewerSettings& settings,
                             const std::string& path,
                             int32_t currentTracelensVersion);

}  // namespace kvo
