#include "viewer/app/app_session.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "viewer/kernel/kernel_release.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

namespace kvo {

namespace {

uint32_t DiagnosticsSetting() {
    return static_cast<uint32_t>(AppSettings().configs.diagnostics);
}

}  // namespace

// Reads data files into the session's capture and brings the kernel model
// up to the loaded file.
class AppSession::Loader : public CaptureLoader {
  public:
    explicit Loader(AppSession& session) : session_(session) {}
    void ResetCapture() override {
        session_.UseCaptureOnly();
        session_.trace_->ResetCapture();
        session_.TakeStateFromCapture();
    }
    bool ReadDataFile(const std::string& path) override {
        const ReadStatus status = session_.trace_->ReadDataFile(path);
        session_.TakeStateFromCapture();
        if (status == ReadStatus::kReadError) {
            session_.host_.EndProgram(0);
            return false;
        }
        if (Loaded(status))
            session_.AfterLoad();
        return Loaded(status);
    }

  private:
    AppSession& session_;
};

// The data-file manager's view of the session.
class AppSession::FileSession final : public DataFileSession {
  public:
    explicit FileSession(AppSession& session) : session_(session) {}

    void RefreshWindow(int kind, int wParam) override {
        session_.host_.RefreshWindow(kind, wParam);
    }
    void SetStackRescanNeeded(bool needed) override {
        if (session_.scanner_)
            session_.scanner_->SetRescanNeeded(needed);
    }
    std::string ModeText() override { return session_.modeText; }
    void EndProgram(int exitCode) override { session_.host_.EndProgram(exitCode); }
    void Wait(int milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    std::time_t Now() override { return std::time(nullptr); }
    void UpdateTaskTable() override { session_.UpdateTaskTable(); }
    void UpdateRegionTable() override { session_.UpdateRegionTable(); }
    void UpdateMemoryUsageTable() override { session_.UpdateMemoryUsageTable(); }
    void MarkProfileTable() override { session_.MarkProfileTable(); }

  private:
    AppSession& session_;
};

// The kernel model's view of the session during the live start-up.
class AppSession::KernelSession final : public KernelModelSession {
  public:
    explicit KernelSession(AppSession& session) : session_(session) {}

    TargetPort* StartChannel() override { return session_.host_.StartChannel(); }
    uint32_t Diagnostics() override { return DiagnosticsSetting(); }
    void ReloadStartupSettings() override { session_.ReloadStartupSettings(); }
    void ReloadConfigsSection() override {
        ReadSection(SettingsFilePath(), ConfigsDirectives(AppSettings().configs), kConfigsSection);
    }
    // The session made its objects before any start-up can run.
    void CreateSessionObjects() override {}
    void AddMemoryRegion(const std::string& name,
                         uint32_t address,
                         uint32_t size,
                         uint32_t type) override {
        MemoryRegion region;
        region.start = address;
        region.size = size;
        region.end = address + size - 1;
        region.type = type;
        region.name = CutRegionName(name);
        session_.RememberTargetRegion(region);
    }
    void ResetProfileTables(bool profilingBuiltIn) override {
        session_.ResetProfileTables(profilingBuiltIn);
    }
    // The capture is loaded before the start-up runs; its tables come back.
    void LocateAndLoad() override { session_.RestoreCaptureTables(); }
    void ResetStackScanResults() override {
        if (session_.scanner_)
            session_.scanner_->ResetStackScanResults();
    }
    void SetEventBufEnable(uint32_t mask) override { session_.eventBufEnable = mask; }

  private:
    AppSession& session_;
};

// The stack scanner's view of the session; called from its worker thread too.
class AppSession::ScanSession final : public StackScanSession {
  public:
    explicit ScanSession(AppSession& session) : session_(session) {}

    void Log(const std::string& line) override { session_.log_.LogText(line); }
    void ShowMessage(const std::string& text) override { session_.host_.ShowMessageLater(text); }
    uint32_t Diagnostics() override { return DiagnosticsSetting(); }
    void RequestRepaint() override { session_.host_.RequestRepaint(); }

  private:
    AppSession& session_;
};

// The event text's error names: the table of the kernel version loaded last.
class AppSession::ErrorNames final : public ErrorTableSource {
  public:
    explicit ErrorNames(AppSession& session) : session_(session) {}

    const kvoErrorsBaseClass* ErrorTable() const override {
        return session_.kernel_ ? session_.kernel_->errorTable() : nullptr;
    }

