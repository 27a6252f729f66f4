/*
 * Serves the memory map window from the application. Kernel facts come from the session's trace
 * and kernel and fall back to an empty, zero or false value while either is missing. Settings live
 * in AppSettings().configs, and each setter rewrites the whole configs section of the settings
 * file at once. Data-file commands go to the session's DataFileManager and do nothing without one,
 * and closing saves the window's placement before telling the application.
 */
#include "viewer/app/ui/memmap_session_adapter.h"

#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/link/link_thread.h"
#include "viewer/memmap/memmap_environment.h"
#include "viewer/platform/notifier.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/ui/qt_placement_window.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/help_topic.h"
#include "viewer/timeline/ui/help_dialog.h"

namespace kvo {

namespace {
// Writes every configs value, not only the one just changed, into the configs section of the
// settings file.
void WriteConfigs() {
    auto table = ConfigsDirectives(AppSettings().configs);
    WriteSection(SettingsFilePath(), table, kConfigsSection);
}
}  // namespace

MemMapEnvironment MemMapSessionAdapter::Environment() {
    AppSession& s = app_.Session();
    // Both a trace and a kernel are needed; otherwise the environment is default-constructed.
    if (!s.trace() || !s.kernel())
        return {};
    return MakeMemMapEnvironment(s.trace()->config(), s.kernel()->handleTable(),
                                 s.trace()->kernelVersion());
}

uint32_t MemMapSessionAdapter::MemoryMapState() {
    // Reads 0 while no kernel is loaded; SetMemoryMapState likewise drops the value then.
    return app_.Session().kernel() ? app_.Session().kernel()->state().memoryMapState : 0;
}

void MemMapSessionAdapter::SetMemoryMapState(uint32_t value) {
    if (app_.Session().kernel())
        app_.Session().kernel()->state().memoryMapState = value;
}

bool MemMapSessionAdapter::MpuPresent() {
    return app_.Session().trace() && app_.Session().trace()->config().MpuPresent() != 0;
}

bool MemMapSessionAdapter::TargetBigEndian() {
    // True only when a trace is loaded and bit 0x40 of its version word is set.
    return app_.Session().trace() && (app_.Session().trace()->tracelensVersion() & 0x40) != 0;
}

bool MemMapSessionAdapter::MpuSetting() {
    // Read from the settings, not from the capture, unlike MpuPresent.
    return AppSettings().configs.MpuButtonIsEnabled != 0;
}

void MemMapSessionAdapter::SetMpuSetting(bool on) {
    AppSettings().configs.MpuButtonIsEnabled = on ? 1 : 0;
    WriteConfigs();
}

int32_t MemMapSessionAdapter::UnknownAreaLength() {
    return AppSettings().configs.memMapUnknownAreaLength;
}

void MemMapSessionAdapter::SetUnknownAreaLength(int32_t length) {
    AppSettings().configs.memMapUnknownAreaLength = length;
    WriteConfigs();
}

void MemMapSessionAdapter::SetDetailShownSetting(bool shown) {
    AppSettings().configs.dataButtonEnabled = shown ? 1 : 0;
    WriteConfigs();
}

TargetAccess* MemMapSessionAdapter::Target() {
    // Null unless both a kernel and a running channel exist; the access object is the kernel's
    // own, not a copy.
    if (!app_.Session().kernel() || !CurrentChannel())
        return nullptr;
    return &app_.Session().kernel()->access();
}

Clipboard* MemMapSessionAdapter::GetClipboard() {
    return &app_.GetClipboard();
}

void MemMapSessionAdapter::LoadDataFile(int which) {
    DataFileManager* files = app_.Session().files();
    if (!files)
        return;
    // Zero opens the file dialog, a negative value the previous file and a positive one the next;
    // for example -1 goes back one file and 3 goes forward.
    if (which == 0)
        files->OpenDataFileDialog();
    else
        files->OpenNeighbourFile(which < 0 ? DataFileManager::Direction::kPrevious
                                           : DataFileManager::Direction::kNext);
}

std::string MemMapSessionAdapter::DataFilePath() {
    // An empty path while no file manager exists.
    return app_.Session().files() ? app_.Session().files()->path() : std::string();
}

void MemMapSessionAdapter::UpdateTables() {
    app_.Session().UpdateTables();
}

void MemMapSessionAdapter::ShowMessage(const std::string& text) {
    app_.GetNotifier().Show(text);
}

void MemMapSessionAdapter::ShowOptions() {
    app_.ShowOptions(app_.Window(kKindMemoryMap));
}

void MemMapSessionAdapter::ShowHelp() {
    ShowHelpTopic(app_.Window(kKindMemoryMap), kMemoryMapHelpTopic);
}

void MemMapSessionAdapter::WindowClosed() {
    // The placement is saved first, while the application still returns the window for this kind,
    // and only then is the close reported.
    if (QWidget* window = app_.Window(kKindMemoryMap)) {
        QtPlacementWindow placement(window);
        SavePlacement(placement, SettingsFilePath(), kMemmapPlacementSection);
    }
    app_.AnalysisWindowClosed(kKindMemoryMap);
}

}  // namespace kvo
