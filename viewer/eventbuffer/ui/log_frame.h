#pragma once
// The event buffer window: a tool bar with the file commands and the event
// switches, the form with the find row and the list, and a status bar with
// the data file's path.

#include <QMainWindow>
#include <map>
#include <memory>
#include <mutex>

#include "viewer/eventbuffer/event_buffer_log.h"
#include "viewer/eventbuffer/log_frame_session.h"
#include "viewer/eventbuffer/ui/log_window_view.h"
#include "viewer/export/ui/export_button.h"

class QAction;
class QLabel;

namespace kvo {

enum LogFrameCommand : int {
    kLogCmdOpenDataFile = 32811,
    kLogCmdSave = 33002,
    kLogCmdCopy = 33004,
    kLogCmdTask = 32804,
    kLogCmdLsr = 32802,
    kLogCmdIsr = 32801,
    kLogCmdSsr = 32803,
    kLogCmdPortal = 33044,
    kLogCmdError = 32808,
    kLogCmdInvoke = 32806,
    kLogCmdUser = 32805,
    kLogCmdAll = 33003,
    kLogCmdHelp = 32810,
};

// Registered message numbers the window answers; 0 for none.
struct LogFrameMessages {
    uint32_t refresh = 0;
    uint32_t shutdown = 0;
};

class CLogFrame : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kWindowKind = 2;
    static constexpr uint32_t kUpdateTablesMessage = 0x40A;

    CLogFrame(LogFrameSession& session,
              const QString& title,
              LogFrameMessages messages,
              QWidget* parent = nullptr);
    ~CLogFrame() override;

    EventBufferLog& Log() { return *log_; }
    CLogWindowView* View() const { return view_; }
    CEventBufferListBox* List() const { return view_->List(); }
    QAction* Action(LogFrameCommand command) const;
    // The Export button's menu entries.
    const ExportActions& Export() const { return exportActions_; }
    QLabel* PathPane() const { return pathPane_; }

    // Runs a tool bar command.
    void Command(LogFrameCommand command);
    // Rebuilds the list from the capture with the current switches.
    void Refill();

  public slots:
    // A message posted to the window (registered or plain).
    void HandleMessage(quint32 message, quint64 wParam, qint64 lParam);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildToolbar();
    void UpdateSwitchButtons();
    void UpdateStatus();
    void SaveToFile();
    void CopyToClipboard();
    void ToggleSwitch(EventKindSwitch which);
    void ToggleAll();
    void ColourChanged(bool on);

    LogFrameSession& session_;
    LogFrameMessages messages_;
    std::unique_ptr<EventBufferLog> log_;
    CLogWindowView* view_ = nullptr;
    QLabel* countPane_ = nullptr;
    QLabel* pathPane_ = nullptr;
    std::map<int, QAction*> actions_;
    ExportActions exportActions_;
    std::mutex tablesMutex_;
    bool closed_ = false;
};

}  // namespace kvo