  private:
    AppSession& session_;
};

AppSession::AppSession(Notifier& notifier, FileDialogs& dialogs, AppSessionHost& host)
    : notifier_(notifier),
      dialogs_(dialogs),
      host_(host),
      fileSession_(std::make_unique<FileSession>(*this)),
      kernelSession_(std::make_unique<KernelSession>(*this)),
      scanSession_(std::make_unique<ScanSession>(*this)),
      errorNames_(std::make_unique<ErrorNames>(*this)) {}

AppSession::~AppSession() {
    scanner_.reset();
    log_.Close();
}

void AppSession::CreateObjects() {
    trace_ = std::make_unique<EventTrace>(notifier_);
    trace_->ResetCapture();
    trace_->SetStartupModeText(&modeText);
    // The windows work from the decoded records: the file is mapped while
    // it is decoded, never copied.
    trace_->SetReadScope({.keepRawBuffer = false});
    kernel_ = std::make_unique<KernelModel>(trace_->LiveConfig(), notifier_, *kernelSession_);
    UseCaptureOnly();
    scanner_ = std::make_unique<StackScanner>(*kernel_, *scanSession_);
    lines_ = std::make_unique<TraceLineSource>(*trace_, kernel_->handleTable(), *errorNames_);
    loader_ = std::make_unique<Loader>(*this);
    trace_->SetLoadProgress([this](LoadStep step) {
        if (loadProgress)
            loadProgress(step);
    });

    auto& recent = AppSettings().recentDataFiles;
    ReadSection(SettingsFilePath(), RecentDataFilesDirectives(recent), kRecentDataFilesSection);
    files_ = std::make_unique<DataFileManager>(recent, SettingsFilePath(), *loader_, dialogs_,
                                               notifier_, *fileSession_);
    if (!commandLineDataFile.empty())
        files_->UseDataFile(commandLineDataFile);
    log_.Open(files_->folder(), AppSettings().configs.diagnostics);
    files_->SetDiagnosticsLog(&log_);
    // The kernel model gets the port only while the plug-in answers.
    port_ = host_.StartChannel();
}

void AppSession::ReloadStartupSettings() {
    if (settingsFileSynced_)
        return;
    settingsFileSynced_ = true;
    SyncSettingsFileVersion(AppSettings(), SettingsFilePath(),
                            static_cast<int32_t>(trace_->tracelensVersion()));
}

void AppSession::UseCaptureOnly() {
    live_ = false;
    if (kernel_) {
        kernel_->handleTable().AttachModel(nullptr);
        kernel_->SetPort(nullptr);
    }
}

bool AppSession::PortUp() const {
    return port_ != nullptr && port_->IsUp();
}

void AppSession::ArmLiveRefresh() {
    // The file's writer left its own values in these words; they say
    // nothing about what this session has read from the target.
    MarkCaptureTablesRead();
    SessionState& state = kernel_->state();
    state.currentValuesRead = 0;
    state.poolDescriptorsLoaded = 0;
    state.controlBlockTablesLoaded = 0;
    state.lsrTableRead = 0;
    state.recheck = 1;
}

void AppSession::TakeStateFromCapture() {
    // A data file carries the words in its record; a reset record holds
    // their starting values.
    if (kernel_)
        kernel_->state() = SessionState::From(trace_->config());
}

void AppSession::RestoreCaptureTables() {
    if (!trace_->flags().dataLoaded)
        return;
    const CaptureTables& tables = trace_->tables();
    if (!tables.handlePairs.empty() || tables.taskRecordCount != 0)
        kernel_->handleTable().LoadFromCapture(tables);
    MarkCaptureTablesRead();
}

void AppSession::MarkCaptureTablesRead() {
    // Tables the capture carries count as read: live reads never replace them.
    const CaptureTables& tables = trace_->tables();
    SessionState& state = kernel_->state();
    state.handlesRead = tables.handlePairs.empty() ? 0 : 1;
    state.taskRecordsRead = tables.taskRecordCount == 0 ? 0 : 1;
}

void AppSession::UpdateTaskTable() {
    SessionState& state = kernel_->state();
    const bool armed = state.recheck != 0;
    if (!armed && !live_)
        return;  // this capture is shown from the file alone
    if (armed) {
        // A link the plug-in stopped (command 6) must come back before the
        // ping: a later capture, a new server or a restarted target finds it.
        port_ = host_.StartChannel();
        if (!PortUp()) {
            // Asked once per capture; a later capture asks again.
            state.recheck = 0;
            UseCaptureOnly();
            return;
        }
        kernel_->SetPort(port_);
    }
    if (!kernel_->CheckTarget()) {
        UseCaptureOnly();
        return;
    }
    // A view made while the session had only the file knows no extension
    // words of the target's control blocks.
    if (armed && kernel_->tcbView() != nullptr)
        kernel_->tcbView()->reloadSize();
    live_ = true;
    liveReady_ = trace_->config().TracelensReady();
    kernel_->handleTable().AttachModel(kernel_.get());
    kernel_->RefreshControlBlocks();
    AddTargetRegions();
}

void AppSession::RememberTargetRegion(const MemoryRegion& region) {
    // A restarted target reports its areas again; the newer report counts.
    std::erase_if(targetRegions_,
                  [&region](const MemoryRegion& known) { return known.name == region.name; });
    targetRegions_.push_back(region);
}

void AppSession::AddTargetRegions() {
    bool added = false;
    for (const MemoryRegion& region : targetRegions_) {
        const std::vector<MemoryRegion>& table = memoryMap_.Regions();
        const bool present =
            std::any_of(table.begin(), table.end(), [&region](const MemoryRegion& r) {
                return r.start == region.start && r.type == region.type && r.name == region.name;
            });
        if (!present &&
            memoryMap_.AddRegion(region.start, region.size, 0, 0, region.type, region.name) != 0)
            added = true;
    }
    if (added)
        kernel_->state().memoryMapState = 0;  // the map is rebuilt with them
}

void AppSession::ResetProfileTables(bool profilingBuiltIn) {
    // The load that follows a reset brings a capture's own frames back as
    // they were; a capture without them gets a table of the target's size.
    ProfileTable& profile = trace_->LiveProfile();
    if (profile.present != 0)
        return;
    const uint32_t countsPerTick = profile.header[ProfileTable::kHdrCountsPerTick];
    profile.Reset();
    if (profilingBuiltIn)
        SetUpProfileTable(profile, trace_->config(), countsPerTick);
}

void AppSession::UpdateRegionTable() {
    memoryMap_.BuildModel(kernel_->state().memoryMapState, trace_->config().MpuPresent() != 0,
                          AppSettings().configs.MpuButtonIsEnabled != 0);
}

void AppSession::UpdateMemoryUsageTable() {
    resourceRows_.clear();
    const uint32_t version = trace_->kernelVersion();
    if (KernelRelease{version} < MemUsageView::kFirstKernel)
        return;
    for (const MemUsageRowDef& row : MemUsageShownRows(version)) {
        ResourceUsageRow shown{row, {}};
        if (row.index != 0)
            shown.figures = ReadResourceFigures(trace_->resourceUsage(), row.index);
        resourceRows_.push_back(shown);
    }
}

void AppSession::MarkProfileTable() {
    ProfileTable& profile = trace_->LiveProfile();
    if (profile.present == 0)
        return;
    // From the file's record: the counters were laid out by it.
    SetUpProfileTable(profile, captureRecord_, profile.header[ProfileTable::kHdrCountsPerTick]);
}

void AppSession::AfterLoad() {
    UseCaptureOnly();
    kernel_->handleTable().LoadFromCapture(trace_->tables());
    kernel_->SetKernelVersion(trace_->kernelVersion());
    kernel_->ResetPoolFlags();
    kernel_->SelectVersionViews();
    lines_->Reset();
    memoryMap_.LoadRegions(trace_->regionTable(), trace_->regionCount());
    kernel_->state().memoryMapState = 0;  // the map is rebuilt for the new table
    captureRecord_ = trace_->config();
    // The handshake word belongs to the link, not to the file: the next
    // check must read the word this session took over to see a restart.
    if (kernel_->initialised())
        trace_->LiveConfig().SetSymbol(KernelConfigRecord::kTracelensReady, liveReady_);
    ArmLiveRefresh();
    host_.ShowDataFilePath(files_->path());
}

void AppSession::PrepareSession(int loadMode) {
    if (!Prepared()) {
        CreateObjects();
        files_->LocateAndLoad(loadMode);
        kernel_->SelectVersionViews();
        return;
    }
    if (loadMode == kLoadModeReload) {
        ReadSection(SettingsFilePath(), RecentDataFilesDirectives(AppSettings().recentDataFiles),
                    kRecentDataFilesSection);
        files_->LocateAndLoad(kLoadModeReload);
    }
}

void AppSession::ClearDataLoaded() {
    UseCaptureOnly();
    if (trace_)
        trace_->ResetCapture();
    TakeStateFromCapture();
}

void AppSession::UpdateTables() {
    if (files_)
        files_->UpdateTables();
}

std::string AppSession::CurrentDataFilePath() {
    return files_ ? files_->CurrentDataFilePath() : std::string();
}

}  // namespace kvo
