/*
 * The application object: it owns the session, the platform services (its own Qt ones where the
 * given services are null), the window bus and one opener for each analysis window kind. The
 * nested adapter classes give each window and the session the view of the application they need,
 * forwarding to the session, the settings file and the bus. Main frame commands open windows
 * through OpenAnalysisWindow, which prepares the session, replaces any open window of that kind,
 * and holds live-window posts made while a window is built until it listens on the bus. EndProgram
 * keeps the first exit code, and the ended_ flag it sets stops any later opening.
 */
#include "viewer/app/ui/chronoscope_app.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "viewer/app/option_dlg.h"
#include "viewer/app/startup_mode.h"
#include "viewer/app/ui/about_box.h"
#include "viewer/app/ui/load_progress_dialog.h"
#include "viewer/app/ui/main_frame.h"
#include "viewer/app/ui/memmap_session_adapter.h"
#include "viewer/app/ui/option_dlg.h"
#include "viewer/app/ui/timeline_session_adapter.h"
#include "viewer/eventbuffer/log_frame_session.h"
#include "viewer/eventbuffer/ui/log_frame.h"
#include "viewer/link/channel_target_port.h"
#include "viewer/link/link_thread.h"
#include "viewer/memmap/ui/memmap_window_frame.h"
#include "viewer/platform/ui/qt_clipboard.h"
#include "viewer/platform/ui/qt_file_dialogs.h"
#include "viewer/platform/ui/qt_notifier.h"
#include "viewer/platform/ui/qt_window_bus_listener.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/ui/qt_placement_window.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/help_topic.h"
#include "viewer/timeline/ui/help_dialog.h"
#include "viewer/timeline/ui/mem_usage_window.h"
#include "viewer/timeline/ui/open_timeline_window.h"
#include "viewer/timeline/ui/split_window_frame.h"

namespace kvo {

// The event buffer window's view of the application.
class ChronoscopeApp::EventBufferSession : public LogFrameSession {
  public:
    explicit EventBufferSession(ChronoscopeApp& app) : app_(app) {}

    const EventLineSource& Lines() override { return *app_.Session().lines(); }
    // Loads only when a trace exists but its data is not loaded yet, and then in start-up mode.
    void EnsureCaptureLoaded() override {
        AppSession& s = app_.Session();
        if (s.trace() && !s.trace()->flags().dataLoaded)
            s.files()->LocateAndLoad(kLoadModeStartup);
    }
    void UpdateTables() override { app_.Session().UpdateTables(); }
    // Empty when the session has no files object.
    std::string DataFilePath() override {
        return app_.Session().files() ? app_.Session().files()->path() : std::string();
    }
    bool OpenDataFile() override {
        return app_.Session().files() && app_.Session().files()->OpenDataFileDialog();
    }
    bool ColourSetting() override { return AppSettings().configs.eventBufColor != 0; }
    // The colour flag is stored as 0 or 1 and the configs section is rewritten at once.
    void SetColourSetting(bool on) override {
        AppSettings().configs.eventBufColor = on ? 1 : 0;
        auto table = ConfigsDirectives(AppSettings().configs);
        WriteSection(SettingsFilePath(), table, kConfigsSection);
    }
    std::string SettingsPath() override { return SettingsFilePath(); }
    FileDialogs& Dialogs() override { return app_.Dialogs(); }
    Clipboard& GetClipboard() override { return app_.GetClipboard(); }
    Notifier& GetNotifier() override { return app_.GetNotifier(); }
    CaptureExporter& Exporter() override { return app_.Exporter(); }
    // Deferred to the event loop, because opening deletes the current window of the kind, which is
    // the one asking.
    void Reopen(int loadMode) override { app_.OpenAnalysisWindowLater(kKindEventBuffer, loadMode); }
    void ClearDataLoaded() override { app_.Session().ClearDataLoaded(); }
    void ShowHelp() override {
        ShowHelpTopic(app_.Window(kKindEventBuffer), kEventBufferHelpTopic);
    }
    // Announces the opening to the live window with the window kind as wParam.
    void WindowCreated() override {
        app_.PostToLiveWindow(app_.Messages().startingUp, kKindEventBuffer);
    }
    void WindowClosed() override { app_.AnalysisWindowClosed(kKindEventBuffer); }

  private:
    ChronoscopeApp& app_;
};

// What the session needs from the application.
class ChronoscopeApp::SessionHost final : public AppSessionHost {
  public:
    explicit SessionHost(ChronoscopeApp& app) : app_(app) {}

