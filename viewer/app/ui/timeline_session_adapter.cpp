/*
 * Serves the TimelineSession interface from ChronoscopeApp: most methods forward to the app's
 * session, its data-file manager, its kernel model or the settings, and answer 0, false, empty or
 * null when the session has no trace, kernel or files. Two caches live here. The event-text
 * formatter is remade when the error table, kernel version or data file changes, and is dropped
 * when a data file is loaded, the loaded flag is cleared or the window reopens. The stack-figure
 * source is made on first use once a kernel exists; ShowStackNotices does nothing until it has
 * been made.
 */
#include "viewer/app/ui/timeline_session_adapter.h"

#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/capture/event_text.h"
#include "viewer/platform/notifier.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/error_buffer_source.h"
#include "viewer/timeline/help_topic.h"
#include "viewer/timeline/ui/help_dialog.h"
#include "viewer/timeline/usage_stack_source.h"

namespace kvo {

namespace {
// The clock-mode symbol value that ClockFromTickCount tests for.
constexpr uint32_t kTickCountClock = 3;

// The data-file command's neighbour: -1 previous, +1 next.
DataFileManager::Direction Neighbour(int which) {
    // Any value of zero or more gives next. LoadDataFile handles 0 itself before asking, but
    // HasDataFile passes 0 straight through, so HasDataFile(0) asks about the next file.
    return which < 0 ? DataFileManager::Direction::kPrevious : DataFileManager::Direction::kNext;
}
}  // namespace

TimelineSessionAdapter::TimelineSessionAdapter(ChronoscopeApp& app) : app_(app) {}

TimelineSessionAdapter::~TimelineSessionAdapter() = default;

EventTrace& TimelineSessionAdapter::Trace() {
    // Dereferences without a check: callers need the session to hold a trace.
    return *app_.Session().trace();
}

void TimelineSessionAdapter::EnsureCaptureLoaded() {
    AppSession& s = app_.Session();
    // Loads only when a trace exists and its data is not yet loaded, so repeated calls after a
    // load do nothing.
    if (s.trace() && !s.trace()->flags().dataLoaded)
        s.files()->LocateAndLoad(kLoadModeStartup);
}

void TimelineSessionAdapter::UpdateTables() {
    app_.Session().UpdateTables();
}

std::string TimelineSessionAdapter::DataFilePath() {
    return app_.Session().files() ? app_.Session().files()->path() : std::string();
}

bool TimelineSessionAdapter::LoadDataFile(int which) {
    DataFileManager* files = app_.Session().files();
    if (!files)
        return false;
    // The cached texts belong to the current file, so they are dropped before any load, even when
    // the dialog is then cancelled.
    text_.reset();
    if (which == 0)
        return files->OpenDataFileDialog();
    return files->OpenNeighbourFile(Neighbour(which));
}

bool TimelineSessionAdapter::HasDataFile(int which) {
    DataFileManager* files = app_.Session().files();
    return files != nullptr && files->HasNeighbourFile(Neighbour(which));
}

ConfigSettings& TimelineSessionAdapter::Configs() {
    // The live settings object: edits show at once, and SaveConfigs writes them to the configs
    // section of the settings file.
    return AppSettings().configs;
}

void TimelineSessionAdapter::SaveConfigs() {
    auto table = ConfigsDirectives(AppSettings().configs);
    WriteSection(SettingsFilePath(), table, kConfigsSection);
}

std::string TimelineSessionAdapter::SettingsPath() {
    return SettingsFilePath();
}

Notifier& TimelineSessionAdapter::GetNotifier() {
    return app_.GetNotifier();
}

CaptureExporter& TimelineSessionAdapter::Exporter() {
    return app_.Exporter();
}

uint32_t TimelineSessionAdapter::KernelVersion() {
    // 0 when the session has no trace.
    return app_.Session().trace() ? app_.Session().trace()->kernelVersion() : 0;
}

bool TimelineSessionAdapter::ClockFromTickCount() {
    // True only with a trace whose clock-mode symbol holds kTickCountClock.
    return app_.Session().trace() &&
           app_.Session().trace()->config().ClockMode().value == kTickCountClock;
}

bool TimelineSessionAdapter::HandleTableEmpty() {
    // No kernel counts as an empty handle table.
    return !app_.Session().kernel() || app_.Session().kernel()->handleTable().handleCount() == 0;
}

bool TimelineSessionAdapter::HasTaskTable() {
    return app_.Session().kernel() && app_.Session().kernel()->handleTable().taskRecordCount() > 0;
}

// The stack bytes used for the line's handle; 0 when there is no stack source (no kernel yet) or
// no figures for that handle.
uint32_t TimelineSessionAdapter::StackUsed(const EVENT_LIST_TYPE& line) {
    StackFigureSource* stacks = StackSource();
    if (stacks == nullptr)
        return 0;
    const std::optional<TaskStackFigures> task = stacks->TaskFigures(line.handle);
    return task ? task->stack.used : 0;
}

void TimelineSessionAdapter::StopStackScan() {
    if (StackScanner* scanner = app_.Session().scanner())
        scanner->StopTheScanStacksThread();
}

StackFigureSource* TimelineSessionAdapter::StackSource() {
    AppSession& s = app_.Session();
    // Made on the first call that finds a kernel, with the scanner the session has at that moment,
    // and kept from then on; calls before a kernel exists return null and try again next time.
    if (!stacks_ && s.kernel())
        stacks_ = std::make_unique<SessionStackFigures>(*s.kernel(), s.scanner());
    return stacks_.get();
}

void TimelineSessionAdapter::BeginStackPaint() {
    AppSession& s = app_.Session();
    if (!StackSource() || !s.files())
        return;
    // The capture the program was started for is the one on the target.
    stacks_->BeginStackPaint(s.files()->path() == s.modeText);
}

void TimelineSessionAdapter::ShowStackNotices() {
    if (!stacks_)
        return;
    // The notice is taken for the current data file and shown through the notifier; with none
    // pending nothing is shown.
    if (const std::optional<std::string> text = stacks_->TakeLsrNotice(DataFilePath()))
        GetNotifier().Show(*text);
}

ProfileTable* TimelineSessionAdapter::ProfileCounters() {
    EventTrace* trace = app_.Session().trace();
    return trace != nullptr ? &trace->LiveProfile() : nullptr;
}

ProfileLineFacts TimelineSessionAdapter::ProfileFacts() {
    AppSession& s = app_.Session();
    // Fields stay at their defaults when there is no trace or no kernel; the names and pairs point
    // into the kernel's handle table.
    ProfileLineFacts facts;
    if (s.trace() != nullptr) {
        facts.numTasks = s.trace()->config().NumTasks();
        facts.ticksPerSecond = s.trace()->config().TicksPerSecond();
    }
    if (s.kernel() != nullptr) {
        const HandleTable& handles = s.kernel()->handleTable();
        facts.pairs = &handles.pairs();
        facts.names = &handles.names();
    }
    return facts;
}

ErrorBufferInfo TimelineSessionAdapter::ErrorBuffer() {
    AppSession& s = app_.Session();
    if (!s.trace() || !s.kernel())
        return {};
    KernelModel& kernel = *s.kernel();
    // Target access is passed only for a live target; otherwise null.
    return MakeErrorBufferInfo({s.trace()->config(), s.trace()->dataFileVersion(),
                                kernel.errorTable(), &kernel.handleTable(),
                                s.LiveTarget() ? &kernel.access() : nullptr});
}

std::vector<std::string> TimelineSessionAdapter::EventDetail(int32_t recordIndex,
                                                             const EVENT_LIST_TYPE& line) {
    AppSession& s = app_.Session();
    if (!s.trace() || !s.kernel())
        return {};
    const kvoErrorsBaseClass* errors = s.kernel()->errorTable();
    const TextSource source{errors, s.trace()->kernelVersion(), s.trace()->currentDataFile()};
    // TextSource compares error-table address, kernel version and file name by value, so a change
    // in any one remakes the formatter; for example, the same file read under another kernel
    // version is formatted afresh.
    if (!text_ || textFor_ != source) {
        text_ = std::make_unique<EventText>(*s.trace(), s.kernel()->handleTable(), errors);
        textFor_ = source;
    }
    kvo::EventDetail detail;
    // An empty list when the record cannot be formatted.
    if (!text_->FormatEventDetail(recordIndex, &line, detail))
        return {};
    return std::vector<std::string>(detail.begin(), detail.end());
}

void TimelineSessionAdapter::ShowOptions() {
    // The timelines window is the parent for the options and help dialogs.
    app_.ShowOptions(app_.Window(kKindTimelines));
}

void TimelineSessionAdapter::ShowHelp() {
    ShowHelpTopic(app_.Window(kKindTimelines), kGraphicalAnalysisHelpTopic);
}

void TimelineSessionAdapter::ClearDataLoaded() {
    text_.reset();
    app_.Session().ClearDataLoaded();
}

void TimelineSessionAdapter::Reopen(int loadMode) {
    // Another window may have loaded a capture of another kernel.
    text_.reset();
    // The reopen is queued rather than done here.
    app_.OpenAnalysisWindowLater(kKindTimelines, loadMode);
}

void TimelineSessionAdapter::WindowCreated(int windowKind) {
    // Announces the new window to the live window with the window kind as the message parameter.
    app_.PostToLiveWindow(app_.Messages().startingUp, static_cast<uint64_t>(windowKind));
}

void TimelineSessionAdapter::WindowClosed() {
    app_.AnalysisWindowClosed(kKindTimelines);
}

}  // namespace kvo
