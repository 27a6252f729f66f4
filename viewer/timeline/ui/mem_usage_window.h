#pragma once
// The Resource Usage window "Tracelens Resource Usage": a splitter with the
// names pane and the bar pane of MemUsageView, both scrolled by the bar
// pane's vertical scroll bar. At most one exists; OpenMemUsageWindow makes it.

#include <QAbstractScrollArea>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/timeline/mem_usage.h"

class QSplitter;

namespace kvo {

// What the window needs from the application; the application implements
// every member.
class MemUsageSession {
  public:
    virtual ~MemUsageSession() = default;

    // The capture: kernel version and the raw resource usage block.
    virtual uint32_t KernelVersion() = 0;
    virtual std::vector<uint8_t> ResourceUsage() = 0;
    // The clientFontSize setting.
    virtual int32_t FontSize() = 0;
    // The settings file for the placement; empty: the placement is not kept.
    virtual std::string SettingsPath() = 0;
    // Rebuilds the model tables (UpdateTables).
    virtual void UpdateTables() = 0;
    // Posts a registered message ("UWM_STARTINGUP", "UWM_SHUTTINGDOWN") to
    // the live window, when there is one.
    virtual void PostToLive(const std::string& name, uint32_t wParam, uint32_t lParam) = 0;
    // Writes the [CONFIGS] section.
    virtual void SaveConfigs() = 0;
    // The window closed; an application started for this window alone
    // (start mode 4) closes its main window now.
    virtual void Closed() = 0;
    // UWM_REFRESH: the application re-creates the window (open-window with
    // type 4, passing 3 when `dataChanged`, else 2) after marking the data
    // as not loaded when `dataChanged`.
    virtual void Recreate(bool dataChanged) = 0;
    // A message box.
    virtual void ShowMessage(const std::string& text) = 0;
};

class CMemUsageWindowFrame;

class CMemUsageLeftPane : public QWidget {
    Q_OBJECT
  public:
    CMemUsageLeftPane(MemUsageView& view, QWidget* parent);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    MemUsageView& view_;
};

class CMemUsageRightPane : public QAbstractScrollArea {
    Q_OBJECT
  public:
    CMemUsageRightPane(MemUsageView& view, CMemUsageLeftPane& names, QWidget* parent);
    // Scroll bar range, page and position from the view.
    void UpdateScrollBar();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    MemUsageView& view_;
    CMemUsageLeftPane& names_;
    bool updating_ = false;
};

class CMemUsageWindowFrame : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kWindowKind = 4;
    static constexpr uint32_t kStartingUpWParam = 6;
    static constexpr uint32_t kShuttingDownWParam = 4;
    static constexpr uint32_t kLiveLParam = 119;
    static constexpr int32_t kDefaultLeft = 10;
    static constexpr int32_t kDefaultTop = 10;
    static constexpr int32_t kDefaultRight = 700;
    static constexpr int32_t kDefaultBottom = 525;

    explicit CMemUsageWindowFrame(MemUsageSession& session, QWidget* parent = nullptr);
    ~CMemUsageWindowFrame() override;

    MemUsageView& View() { return view_; }
    CMemUsageLeftPane* LeftPane() const { return left_; }
    CMemUsageRightPane* RightPane() const { return right_; }

    // Window message 1034: rebuild the tables and repaint, under the lock.
    void Refresh();
    // UWM_REFRESH with its flag.
    void OnRefreshMessage(uint32_t flag);
    // UWM_SHUTDOWN.
    void OnShutdownMessage();
    // Writes [CONFIGS] and the placement (on close and before a re-creation).
    void SaveState();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void LoadData();

    MemUsageSession& session_;
    MemUsageView view_;
    QSplitter* splitter_ = nullptr;
    CMemUsageLeftPane* left_ = nullptr;
    CMemUsageRightPane* right_ = nullptr;
    std::mutex refreshLock_;
    bool closing_ = false;
};

// Opens the Resource Usage window, closing one that is open (at most one
// exists), shows it and returns it. The window deletes itself when closed;
// `session` must outlive it.
CMemUsageWindowFrame* OpenMemUsageWindow(MemUsageSession& session);
// The open window, or null.
CMemUsageWindowFrame* CurrentMemUsageWindow();

}  // namespace kvo