    void RefreshWindow(int kind, int wParam) override { app_.RefreshWindow(kind, wParam); }
    void ShowDataFilePath(const std::string& path) override {
        // Status pane 1 shows the path only while the main frame exists.
        if (app_.mainFrame_)
            app_.mainFrame_->SetStatusText(1, QString::fromStdString(path));
    }
    void EndProgram(int exitCode) override { app_.EndProgram(exitCode); }
    TargetPort* StartChannel() override { return app_.StartChannel(); }
    // Both come from the stack scanner's thread; the work is queued to ours
    // and dropped when the application is gone by then.
    void ShowMessageLater(const std::string& text) override {
        ChronoscopeApp* app = &app_;
        QMetaObject::invokeMethod(
            app, [app, text] { app->notifier_->Show(text); }, Qt::QueuedConnection);
    }
    void RequestRepaint() override {
        ChronoscopeApp* app = &app_;
        QMetaObject::invokeMethod(
            app, [app] { app->RepaintTimelines(); }, Qt::QueuedConnection);
    }

  private:
    ChronoscopeApp& app_;
};

// The resource usage window's view of the application.
class ChronoscopeApp::ResourceUsageSession final : public MemUsageSession {
  public:
    explicit ResourceUsageSession(ChronoscopeApp& app) : app_(app) {}

    // 0 when the session has no trace.
    uint32_t KernelVersion() override {
        return app_.Session().trace() ? app_.Session().trace()->kernelVersion() : 0u;
    }
    // Returns a copy of the trace's resource usage bytes, or an empty vector without a trace.
    std::vector<uint8_t> ResourceUsage() override {
        const EventTrace* trace = app_.Session().trace();
        return trace ? std::vector<uint8_t>(trace->resourceUsage().begin(),
                                            trace->resourceUsage().end())
                     : std::vector<uint8_t>();
    }
    int32_t FontSize() override { return AppSettings().configs.clientFontSize; }
    std::string SettingsPath() override { return SettingsFilePath(); }
    void UpdateTables() override { app_.Session().UpdateTables(); }
    // Names starting with UWM_STARTINGUP or UWM_SHUTTINGDOWN reuse the numbers registered at
    // start; any other name is registered now, and a 0 number posts nothing. PostToLiveTitle holds
    // the post while a window is being built.
    void PostToLive(const std::string& name, uint32_t wParam, uint32_t lParam) override {
        const AppMessages& messages = app_.messages_;
        const uint32_t message = name.rfind("UWM_STARTINGUP", 0) == 0 ? messages.startingUp
                                 : name.rfind("UWM_SHUTTINGDOWN", 0) == 0
                                     ? messages.shuttingDown
                                     : RegisterWindowMessage(name);
        if (message != 0)
            app_.PostToLiveTitle(BusMessage{message, wParam, lParam});
    }
    void SaveConfigs() override {
        auto table = ConfigsDirectives(AppSettings().configs);
        WriteSection(SettingsFilePath(), table, kConfigsSection);
    }
    // The window announces its own closing.
    void Closed() override { app_.AnalysisWindowClosed(kKindResourceUsage, false); }
    // Changed data clears the loaded flag and reopens in reload mode; otherwise the window reopens
    // in start-up mode, in both cases on a later event loop pass.
    void Recreate(bool dataChanged) override {
        if (dataChanged)
            app_.Session().ClearDataLoaded();
        app_.OpenAnalysisWindowLater(kKindResourceUsage,
                                     dataChanged ? kLoadModeReload : kLoadModeStartup);
    }
    void ShowMessage(const std::string& text) override { app_.GetNotifier().Show(text); }

  private:
    ChronoscopeApp& app_;
};

namespace {

// The options dialog's effects: a size picked in the dialog shows in the
// open timelines at once, not only after the dialog closes, whichever window
// opened it.
class TimelineOptionEffects final : public OptionDlgEffects {
  public:
    TimelineOptionEffects(ConfigSettings& configs, CSplitWindowFrame* timelines)
        : configs_(configs), timelines_(timelines) {}

    void WriteConfigs() override { WriteConfigsToSettingsFile(configs_); }
    // Sets the size on the graph, then repaints every child widget so the new size shows at once.
    void FontSizeChanged(int32_t size) override {
        if (!timelines_)
            return;
        timelines_->Graph().setFontSize(size);
        for (QWidget* w : timelines_->findChildren<QWidget*>())
            w->update();
    }
    void GuideLinesChanged() override {}

