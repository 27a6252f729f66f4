#pragma once
// What the event buffer window needs from the application: the capture's
// lines, the table update, the data-file commands, the colour setting, the
// desktop services and the announcements to the plug-in. The application
// implements it over its session objects.

#include <string>

namespace kvo {

class CaptureExporter;
class Clipboard;
class EventLineSource;
class FileDialogs;
class Notifier;

class LogFrameSession {
  public:
    virtual ~LogFrameSession() = default;

    // The lines of the loaded capture; valid while the window lives.
    virtual const EventLineSource& Lines() = 0;
    // Loads a capture (load mode 2) when none is loaded.
    virtual void EnsureCaptureLoaded() = 0;
    // Rebuilds the capture's derived tables.
    virtual void UpdateTables() = 0;
    virtual std::string DataFilePath() = 0;
    // Lets the user choose another data file; true when one was loaded.
    virtual bool OpenDataFile() = 0;

    // The "eventBufColor" setting; setting it writes the [CONFIGS] section.
    virtual bool ColourSetting() = 0;
    virtual void SetColourSetting(bool on) = 0;
    // The settings file, for the window's placement.
    virtual std::string SettingsPath() = 0;

    virtual FileDialogs& Dialogs() = 0;
    virtual Clipboard& GetClipboard() = 0;
    virtual Notifier& GetNotifier() = 0;
    // The Export command's way to the loaded capture.
    virtual CaptureExporter& Exporter() = 0;

    // Reopens the window with the load mode, after the current event is
    // handled (the window is replaced).
    virtual void Reopen(int loadMode) = 0;
    // A new capture was requested: the next load reads again.
    virtual void ClearDataLoaded() = 0;
    virtual void ShowHelp() = 0;
    // Announcements: the window is up, the window closed (after its
    // placement was saved).
    virtual void WindowCreated() = 0;
    virtual void WindowClosed() = 0;
};

}  // namespace kvo
