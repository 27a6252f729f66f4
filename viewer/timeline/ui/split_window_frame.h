#pragma once
// CSplitWindowFrame, the Graphical Analysis Tool window: the names pane and
// the graph pane side by side in a splitter, five tool bars, a status bar,
// the display modes, the sort, zoom, filter and navigation commands, and the
// Event Detail and Event Error windows.

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>

#include "viewer/export/ui/export_button.h"
#include "viewer/timeline/graph_pane.h"
#include "viewer/timeline/line_order.h"
#include "viewer/timeline/names_pane.h"
#include "viewer/timeline/timeline_data.h"
#include "viewer/timeline/timeline_session.h"
#include "viewer/timeline/ui/timeline_data_window.h"
#include "viewer/timeline/ui/timeline_error_window.h"
#include "viewer/timeline/usage_mode_views.h"
#include "viewer/timeline/usage_profile_mode.h"

class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QWheelEvent;

namespace kvo {

class CTimelineLeftPane;
class CTimelineRightPane;

enum TimelineCommand : int {
    kTlCmdOpenDataFile = 32945,
    kTlCmdPreviousDataFile = 33020,
    kTlCmdNextDataFile = 33022,
    kTlCmdShowTasks = 32705,
    kTlCmdShowLsrs = 32703,
    kTlCmdShowIsrs = 32702,
    kTlCmdEventTimelines = 32918,
    kTlCmdCpuUsage = 32913,
    kTlCmdStackUsage = 32917,
    kTlCmdErrorWindow = 32936,
    kTlCmdDetailWindow = 32906,
    kTlCmdCrosshair = 32701,
    kTlCmdOptions = 32905,
    kTlCmdHelp = 131,
    kTlCmdSortAlphaStack = 33009,
    kTlCmdSortAlphaCpu = 33011,
    kTlCmdSortAlpha = 33015,
    kTlCmdSortStack = 33010,
    kTlCmdSortCpu = 33012,
    kTlCmdSortTime = 33014,
    kTlCmdZoomInMax = 32908,
    kTlCmdZoomIn = 32708,
    kTlCmdZoomOut = 32709,
    kTlCmdZoomOutMax = 32909,
    kTlCmdScalePercent = 33007,
    kTlCmdScaleBytes = 33008,
    kTlCmdProfileAllFrames = kCmdProfileAllFrames,
    kTlCmdProfilePreviousFrame = kCmdProfilePreviousFrame,
    kTlCmdProfileNextFrame = kCmdProfileNextFrame,
    kTlCmdProfilePercent = kCmdProfilePercent,
    kTlCmdProfileSeconds = kCmdProfileSeconds,
    kTlCmdProfileWideTable = kCmdProfileWideTable,
};

// Plain window messages of the timelines windows (1034 also comes over the
// window bus as "#1034").
enum TimelineMessage : uint32_t {
    kRefreshTablesMessage = 1034,
    kDetailClosedMessage = 1298,
    kErrorClosedMessage = 1299,
};

// Registered message numbers the window answers; 0 for none.
struct TimelineMessages {
    uint32_t refresh = 0;   // UWM_REFRESH
    uint32_t shutdown = 0;  // UWM_SHUTDOWN
};

class CSplitWindowFrame : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kWindowKind = 1;
    static constexpr const char* kTitle = "Tracelens Graphical Analysis Tool";

    CSplitWindowFrame(TimelineSession& session,
                      TimelineMessages messages = {},
                      QWidget* parent = nullptr);
    ~CSplitWindowFrame() override;

    TimelineGraphPane& Graph() { return *graph_; }
    TimelineNamesPane& Names() { return names_; }
    TimelineData& Data() { return *data_; }
    ProfileModeView& Profile() { return *profile_; }
    CTimelineRightPane* RightPane() const { return right_; }
    CTimelineLeftPane* LeftPane() const { return left_; }
    QSplitter* Splitter() const { return splitter_; }
    CTimelineDataWindowFrame* DetailWindow() const { return detail_.data(); }
    CTimelineErrorWindowFrame* ErrorWindow() const { return error_.data(); }
    QAction* Action(TimelineCommand command) const;
    // The Export button's menu entries.
    const ExportActions& Export() const { return exportActions_; }
    QToolBar* ToolBar(int index) const;  // 0 main, 1 timeline, 2 CPU, 3 profile, 4 stack
    QLabel* PathPane() const { return pathPane_; }
    int32_t SortType() const { return sortType_; }

    // Runs a command.
    void Command(TimelineCommand command);
    // Refreshes every button's enabled and pressed state.
    void UpdateCommandStates();
    // Saves the settings and closes the child windows (before close and
    // before the window is replaced).
    void SaveState();

    // From the panes. A wheel turned over either pane: vertical turns zoom, sideways turns
    // (and Shift with any turn) scroll sideways.
    void Wheel(const QWheelEvent& event);
    void PointerResult(const kvo::PointerResult& result, QPoint global);
    void HideDetail();
    void RepaintPanes();

  public slots:
    // A message posted to the window (registered or plain).
    void HandleMessage(quint32 message, quint64 wParam, qint64 lParam);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildToolBars();
    void SizeSplitter();
    int NamesFitWidth() const;
    // The user moved the splitter: its width becomes the stored one.
    void SplitterDragged();
    void SetMode(int32_t mode);
    void Sort(int32_t type);
    void ToggleDetailWindow();
    void OpenDetailWindow();
    void CloseDetailWindow(bool savePlacement);
    void ToggleErrorWindow();
    void CloseErrorWindow();
    void Refresh();
    void LoadDataFile(int which);
    void ShowToolBars();

    TimelineSession& session_;
    TimelineMessages messages_;
    std::unique_ptr<TimelineData> data_;
    std::unique_ptr<TimelineGraphPane> graph_;
    TimelineNamesPane names_;
    CpuModeView cpuView_;
    class StackPaint;
    std::unique_ptr<StackPaint> stackPaint_;
    std::unique_ptr<StackModeView> stackView_;
    ProfileTable noProfile_;  // shown when the session has no counters
    std::unique_ptr<ProfileModeView> profile_;
    CTimelineLeftPane* left_ = nullptr;
    CTimelineRightPane* right_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLabel* pathPane_ = nullptr;
    std::vector<QToolBar*> toolbars_;
    std::map<int, QAction*> actions_;
    ExportActions exportActions_;
    QPointer<CTimelineDataWindowFrame> detail_;
    QPointer<CTimelineErrorWindowFrame> error_;
    std::mutex lock_;
    int32_t sortType_ = kSortTimeAfterReference;
    bool created_ = false;
    bool saved_ = false;
    bool splitterSized_ = false;
    bool dragged_ = false;  // the user has set the names pane's width
};

}  // namespace kvo