  private:
    ConfigSettings& configs_;
    QPointer<CSplitWindowFrame> timelines_;  // null once the window is gone
};

}  // namespace

// The openers of the program's windows; each window listens on the bus by
// its title.
class ChronoscopeApp::EventBufferOpener final : public WindowOpener {
  public:
    // The frame gets the refresh and shutdown message numbers and listens on the bus under its
    // kind's title.
    QWidget* Open(ChronoscopeApp& app) override {
        const std::string title = WindowKindTitle(kKindEventBuffer);
        auto* frame =
            new CLogFrame(*app.eventBufferSession_, QString::fromStdString(title),
                          LogFrameMessages{app.messages_.refresh, app.messages_.shutdown});
        frame->setWindowIcon(ProgramIcon());
        app.ListenOnBus(frame, title,
                        [frame](quint32 m, quint64 w, qint64 l) { frame->HandleMessage(m, w, l); });
        return frame;
    }
};

class ChronoscopeApp::ResourceUsageOpener final : public WindowOpener {
  public:
    QWidget* Open(ChronoscopeApp& app) override {
        // The window rebuilds the tables only on a refresh message.
        app.Session().UpdateTables();
        // A null frame is returned as is: no listener is set up and OpenAnalysisWindow stores null
        // for the kind.
        CMemUsageWindowFrame* frame = OpenMemUsageWindow(*app.resourceUsageSession_);
        if (!frame)
            return nullptr;
        frame->setWindowIcon(ProgramIcon());
        app.ListenOnBus(frame, WindowKindTitle(kKindResourceUsage),
                        [&app, frame](quint32 m, quint64 w, qint64) {
                            // The plain update-tables message refreshes the frame; refresh passes
                            // its wParam on; shutdown goes to its handler.
                            if (m == kUpdateTablesWindowMessage)
                                frame->Refresh();
                            else if (m == app.messages_.refresh)
                                frame->OnRefreshMessage(static_cast<uint32_t>(w));
                            else if (m == app.messages_.shutdown)
                                frame->OnShutdownMessage();
                        });
        return frame;
    }
};

class ChronoscopeApp::MemoryMapOpener final : public WindowOpener {
  public:
    QWidget* Open(ChronoscopeApp& app) override {
        app.Session().UpdateTables();
        auto* frame = new CMemMapWindowFrame(app.Session().memoryMap(), *app.memMapSession_);
        // The frame deletes itself on close; its position comes from the memmap placement section,
        // or the default rectangle.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        const std::string title = WindowKindTitle(kKindMemoryMap);
        frame->setWindowTitle(QString::fromStdString(title));
        frame->setWindowIcon(ProgramIcon());
        QtPlacementWindow placement(frame);
        RestorePlacement(
            placement, SettingsFilePath(), kMemmapPlacementSection,
            PlacementRect{CMemMapWindowFrame::kDefaultLeft, CMemMapWindowFrame::kDefaultTop,
                          CMemMapWindowFrame::kDefaultRight, CMemMapWindowFrame::kDefaultBottom});
        app.ListenOnBus(frame, title, [&app, frame](quint32 m, quint64 w, qint64) {
            if (m == kUpdateTablesWindowMessage) {
                frame->Refresh();
            } else if (m == app.messages_.shutdown) {
                frame->OnShutdownMessage();
            } else if (m == app.messages_.refresh) {
                // A nonzero wParam means new data: the loaded flag is cleared and the window
                // reopens in reload mode; 0 reopens in start-up mode.
                if (w != 0)
                    app.Session().ClearDataLoaded();
                app.OpenAnalysisWindowLater(kKindMemoryMap,
                                            w != 0 ? kLoadModeReload : kLoadModeStartup);
            }
        });
        // Opened from OpenAnalysisWindow, this post is held until Open returns and the frame is on
        // the bus.
        app.PostToLiveWindow(app.messages_.startingUp, kKindMemoryMap);
        return frame;
    }
};

class ChronoscopeApp::TimelinesOpener final : public WindowOpener {
  public:
    QWidget* Open(ChronoscopeApp& app) override {
        // The frame rebuilds the tables only on a refresh message.
        app.Session().UpdateTables();
        CSplitWindowFrame* frame = OpenTimelineWindow(
            *app.timelineSession_, TimelineMessages{app.messages_.refresh, app.messages_.shutdown});
        if (!frame)
            return nullptr;
        frame->setWindowIcon(ProgramIcon());
        app.ListenOnBus(frame, WindowKindTitle(kKindTimelines),
                        [frame](quint32 m, quint64 w, qint64 l) { frame->HandleMessage(m, w, l); });
        return frame;
    }
};

// Given services are used as they are; each null one is replaced by an owned Qt version kept in
// the matching own* member.
ChronoscopeApp::ChronoscopeApp(AppServices services)
    : startLink_(services.startLink), targetPort_(services.targetPort) {
    notifier_ = services.notifier;
    if (!notifier_) {
        ownNotifier_ = std::make_unique<QtNotifier>();
        notifier_ = ownNotifier_.get();
    }
    dialogs_ = services.dialogs;
    if (!dialogs_) {
        ownDialogs_ = std::make_unique<QtFileDialogs>();
        dialogs_ = ownDialogs_.get();
    }
    clipboard_ = services.clipboard;
    if (!clipboard_) {
        ownClipboard_ = std::make_unique<QtClipboard>();
        clipboard_ = ownClipboard_.get();
    }
    // Registered before any window exists, so every window gets the numbers from the start.
    messages_ = RegisterAppMessages();
    std::string busError;
    // A bus that fails to open is only reported; construction goes on.
    if (!bus_.Open(&busError))
        notifier_->Show(busError);

    // The host must exist before the session, which takes a reference to it; likewise the session
    // comes before the exporter and the progress callback.
    sessionHost_ = std::make_unique<SessionHost>(*this);
    session_ = std::make_unique<AppSession>(*notifier_, *dialogs_, *sessionHost_);
    exporter_ = std::make_unique<SessionCaptureExporter>(*session_);
    loadProgress_ = std::make_unique<LoadProgressDialog>();
    session_->loadProgress = [this](LoadStep step) {
        loadProgress_->Step(step, session_->trace() != nullptr
                                      ? session_->trace()->currentDataFile()
                                      : std::string());
    };
    eventBufferSession_ = std::make_unique<EventBufferSession>(*this);
    SetOpener(kKindEventBuffer, std::make_unique<EventBufferOpener>());
    resourceUsageSession_ = std::make_unique<ResourceUsageSession>(*this);
    SetOpener(kKindResourceUsage, std::make_unique<ResourceUsageOpener>());
    memMapSession_ = std::make_unique<MemMapSessionAdapter>(*this);
    SetOpener(kKindMemoryMap, std::make_unique<MemoryMapOpener>());
    timelineSession_ = std::make_unique<TimelineSessionAdapter>(*this);
    SetOpener(kKindTimelines, std::make_unique<TimelinesOpener>());

    // Created after the SetOpener calls above, so those skip enabling the menu actions.
    mainFrame_ = std::make_unique<CMainFrame>();
    mainFrame_->setWindowIcon(ProgramIcon());
    connect(mainFrame_.get(), &CMainFrame::CommandTriggered, this, &ChronoscopeApp::Command);
    connect(mainFrame_.get(), &CMainFrame::Closing, this, &ChronoscopeApp::MainFrameClosing);
}

ChronoscopeApp::~ChronoscopeApp() {
    // Set first so that AnalysisWindowClosed does not close the main frame while the windows are
    // deleted; the link is stopped last and only if this object started it.
    closingAll_ = true;
    for (auto& w : windows_)
        delete w.data();
    mainFrame_.reset();
    session_.reset();
    if (linkStarted_)
        StopLink();
}

// The dialog works on the session's mask and on the trace's live kvo_evben record when a trace
// exists.
void ChronoscopeApp::ShowOptions(QWidget* parent) {
    OptionDlgContext context;
    context.configs = &AppSettings().configs;
    context.eventBufEnable = &session_->eventBufEnable;
    if (session_->trace())
        context.record = &session_->trace()->LiveConfig();
    // The event mask goes to the target only while the plug-in answers.
    if (session_->kernel() && (linkStarted_ || targetPort_) && session_->LiveTarget())
        context.target = &session_->kernel()->access();
    context.bus = &bus_;
    // The effects object lives only for this call, so the dialog must be done with it when
    // RunOptionsDialog returns.
    TimelineOptionEffects effects(AppSettings().configs,
                                  qobject_cast<CSplitWindowFrame*>(Window(kKindTimelines)));
    context.effects = &effects;
    const uint32_t version = session_->trace() ? session_->trace()->kernelVersion() : 0x520;
    RunOptionsDialog(parent, version, std::move(context));
    if (parent)
        parent->update();
}

bool ChronoscopeApp::Start(const std::vector<std::string>& args) {
    // The configs section is read before the mode is acted on, so the opened window sees the
    // stored settings.
    session_->startupMode = ParseStartupMode(args);
    ReadSection(SettingsFilePath(), ConfigsDirectives(AppSettings().configs), kConfigsSection);
    const int mode = session_->startupMode;
    // The mode number is also the window kind: "-2" opens the window of kind 2 with the main frame
    // hidden. It returns false when there is no opener or the program ended while opening.
    if (IsSingleWindowMode(mode)) {
        session_->newCapture = true;
        session_->modeText = kModeTextActiveFile;
        mainFrame_->hide();
        if (!HasOpener(mode)) {
            notifier_->Show(kNotAvailableText);
            EndProgram(0);
            return false;
        }
        OpenAnalysisWindow(mode, kLoadModeStartup);
        if (ended_)
            return false;
        session_->modeText = session_->CurrentDataFilePath();
        return true;
    }
    session_->modeText = kModeTextNoActiveFile;
    mainFrame_->ShowAtDefaultPlace();
    return !ended_;
}

void ChronoscopeApp::SetOpener(int kind, std::unique_ptr<WindowOpener> opener) {
    // Kinds outside the range are ignored; the command table is indexed by kind - 1, so kind 1
    // enables the graph action.
    if (kind < kFirstWindowKind || kind > kLastWindowKind)
        return;
    openers_[static_cast<std::size_t>(kind)] = std::move(opener);
    if (mainFrame_) {
        const MainFrameCommand commands[] = {kMainCmdGraph, kMainCmdEventBuffer, kMainCmdGraph,
                                             kMainCmdResourceUsage, kMainCmdMemoryMap};
        if (QAction* a = mainFrame_->Action(commands[kind - 1]))
            a->setEnabled(HasOpener(kind));
    }
}

bool ChronoscopeApp::HasOpener(int kind) const {
    return kind >= kFirstWindowKind && kind <= kLastWindowKind &&
           static_cast<bool>(openers_[static_cast<std::size_t>(kind)]);
}

QWidget* ChronoscopeApp::Window(int kind) const {
    if (kind < kFirstWindowKind || kind > kLastWindowKind)
        return nullptr;
    return windows_[static_cast<std::size_t>(kind)].data();
}

void ChronoscopeApp::OpenAnalysisWindow(int kind, int loadMode) {
    if (ended_)
        return;
    // Without an opener only a notice is shown.
    if (!HasOpener(kind)) {
        notifier_->Show(kNotAvailableText);
        return;
    }
    // Preparing the session can end the program, so ended_ is checked again before any window is
    // touched.
    session_->PrepareSession(loadMode);
    if (ended_)
        return;
    auto& slot = windows_[static_cast<std::size_t>(kind)];
    if (QWidget* old = slot.data()) {
        // Replacing the window is not closing it for good: the program it
        // was started for goes on.
        replacing_ = true;
        old->close();
        replacing_ = false;
        delete old;
    }
    // Announcements the window makes while it is built wait until the opener
    // has put it on the bus, so an answer to them finds it.
    holdLivePosts_ = true;
    QWidget* window = openers_[static_cast<std::size_t>(kind)]->Open(*this);
    holdLivePosts_ = false;
    // The swap empties the held list before posting, so the next opening starts with none.
    std::vector<BusMessage> held;
    held.swap(heldLivePosts_);
    for (const BusMessage& message : held)
        bus_.PostToTitle(kLiveWindowTitlePart, message);
    // Held posts have already gone out; the new window is deleted rather than shown.
    if (ended_) {
        delete window;
        return;
    }
    // A null window from the opener leaves the slot empty.
    slot = window;
    if (window)
        window->show();
}

void ChronoscopeApp::OpenAnalysisWindowLater(int kind, int loadMode) {
    // Runs on a later event loop pass, with this object as context, so the call is dropped if the
    // application is gone.
    QTimer::singleShot(0, this, [this, kind, loadMode] { OpenAnalysisWindow(kind, loadMode); });
}

void ChronoscopeApp::RefreshWindow(int kind, int wParam) {
    // Tables are rebuilt before the refresh message goes out, so the window reads the new ones;
    // then it is restored, raised and activated.
    session_->UpdateTables();
    bus_.PostToTitle(WindowTitleText(kind),
                     BusMessage{messages_.refresh, static_cast<uint64_t>(wParam), 0});
    if (QWidget* w = Window(kind)) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    }
}

