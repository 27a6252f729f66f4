#pragma once
// The session objects of one program run (capture, kernel model, data-file
// manager, diagnostics log, the event buffer's line source) and
// PrepareSession, which creates them once and loads a capture.
//
// Capture and live target: a load always comes first and its tables are the
// capture's. The table update that follows (UpdateTables, run before a
// window shows the capture) asks once per capture whether the plug-in
// answers; only then does the kernel model read the target (CheckTarget,
// with the full start-up the first time and after a target restart), and
// only then do name look-ups refresh from it. Tables the capture carries
// stay as loaded; tables it lacks are read from the target. Without an
// answering plug-in nothing is requested, so a viewer used on data files
// alone never waits for the channel.

#include <memory>
#include <string>
#include <vector>

#include "viewer/capture/data_file_manager.h"
#include "viewer/capture/diagnostics_log.h"
#include "viewer/capture/event_trace.h"
#include "viewer/eventbuffer/trace_line_source.h"
#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/stack_scanner.h"
#include "viewer/memmap/memory_map_model.h"
#include "viewer/timeline/mem_usage.h"

namespace kvo {

class FileDialogs;
class Notifier;

// One shown row of the resource usage display with its figures (none for
// heading and blank rows).
struct ResourceUsageRow {
    MemUsageRowDef row{};
    ResourceFigures figures{};
};

// What the session needs from the program around it; the program
// implements every member.
class AppSessionHost {
  public:
    virtual ~AppSessionHost() = default;

    // RefreshWindow of the application.
    virtual void RefreshWindow(int kind, int wParam) = 0;
    // Shows the current data file's path in the main frame's status bar.
    virtual void ShowDataFilePath(const std::string& path) = 0;
    virtual void EndProgram(int exitCode) = 0;
    // Starts the live link when it is not running and returns its port
    // (null: no link).
    virtual TargetPort* StartChannel() = 0;
    // For the stack scanner's worker thread: a message box shown later on
    // the GUI thread, and a repaint of the windows queued to it.
    virtual void ShowMessageLater(const std::string& text) = 0;
    virtual void RequestRepaint() = 0;
};

class AppSession {
  public:
    AppSession(Notifier& notifier, FileDialogs& dialogs, AppSessionHost& host);
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // Start-up state.
    int startupMode = 0;
    std::string modeText = "NoActiveFile";
    bool newCapture = false;
    // A capture named on the command line: the current data file of this
    // run in place of the one the settings name. Set before the first
    // PrepareSession.
    std::string commandLineDataFile;
    // Told the steps of every capture load (a progress display); may be
    // empty. Set before the first PrepareSession.
    LoadProgress loadProgress;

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
    // UpdateTables of the data-file manager (nothing before the session
    // exists): the task table (live when the plug-in answers), the memory
    // map model, the resource usage rows and the profile table.
    void UpdateTables();
    // The last table update reached the plug-in and the kernel model holds
    // what the target reported.
    bool LiveTarget() const { return live_; }
    // The resource usage rows of the capture, as the last table update made them.
    const std::vector<ResourceUsageRow>& resourceRows() const { return resourceRows_; }
    std::string CurrentDataFilePath();

    Notifier& notifier() { return notifier_; }
    FileDialogs& dialogs() { return dialogs_; }

  private:
    class Loader;
    class FileSession;
    class KernelSession;
    class ScanSession;
    class ErrorNames;
    void CreateObjects();
    void AfterLoad();

    // Name look-ups use the capture's tables only; no request goes out.
    void UseCaptureOnly();
    // Per-capture state of the live refresh, as this session starts it: the
    // check re-armed, the tables the capture carries taken as read.
    void ArmLiveRefresh();
    // The capture's tables again after the live start-up emptied them.
    void RestoreCaptureTables();
    // The handles and task records count as read when the capture has them.
    void MarkCaptureTablesRead();
    // The session state words as the capture's record holds them (after a
    // reset or a read).
    void TakeStateFromCapture();
    bool PortUp() const;
    void ReloadStartupSettings();

    // The steps of the data-file manager's UpdateTables.
    void UpdateTaskTable();
    void UpdateRegionTable();
    void UpdateMemoryUsageTable();
    void MarkProfileTable();
    // The live start-up's profile reset and the target's own memory areas.
    void ResetProfileTables(bool profilingBuiltIn);
    void RememberTargetRegion(const MemoryRegion& region);
    // Puts the target's areas into a region table that lacks them.
    void AddTargetRegions();

    Notifier& notifier_;
    FileDialogs& dialogs_;
    AppSessionHost& host_;
    // What the session objects see of the session; they outlive those objects.
    std::unique_ptr<FileSession> fileSession_;
    std::unique_ptr<KernelSession> kernelSession_;
    std::unique_ptr<ScanSession> scanSession_;
    std::unique_ptr<ErrorNames> errorNames_;
    std::unique_ptr<EventTrace> trace_;
    std::unique_ptr<KernelModel> kernel_;
    // Reads the kernel model and logs: the destructor ends it first.
    std::unique_ptr<StackScanner> scanner_;
    std::unique_ptr<Loader> loader_;
    std::unique_ptr<DataFileManager> files_;
    std::unique_ptr<TraceLineSource> lines_;
    DiagnosticsLog log_;
    MemoryMapModel memoryMap_;
    // The record as the capture file gave it: the live start-up overwrites
    // the shared one, the capture's own counters must be read with this.
    KernelConfigRecord captureRecord_;
    // Memory areas the live start-up found on the target (the kvo_heap
    // control block); every capture's region table shows them while live.
    std::vector<MemoryRegion> targetRegions_;
    std::vector<ResourceUsageRow> resourceRows_;
    TargetPort* port_ = nullptr;  // the live link's port, null without one
    SymbolRecord liveReady_{};    // tl_ready as the last check found it
    bool live_ = false;
    bool settingsFileSynced_ = false;  // once per program run
};

}  // namespace kvo
