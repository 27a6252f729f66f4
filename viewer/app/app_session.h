#pragma once
// The session objects of one program run (capture, kernel model, data-file
// manager, diagnostics log, the event buffer's line source) and
// PrepareSession, which creates them once and loads a capture.

#include <functional>
#include <memory>
#include <string>

#include "viewer/capture/data_file_manager.h"
#include "viewer/capture/diagnostics_log.h"
#include "viewer/capture/event_trace.h"
#include "viewer/eventbuffer/trace_line_source.h"
#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/stack_scanner.h"
#include "viewer/memmap/memory_map_model.h"

namespace kvo {

class FileDialogs;
class Notifier;

// What the session needs from the program around it; empty hooks do nothing
// (endProgram: std::exit).
struct AppSessionHooks {
    // RefreshWindow of the application.
    std::function<void(int kind, int wParam)> refreshWindow{};
    // Shows the current data file's path in the main frame's status bar.
    std::function<void(const std::string& path)> showDataFilePath{};
    std::function<void(int exitCode)> endProgram{};
    // Starts the live link; left empty in tests.
    std::function<TargetPort*()> startChannel{};
    // For the stack scanner's worker thread: a message box shown later on
    // the GUI thread, and a repaint of the windows queued to it.
    std::function<void(const std::string& text)> showMessageLater{};
    std::function<void()> requestRepaint{};
};

class AppSession {
  public:
    AppSession(Notifier& notifier, FileDialogs& dialogs, AppSessionHooks hooks = {});
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // Start-up state.
    int startupMode = 0;
    std::string modeText = "NoActiveFile";
    bool newCapture = false;

    // Creates the session objects the first time and loads the capture for
    // the load mode; later calls reload only for load mode 3.
    void PrepareSession(int loadMode);
    bool Prepared() const { return trace_ != nullptr; }

    // Null before the first PrepareSession.
    EventTrace* trace() { return trace_.get(); }
    KernelModel* kernel() { return kernel_.get(); }
    StackScanner* scanner() { return scanner_.get(); }
    DataFileManager* files() { return files_.get(); }
    TraceLineSource* lines() { return lines_.get(); }
    DiagnosticsLog& diagnostics() { return log_; }
    // The memory map's region table and model, refilled from each capture.
    MemoryMapModel& memoryMap() { return memoryMap_; }
    // The event logging mask of the target (the options dialog shows it).
    uint32_t eventBufEnable = 0xFF003F;

    // The next load reads its file again.
    void ClearDataLoaded();
    // UpdateTables of the data-file manager (nothing before the session exists).
    void UpdateTables();
    std::string CurrentDataFilePath();

    Notifier& notifier() { return notifier_; }
    FileDialogs& dialogs() { return dialogs_; }

  private:
    class Loader;
    void CreateObjects();
    void AfterLoad();
    void EndProgram(int code);

    Notifier& notifier_;
    FileDialogs& dialogs_;
    AppSessionHooks hooks_;
    std::unique_ptr<EventTrace> trace_;
    std::unique_ptr<KernelModel> kernel_;
    // Reads the kernel model and logs: the destructor ends it first.
    std::unique_ptr<StackScanner> scanner_;
    std::unique_ptr<Loader> loader_;
    std::unique_ptr<DataFileManager> files_;
    std::unique_ptr<TraceLineSource> lines_;
    DiagnosticsLog log_;
    MemoryMapModel memoryMap_;
};

}  // namespace kvo