bool ChronoscopeApp::PostToLiveWindow(uint32_t message, uint64_t wParam) {
    // Held messages get the same lParam as direct posts; true is returned though nothing has been
    // sent yet.
    if (holdLivePosts_) {
        heldLivePosts_.push_back(BusMessage{message, wParam, kLiveWindowLParam});
        return true;
    }
    return kvo::PostToLiveWindow(bus_, message, wParam);
}

void ChronoscopeApp::PostToLiveTitle(const BusMessage& message) {
    if (holdLivePosts_)
        heldLivePosts_.push_back(message);
    else
        bus_.PostToTitle(kLiveWindowTitlePart, message);
}

// The listener is a child of the window, and the connection's context is the window, so no message
// reaches a deleted window.
void ChronoscopeApp::ListenOnBus(QWidget* window,
                                 const std::string& title,
                                 std::function<void(quint32, quint64, qint64)> receiver) {
    auto* listener = new QtWindowBusListener(bus_.RegisterWindow(title), window);
    connect(
        listener, &QtWindowBusListener::MessagePosted, window,
        [receiver = std::move(receiver)](quint32 m, quint64 w, qint64 l) { receiver(m, w, l); });
}

void ChronoscopeApp::AnalysisWindowClosed(int kind, bool announce) {
    // The shutting-down announcement goes out even while replacing or closing all windows.
    if (announce)
        PostToLiveWindow(messages_.shuttingDown, static_cast<uint64_t>(kind));
    if (replacing_ || closingAll_)
        return;
    // Closing the window the program was started for closes the main frame on the next event loop
    // pass.
    if (session_->startupMode == kind && mainFrame_)
        QTimer::singleShot(0, mainFrame_.get(), [this] { mainFrame_->close(); });
}

