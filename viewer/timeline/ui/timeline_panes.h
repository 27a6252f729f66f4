#pragma once
// The two panes of the timelines window: CTimelineLeftPane (names) and
// CTimelineRightPane (graph). Each is a drawing surface with its scroll bars
// that forwards events to its core pane and paints through a QtCanvas.

#include <QScrollBar>
#include <QWidget>

#include "viewer/timeline/graph_pane.h"
#include "viewer/timeline/names_pane.h"
#include "viewer/timeline/usage_profile_mode.h"

namespace kvo {

class CSplitWindowFrame;
class CTimelineLeftPane;

// The surface a pane draws on; it hands its events to the owning pane.
class CTimelineSurface : public QWidget {
    Q_OBJECT
  public:
    explicit CTimelineSurface(QWidget* owner);
  signals:
    void Painted();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Hooks of a pane for its surface.
class SurfaceOwner {
  public:
    virtual ~SurfaceOwner() = default;
    virtual void PaintSurface(QPainter& painter) = 0;
    virtual void SurfaceResized(int width, int height) = 0;
    virtual void MousePress(QMouseEvent* event) = 0;
    virtual void MouseRelease(QMouseEvent* event) = 0;
    virtual void MouseMove(QMouseEvent* event) = 0;
    virtual void MouseLeave() {}
    virtual void Wheel(QWheelEvent* event) = 0;
    virtual void KeyPress() {}
};

class CTimelineRightPane : public QWidget, public SurfaceOwner {
    Q_OBJECT
  public:
    CTimelineRightPane(CSplitWindowFrame& frame, TimelineGraphPane& pane, QWidget* parent);

    TimelineGraphPane& Pane() { return pane_; }
    CTimelineSurface* Surface() const { return surface_; }
    QScrollBar* HBar() const { return hbar_; }
    QScrollBar* VBar() const { return vbar_; }
    void SetNamesPane(CTimelineLeftPane* names) { names_ = names; }
    // The Profile display painted in mode 4; may be null (nothing drawn
    // but the pane's own frame).
    void SetProfile(ProfileModeView* profile) { profile_ = profile; }

    // Moves the scroll bars to the core pane's state.
    void SyncScrollBars();
    // Sideways by content pixels (the time axis, or the wide profile
    // table); false when nothing moved.
    bool ScrollSideways(double pixels);
    // Sideways as the horizontal bar's arrow and page steps do.
    bool StepSideways(ScrollCode code);
    // The rows, as the vertical bar does.
    bool ScrollRows(ScrollCode code);
    // Content pixels of one sideways line step.
    double LineStep() const;
    // Repaints the pane (and the scroll bars).
    void Redraw();

    // Paints the display of the present mode.
    void PaintOn(Canvas& canvas);
    void PaintSurface(QPainter& painter) override;
    void SurfaceResized(int width, int height) override;
    void MousePress(QMouseEvent* event) override;
    void MouseRelease(QMouseEvent* event) override;
    void MouseMove(QMouseEvent* event) override;
    void MouseLeave() override;
    void Wheel(QWheelEvent* event) override;

  private:
    void HAction(int action);
    void VAction(int action);
    // The Profile display is shown and known.
    bool ShowsProfile() const;

    CSplitWindowFrame& frame_;
    TimelineGraphPane& pane_;
    CTimelineLeftPane* names_ = nullptr;
    ProfileModeView* profile_ = nullptr;
    int32_t paintedMode_ = 0;
    CTimelineSurface* surface_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    bool syncing_ = false;
};

class CTimelineLeftPane : public QWidget, public SurfaceOwner {
    Q_OBJECT
  public:
    CTimelineLeftPane(CSplitWindowFrame& frame, TimelineNamesPane& pane, QWidget* parent);

    TimelineNamesPane& Pane() { return pane_; }
    CTimelineSurface* Surface() const { return surface_; }
    QScrollBar* HBar() const { return hbar_; }
    int VisibleWidth() const { return pane_.VisibleWidth(); }
    void Redraw();
    // The names sideways by pixels; false when nothing moved.
    bool ScrollSideways(double pixels);

    void PaintSurface(QPainter& painter) override;
    void SurfaceResized(int width, int height) override;
    void MousePress(QMouseEvent* event) override;
    void MouseRelease(QMouseEvent* event) override;
    void MouseMove(QMouseEvent* event) override;
    void Wheel(QWheelEvent* event) override;
    void KeyPress() override;

  private:
    void SyncScrollBar();

    CSplitWindowFrame& frame_;
    TimelineNamesPane& pane_;
    CTimelineSurface* surface_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    Rect indicator_;
    bool indicatorShown_ = false;
    bool syncing_ = false;
};

}  // namespace kvo
