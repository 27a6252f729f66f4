#pragma once
// What the timelines window needs from the application: the capture, the
// table update, the data-file commands, the settings it keeps, the kernel
// facts behind its command states, the error buffer, the event detail text,
// the dialogs and the announcements to the plug-in. The application
// implements it over its session objects.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/capture/line_model.h"
#include "viewer/timeline/detail_view.h"
#include "viewer/timeline/error_list.h"
#include "viewer/timeline/line_order.h"
#include "viewer/timeline/usage_profile_mode.h"

namespace kvo {

class CaptureExporter;
class EventTrace;
class Notifier;
class StackFigureSource;
struct ConfigSettings;

// Also the window's source of the error buffer (Event Error Window), the
// event detail text (Event Detail Window), the profile lines' facts and the
// stack high-water marks of the stack sort.
class TimelineSession : public ErrorBufferSource,
                        public EventDetailSource,
                        public ProfileFactsSource,
                        public StackUseSource {
  public:
    virtual ~TimelineSession() = default;

    // The capture shown; valid while the window lives.
    virtual EventTrace& Trace() = 0;
    // Loads the current data file when no capture is loaded yet.
    virtual void EnsureCaptureLoaded() = 0;
    // Rebuilds the capture's derived tables (task records and the rest).
    virtual void UpdateTables() = 0;
    virtual std::string DataFilePath() = 0;
    // Data-file commands: 0 let the user choose, -1 previous, +1 next by
    // date. True when a capture was loaded.
    virtual bool LoadDataFile(int which) = 0;
    // Whether a previous (-1) or next (+1) data file exists.
    virtual bool HasDataFile(int which) = 0;

    // The [CONFIGS] settings; SaveConfigs writes the section.
    virtual ConfigSettings& Configs() = 0;
    virtual void SaveConfigs() = 0;
    // The settings file, for the window placements.
    virtual std::string SettingsPath() = 0;
    virtual Notifier& GetNotifier() = 0;
    // The Export command's way to the loaded capture.
    virtual CaptureExporter& Exporter() = 0;

    // Kernel facts behind the command states.
    virtual uint32_t KernelVersion() = 0;
    // Time stamps come from the kernel tick count (clocking method 3).
    virtual bool ClockFromTickCount() = 0;
    virtual bool HandleTableEmpty() = 0;
    // The kernel model holds a task table (stack display possible).
    virtual bool HasTaskTable() = 0;
    virtual void StopStackScan() = 0;
    // The stack figures of the Stack Usage display; null: the display
    // draws its header only.
    virtual StackFigureSource* StackSource() { return nullptr; }
    // Run at the start of each Stack Usage paint, before the first row:
    // the check of the data set shown and the start of a due stack scan.
    virtual void BeginStackPaint() {}
    // Shows what the last Stack Usage paint found to report; run after the
    // paint, never inside it.
    virtual void ShowStackNotices() {}
    // The capture's profile counters; null: the Profile display shows its
    // no-profiles message.
    virtual ProfileTable* ProfileCounters() { return nullptr; }
    // None: the profile lines are the three totals.
    ProfileLineFacts ProfileFacts() override { return {}; }

    virtual void ShowOptions() = 0;
    virtual void ShowHelp() = 0;

    // UWM_REFRESH: the next load reads again (when asked) and the window is
    // re-created with the load mode, after the current event is handled.
    virtual void ClearDataLoaded() = 0;
    virtual void Reopen(int loadMode) = 0;
    // Announcements to the plug-in's live window; WindowClosed also ends a
    // program started to show this window.
    virtual void WindowCreated(int windowKind) = 0;
    virtual void WindowClosed() = 0;
};

}  // namespace kvo