void ChronoscopeApp::CloseAllWindows() {
    // Set only while closing, so closing windows do not close the main frame.
    closingAll_ = true;
    for (auto& w : windows_) {
        if (QWidget* window = w.data())
            window->close();
    }
    closingAll_ = false;
}

void ChronoscopeApp::MainFrameClosing() {
    CloseAllWindows();
    EndProgram(0);
}

TargetPort* ChronoscopeApp::StartChannel() {
    // A port handed in wins; otherwise the link starts only if starting it is allowed, and
    // linkStarted_ makes the destructor stop it.
    if (targetPort_)
        return targetPort_;
    if (!startLink_)
        return nullptr;
    linkStarted_ = true;
    return StartViewerLink();
}

void ChronoscopeApp::RepaintTimelines() {
    if (QWidget* w = Window(kKindTimelines)) {
        w->update();
        for (QWidget* child : w->findChildren<QWidget*>())
            child->update();
    }
}

void ChronoscopeApp::EndProgram(int code) {
    // Only the first code is kept, but EndRequested is emitted on every call: EndProgram(0) then
    // EndProgram(3) keeps 0 and emits 0, then 3.
    if (!ended_) {
        ended_ = true;
        exitCode_ = code;
    }
    emit EndRequested(code);
}

void ChronoscopeApp::OpenDataFileCommand() {
    // Before the session is prepared, the command prepares it in ask mode instead of opening the
    // file dialog.
    if (!session_->Prepared()) {
        session_->PrepareSession(kLoadModeAsk);
        return;
    }
    session_->files()->OpenDataFileDialog();
}

void ChronoscopeApp::Command(int command) {
    // Every window command opens in ask mode; unknown commands are ignored.
    switch (command) {
        case kMainCmdGraph:
            OpenAnalysisWindow(kKindTimelines, kLoadModeAsk);
            break;
        case kMainCmdEventBuffer:
            OpenAnalysisWindow(kKindEventBuffer, kLoadModeAsk);
            break;
        case kMainCmdResourceUsage:
            OpenAnalysisWindow(kKindResourceUsage, kLoadModeAsk);
            break;
        case kMainCmdMemoryMap:
            OpenAnalysisWindow(kKindMemoryMap, kLoadModeAsk);
            break;
        case kMainCmdOpenDataFile:
            OpenDataFileCommand();
            break;
        case kMainCmdAbout: {
            CAboutDlg about(mainFrame_.get());
            about.exec();
            break;
        }
        case kMainCmdExit:
            mainFrame_->close();
            break;
        default:
            break;
    }
}

}  // namespace kvo
