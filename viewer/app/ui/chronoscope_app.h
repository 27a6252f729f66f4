#pragma once
// The application: start-up modes, the session, the main frame, and the
// analysis windows (at most one per kind), each opened by the opener its
// owner registers.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/app/app_session.h"
#include "viewer/app/registered_messages.h"
#include "viewer/app/session_capture_exporter.h"
#include "viewer/app/window_kinds.h"
#include "viewer/platform/window_bus.h"

namespace kvo {

class CMainFrame;
class LoadProgressDialog;
class MemMapSessionAdapter;
class TimelineSessionAdapter;
class ChronoscopeApp;
class Clipboard;
class FileDialogs;
class Notifier;
class TargetPort;

// Creates the window of one kind.
class WindowOpener {
  public:
    virtual ~WindowOpener() = default;
    // The session is prepared. Returns the window, not yet shown, or null
    // on failure. The window must call ChronoscopeApp::AnalysisWindowClosed
    // with its kind when it closes.
    virtual QWidget* Open(ChronoscopeApp& app) = 0;
};

// Desktop services; null members get the Qt ones.
struct AppServices {
    Notifier* notifier = nullptr;
    FileDialogs* dialogs = nullptr;
    Clipboard* clipboard = nullptr;
    bool startLink = true;  // start the live link (off in tests)
    // The target's port in place of the live link (tests); used when set.
    TargetPort* targetPort = nullptr;
};

class ChronoscopeApp : public QObject {
    Q_OBJECT
  public:
    static constexpr char kNotAvailableText[] = "This window is not available yet.";

    explicit ChronoscopeApp(AppServices services = {});
    ~ChronoscopeApp() override;

    // Start-up from the command line (program name first). False when the
    // program ended during start-up (see ExitCode).
    bool Start(const std::vector<std::string>& args);

    // Null: the kind has no window.
    void SetOpener(int kind, std::unique_ptr<WindowOpener> opener);
    bool HasOpener(int kind) const;

    // Prepares the session with the load mode and opens the window of the
    // kind, closing an open one of that kind first.
    void OpenAnalysisWindow(int kind, int loadMode);
    // The same after the current event has been handled.
    void OpenAnalysisWindowLater(int kind, int loadMode);
    // Brings the capture's tables up to date and posts UWM_REFRESH to the
    // window of the kind; restores and raises it when it is ours.
    void RefreshWindow(int kind, int wParam);
    bool PostToLiveWindow(uint32_t message, uint64_t wParam);
    // Makes a window findable by its title and delivers its messages to
    // `receiver(message, wParam, lParam)`.
    void ListenOnBus(QWidget* window,
                     const std::string& title,
                     std::function<void(quint32, quint64, qint64)> receiver);

    // From a closing analysis window: announces it (unless the window did)
    // and, when the program was started for it, ends the program.
    void AnalysisWindowClosed(int kind, bool announce = true);
    // Closes every analysis window (the program ends).
    void CloseAllWindows();
    // The Options command of the windows: the dialog for the loaded kernel.
    void ShowOptions(QWidget* parent);

    QWidget* Window(int kind) const;
    CMainFrame* MainFrame() const { return mainFrame_.get(); }
    AppSession& Session() { return *session_; }
    // The progress shown while a capture loads.
    LoadProgressDialog& LoadProgress() { return *loadProgress_; }
    const AppMessages& Messages() const { return messages_; }
    const WindowBus& Bus() const { return bus_; }
    Notifier& GetNotifier() { return *notifier_; }
    FileDialogs& Dialogs() { return *dialogs_; }
    Clipboard& GetClipboard() { return *clipboard_; }
    CaptureExporter& Exporter() { return *exporter_; }

    bool Ended() const { return ended_; }
    int ExitCode() const { return exitCode_; }

  signals:
    // The program is to end with the code.
    void EndRequested(int exitCode);

  private:
    void Command(int command);
    void EndProgram(int code);
    // The live link's port, started when it is not running (null: none).
    TargetPort* StartChannel();
    // Repaints the timelines window and its panes.
    void RepaintTimelines();
    void MainFrameClosing();
    void OpenDataFileCommand();
    class EventBufferOpener;
    class ResourceUsageOpener;
    class MemoryMapOpener;
    class TimelinesOpener;
    // Posts to the live window, or holds the message while a window is built.
    void PostToLiveTitle(const BusMessage& message);

    std::unique_ptr<Notifier> ownNotifier_;
    std::unique_ptr<FileDialogs> ownDialogs_;
    std::unique_ptr<Clipboard> ownClipboard_;
    Notifier* notifier_ = nullptr;
    FileDialogs* dialogs_ = nullptr;
    Clipboard* clipboard_ = nullptr;
    bool startLink_ = true;
    bool linkStarted_ = false;
    TargetPort* targetPort_ = nullptr;

    AppMessages messages_;
    WindowBus bus_;
    class SessionHost;
    std::unique_ptr<SessionHost> sessionHost_;
    std::unique_ptr<AppSession> session_;
    std::unique_ptr<SessionCaptureExporter> exporter_;
    std::unique_ptr<LoadProgressDialog> loadProgress_;
    std::unique_ptr<CMainFrame> mainFrame_;
    std::array<std::unique_ptr<WindowOpener>, kLastWindowKind + 1> openers_{};
    std::array<QPointer<QWidget>, kLastWindowKind + 1> windows_{};
    class EventBufferSession;
    std::unique_ptr<EventBufferSession> eventBufferSession_;
    class ResourceUsageSession;
    std::unique_ptr<ResourceUsageSession> resourceUsageSession_;
    std::unique_ptr<MemMapSessionAdapter> memMapSession_;
    std::unique_ptr<TimelineSessionAdapter> timelineSession_;
    bool holdLivePosts_ = false;
    std::vector<BusMessage> heldLivePosts_;
    bool replacing_ = false;
    bool closingAll_ = false;
    bool ended_ = false;
    int exitCode_ = 0;
};

}  // namespace kvo
