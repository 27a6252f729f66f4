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
    void ResetCapture() override { session_.trace_->ResetCapture(); }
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
    KernelModelHooks kernelHooks;
    kernelHooks.startChannel = hooks_.startChannel;
    kernelHooks.setEventBufEnable = [this](uint32_t mask) { eventBufEnable = mask; };
    kernelHooks.diagnostics = [] {
        return static_cast<uint32_t>(AppSettings().configs.diagnostics);
    };
    kernel_ = std::make_unique<KernelModel>(trace_->config, notifier_, std::move(kernelHooks));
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
    log_.Open(files_->folder(), AppSettings().configs.diagnostics);
    files_->SetDiagnosticsLog(&log_);
    if (hooks_.startChannel)
        kernel_->SetPort(hooks_.startChannel());
}

void AppSession::AfterLoad() {
    kernel_->handleTable().LoadFromCapture(trace_->tables);
    kernel_->SetKernelVersion(trace_->kernelVersion);
    kernel_->ResetPoolFlags();
    kernel_->SelectVersionViews();
    lines_->Reset();
    memoryMap_.LoadRegions(trace_->regionTable, trace_->regionCount);
    trace_->config.SetMemoryMapState(0);  // the map is rebuilt for the new table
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
