#include "viewer/app/app_session.h"

#include <cstdlib>

#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

namespace kvo {

// Reads data files into the session's capture and brings the kernel model
// up to the loaded file.
class AppSession::Loader : public CaptureLoader {
  public:
    explicit Loader(AppSession& session) : session_(session) {}
    void ResetCapture() override {
        session_.UseCaptureOnly();
        session_.trace_->ResetCapture();
    }
    bool ReadDataFile(const std::string& path) override {
        const ReadStatus status = session_.trace_->ReadDataFile(path);
        if (status == ReadStatus::kReadError) {
            session_.EndProgram(0);
            return false;
        }
        if (Loaded(status))
            session_.AfterLoad();
        return Loaded(status);
    }

  private:
    AppSession& session_;
};

AppSession::AppSession(Notifier& notifier, FileDialogs& dialogs, AppSessionHooks hooks)
    : notifier_(notifier), dialogs_(dialogs), hooks_(std::move(hooks)) {}

AppSession::~AppSession() {
    scanner_.reset();
    log_.Close();
}

void AppSession::EndProgram(int code) {
    if (hooks_.endProgram)
        hooks_.endProgram(code);
    else
        std::exit(code);
}

void AppSession::CreateObjects() {
    trace_ = std::make_unique<EventTrace>(notifier_);
    trace_->ResetCapture();
    trace_->startupModeText = &modeText;
    kernel_ = std::make_unique<KernelModel>(trace_->config, notifier_, MakeKernelHooks());
    UseCaptureOnly();
    StackScanHooks scanHooks;
    scanHooks.log = [this](const std::string& text) { log_.LogText(text); };
    scanHooks.showMessage = hooks_.showMessageLater;
    scanHooks.diagnostics = [] { return static_cast<uint32_t>(AppSettings().configs.diagnostics); };
    scanHooks.requestRepaint = hooks_.requestRepaint;
    scanner_ = std::make_unique<StackScanner>(*kernel_, std::move(scanHooks));
    lines_ = std::make_unique<TraceLineSource>(
        *trace_, kernel_->handleTable(),
        [this]() -> const kvoErrorsBaseClass* { return kernel_->errorTable(); });
    loader_ = std::make_unique<Loader>(*this);

    auto& recent = AppSettings().recentDataFiles;
    ReadSection(SettingsFilePath(), RecentDataFilesDirectives(recent), kRecentDataFilesSection);
    DataFileHooks fileHooks;
    fileHooks.refreshWindow = [this](int kind, int wParam) {
        if (hooks_.refreshWindow)
            hooks_.refreshWindow(kind, wParam);
    };
    fileHooks.modeText = [this] { return modeText; };
    fileHooks.endProgram = [this](int code) { EndProgram(code); };
    files_ = std::make_unique<DataFileManager>(recent, SettingsFilePath(), *loader_, dialogs_,
                                               notifier_, std::move(fileHooks));
    if (!commandLineDataFile.empty())
        files_->UseDataFile(commandLineDataFile);
    log_.Open(files_->folder(), AppSettings().configs.diagnostics);
    files_->SetDiagnosticsLog(&log_);
    TableUpdates tables;
    tables.updateTaskTable = [this] { UpdateTaskTable(); };
    tables.updateRegionTable = [this] { UpdateRegionTable(); };
    tables.updateMemoryUsageTable = [this] { UpdateMemoryUsageTable(); };
    tables.markProfileTable = [this] { MarkProfileTable(); };
    files_->SetTableUpdates(std::move(tables));
    // The kernel model gets the port only while the plug-in answers.
    if (hooks_.startChannel)
        port_ = hooks_.startChannel();
}

KernelModelHooks AppSession::MakeKernelHooks() {
    KernelModelHooks kernelHooks;
    kernelHooks.startChannel = hooks_.startChannel;
    kernelHooks.setEventBufEnable = [this](uint32_t mask) { eventBufEnable = mask; };
    kernelHooks.diagnostics = [] {
        return static_cast<uint32_t>(AppSettings().configs.diagnostics);
    };
    kernelHooks.reloadStartupSettings = [this] { ReloadStartupSettings(); };
    kernelHooks.reloadConfigsSection = [] {
        ReadSection(SettingsFilePath(), ConfigsDirectives(AppSettings().configs), kConfigsSection);
    };
    // The capture is loaded before the start-up runs; its tables come back.
    kernelHooks.locateAndLoad = [this] { RestoreCaptureTables(); };
    kernelHooks.resetStackScanResults = [this] {
        if (scanner_)
            scanner_->ResetStackScanResults();
    };
    return kernelHooks;
}

void AppSession::ReloadStartupSettings() {
    if (settingsFileSynced_)
        return;
    settingsFileSynced_ = true;
    SyncSettingsFileVersion(AppSettings(), SettingsFilePath(),
                            static_cast<int32_t>(trace_->tracelensVersion));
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
    KernelConfigRecord& record = trace_->config;
    record.SetCurrentValuesRead(0);
    record.SetPoolDescriptorsLoaded(0);
    record.SetControlBlockTablesLoaded(0);
    record.SetLsrTableRead(0);
    record.SetRecheck(1);
}

void AppSession::RestoreCaptureTables() {
    if (!trace_->flags.dataLoaded)
        return;
    const CaptureTables& tables = trace_->tables;
    if (!tables.handlePairs.empty() || tables.taskRecordCount != 0)
        kernel_->handleTable().LoadFromCapture(tables);
    MarkCaptureTablesRead();
}

void AppSession::MarkCaptureTablesRead() {
    // Tables the capture carries count as read: live reads never replace them.
    const CaptureTables& tables = trace_->tables;
    KernelConfigRecord& record = trace_->config;
    record.SetHandlesRead(tables.handlePairs.empty() ? 0 : 1);
    record.SetTaskRecordsRead(tables.taskRecordCount == 0 ? 0 : 1);
}

void AppSession::UpdateTaskTable() {
    KernelConfigRecord& record = trace_->config;
    const bool armed = record.Recheck() != 0;
    if (!armed && !live_)
        return;  // this capture is shown from the file alone
    if (armed) {
        if (!PortUp()) {
            // Asked once per capture; a later capture asks again.
            record.SetRecheck(0);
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
    liveReady_ = record.TracelensReady();
    kernel_->handleTable().AttachModel(kernel_.get());
    kernel_->RefreshControlBlocks();
}

void AppSession::UpdateRegionTable() {
    uint32_t state = trace_->config.MemoryMapState();
    memoryMap_.BuildModel(state, trace_->config.MpuPresent() != 0,
                          AppSettings().configs.MpuButtonIsEnabled != 0);
    trace_->config.SetMemoryMapState(state);
}

void AppSession::UpdateMemoryUsageTable() {
    resourceRows_.clear();
    const uint32_t version = trace_->kernelVersion;
    if (version < MemUsageView::kFirstKernel)
        return;
    for (const MemUsageRowDef& row : MemUsageShownRows(version)) {
        ResourceUsageRow shown{row, {}};
        if (row.index != 0)
            shown.figures = ReadResourceFigures(trace_->resourceUsage, row.index);
        resourceRows_.push_back(shown);
    }
}

void AppSession::MarkProfileTable() {
    ProfileTable& profile = trace_->profile;
    if (profile.present == 0)
        return;
    // From the file's record: the counters were laid out by it.
    SetUpProfileTable(profile, captureRecord_, profile.header[ProfileTable::kHdrCountsPerTick]);
}

void AppSession::AfterLoad() {
    UseCaptureOnly();
    kernel_->handleTable().LoadFromCapture(trace_->tables);
    kernel_->SetKernelVersion(trace_->kernelVersion);
    kernel_->ResetPoolFlags();
    kernel_->SelectVersionViews();
    lines_->Reset();
    memoryMap_.LoadRegions(trace_->regionTable, trace_->regionCount);
    trace_->config.SetMemoryMapState(0);  // the map is rebuilt for the new table
    captureRecord_ = trace_->config;
    // The handshake word belongs to the link, not to the file: the next
    // check must read the word this session took over to see a restart.
    if (kernel_->initialised())
        trace_->config.SetSymbol(KernelConfigRecord::kTracelensReady, liveReady_);
    ArmLiveRefresh();
}

void AppSession::PrepareSession(int loadMode) {
    if (!Prepared()) {
        CreateObjects();
        files_->LocateAndLoad(loadMode);
        if (hooks_.showDataFilePath)
            hooks_.showDataFilePath(files_->path());
        kernel_->SelectVersionViews();
        return;
    }
    if (loadMode == kLoadModeReload) {
        ReadSection(SettingsFilePath(), RecentDataFilesDirectives(AppSettings().recentDataFiles),
                    kRecentDataFilesSection);
        files_->LocateAndLoad(kLoadModeReload);
        if (hooks_.showDataFilePath)
            hooks_.showDataFilePath(files_->path());
    }
}

void AppSession::ClearDataLoaded() {
    UseCaptureOnly();
    if (trace_)
        trace_->ResetCapture();
}

void AppSession::UpdateTables() {
    if (files_)
        files_->UpdateTables();
}

std::string AppSession::CurrentDataFilePath() {
    return files_ ? files_->CurrentDataFilePath() : std::string();
}

}  // namespace kvo
