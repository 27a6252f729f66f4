#pragma once
// The Memory Map window: a toolbar, the map drawn by MemMapView and a status
// bar; it forwards mouse and commands to the view and opens the detail
// window and the memory dumps.

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <mutex>

#include "viewer/memmap/memmap_session.h"
#include "viewer/memmap/memmap_view.h"
#include "viewer/memmap/ui/memmap_commands.h"
#include "viewer/memmap/ui/memmap_data_dialog.h"
#include "viewer/memmap/ui/memmap_details_window_frame.h"

class QAction;
class QLabel;

namespace kvo {

class CMemMapWindowFrame;

// The drawing surface of the frame.
class CMemMapCanvasWidget : public QWidget {
    Q_OBJECT
  public:
    CMemMapCanvasWidget(CMemMapWindowFrame& frame, MemMapView& view);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    CMemMapWindowFrame& frame_;
    MemMapView& view_;
};

class CMemMapWindowFrame : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kWindowKind = 5;
    // Placement without a saved one: left, top, right, bottom.
    static constexpr int32_t kDefaultLeft = 10;
    static constexpr int32_t kDefaultTop = 10;
    static constexpr int32_t kDefaultRight = 1200;
    static constexpr int32_t kDefaultBottom = 800;
    static constexpr char kShutdownText[] = "Mem map buf Win ShutDownMessage";

    CMemMapWindowFrame(MemoryMapModel& model, MemMapSession& session, QWidget* parent = nullptr);
    ~CMemMapWindowFrame() override;

    MemMapView& View() { return view_; }
    CMemMapCanvasWidget* Canvas() const { return canvas_; }
    CMemMapDetailsWindowFrame* DetailWindow() const { return detail_.data(); }
    CMemMapDataDialogParent& Dumps() { return dumps_; }
    QAction* Action(MemMapCommand command) const;

    // Runs a toolbar command.
    void Command(MemMapCommand command);
    // Window message 1034: rebuild the capture tables under the window's
    // lock, then redraw.
    void Refresh();
    // UWM_SHUTDOWN.
    void OnShutdownMessage();
    void ToggleDetailWindow();

    // From the canvas.
    void PointerMoved(QPoint at);
    // The view changed by itself (wheel): buttons and picture follow.
    void ViewChanged();
    void OpenDumpAt(QPoint at);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildToolbar();
    void UpdateActions();
    void ResetForNewCapture();
    // Takes the session's model and environment into the view and redraws.
    void ShowModel();

    MemoryMapModel& model_;
    MemMapSession& session_;
    MemMapView view_;
    CMemMapCanvasWidget* canvas_ = nullptr;
    QLabel* statusPath_ = nullptr;
    QPointer<CMemMapDetailsWindowFrame> detail_;
    CMemMapDataDialogParent dumps_;
    std::mutex refreshLock_;
};

}  // namespace kvo
