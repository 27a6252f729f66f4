/*
 * Implements the Graphical Analysis Tool frame. It loads the capture, builds the timeline data and
 * graph pane, and attaches the CPU, stack and profile displays. It lays out a names pane and a
 * graph pane in a splitter, with tool bars and a status bar that shows the data file path. Wheel
 * turns, key presses and pointer results from the panes are routed here and become zoom, sideways
 * or row scrolling, or updates to the Event Detail window. The optional Detail and Error windows
 * are held through QPointers; their ClosedByUser signals come back as plain messages that clear
 * them. Table refreshes and data file loads rebuild the graph under lock_, and SaveState writes
 * configs and placement once.
 */
#include "viewer/timeline/ui/split_window_frame.h"

#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "viewer/platform/notifier.h"
#include "viewer/platform/ui/qt_canvas.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/ui/qt_placement_window.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/ui/timeline_data_window.h"
#include "viewer/timeline/ui/timeline_error_window.h"
#include "viewer/timeline/ui/timeline_icons.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

// The larger of a wheel step's two axes, with its sign.
int Dominant(QPoint d) {
    // Ties go to x: (3, -3) gives 3, and (0, -240) gives -240.
    return std::abs(d.x()) >= std::abs(d.y()) ? d.x() : d.y();
}

// One wheel notch moves the names pane by three of its scroll steps.
constexpr double kNamesNotchPixels = 30.0;
// Qt reports angleDelta in eighths of a degree, 120 for one standard notch; a 240 turn is
// therefore 2 notches, or 60 pixels on the names pane.
constexpr double kNotch = 120.0;

}  // namespace

// The Stack Usage display's paints within this window.
class CSplitWindowFrame::StackPaint final : public StackPaintHost {
  public:
    explicit StackPaint(CSplitWindowFrame& frame) : frame_(frame) {}

    void BeginStackPaint() override {
        frame_.session_.BeginStackPaint();
        // What the rows find to report waits until the paint is over.
        CSplitWindowFrame* frame = &frame_;
        // Because the frame is the context object, the queued call is dropped if the frame is
        // destroyed before the event loop reaches it.
        QMetaObject::invokeMethod(
            frame, [frame] { frame->session_.ShowStackNotices(); }, Qt::QueuedConnection);
    }
    const std::vector<EVENT_LIST_TYPE>& StackLines() override {
        return frame_.session_.Trace().lines();
    }

  private:
    CSplitWindowFrame& frame_;
};

CSplitWindowFrame::CSplitWindowFrame(TimelineSession& session,
                                     TimelineMessages messages,
                                     QWidget* parent)
    : QMainWindow(parent), session_(session), messages_(messages) {
    setWindowTitle(kTitle);
    setWindowIcon(MakeTimelineIcon(kTlCmdEventTimelines));
    // Closing only hides the frame; OpenTimelineWindow's caller deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // TimelineData is built from Trace on the next line, so the capture must be loaded first.
    session_.EnsureCaptureLoaded();
    data_ = std::make_unique<TimelineData>(session_.Trace());
    graph_ = std::make_unique<TimelineGraphPane>(*data_);
    ConfigSettings& configs = session_.Configs();
    graph_->setFontSize(configs.clientFontSize);
    graph_->SetGuidelines(configs.displayHorizGuideLines != 0, configs.displayVertGuideLines != 0);
    // The other displays of the graph pane.
    graph_->SetModeView(kModeCpuUsage, &cpuView_);
    // Without a stack source, no view is registered for kModeStackUsage.
    if (StackFigureSource* stacks = session_.StackSource()) {
        stackPaint_ = std::make_unique<StackPaint>(*this);
        stackView_ = std::make_unique<StackModeView>(*stacks, *stackPaint_);
        graph_->SetModeView(kModeStackUsage, stackView_.get());
    }
    // The Profile display paints through the graph surface itself: its
    // lines are not the timeline lines.
    ProfileTable* counters = session_.ProfileCounters();
    profile_ =
        std::make_unique<ProfileModeView>(counters != nullptr ? *counters : noProfile_, session_);
    // The profile starts with every frame selected.
    profile_->View().SelectAllFrames();
    session_.WindowCreated(kWindowKind);

    QtPlacementWindow placement(this);
    // The placement is restored before the splitter and the status bar exist; created_ is still
    // false, so resizeEvent ignores the resizes this causes.
    RestorePlacement(placement, session_.SettingsPath(), kTimelinePlacementSection,
                     PlacementRect{10, 10, 700, 525});

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    left_ = new CTimelineLeftPane(*this, names_, splitter_);
    right_ = new CTimelineRightPane(*this, *graph_, splitter_);
    splitter_->addWidget(left_);
    splitter_->addWidget(right_);
    // Only the graph pane stretches; SizeSplitter sets the names pane's width.
    splitter_->setStretchFactor(1, 1);
    setCentralWidget(splitter_);
    // Only the user moves the splitter this way; its own layout does not.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { SplitterDragged(); });

    graph_->SetCrosshair(configs.crosshairButtonEnabled != 0);
    graph_->SetDetailTracking(configs.dataButtonEnabled != 0);
    // The names pane is tied to both the graph and the profile, so it lists the same rows as
    // whichever display is shown.
    names_.Link(graph_.get());
    names_.LinkProfile(profile_.get());
    right_->SetNamesPane(left_);
    right_->SetProfile(profile_.get());

    // The tool bars are built before the saved detail-tracking setting reopens the Event Detail
    // window.
    BuildToolBars();
    if (graph_->detailTracking())
        OpenDetailWindow();

    auto* ready = new QLabel(this);
    pathPane_ = new QLabel(this);
    pathPane_->setMinimumWidth(200);
    pathPane_->setMaximumWidth(2000);
    statusBar()->addWidget(ready);
    statusBar()->addWidget(pathPane_, 1);
    pathPane_->setText(QString::fromStdString(session_.DataFilePath()));
    // From here on, resizes re-size the splitter and refresh the path text.
    created_ = true;
    UpdateCommandStates();
}

CSplitWindowFrame::~CSplitWindowFrame() {
    // Deleting the data of a null QPointer does nothing, so child windows that have already closed
    // are skipped.
    delete detail_.data();
    delete error_.data();
}

int CSplitWindowFrame::NamesFitWidth() const {
    // A 1x1 image only supplies a painter with font metrics, so the names can be measured outside
    // a paint event.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    QtCanvas canvas(painter);
    return names_.FitWidth(canvas);
}

void CSplitWindowFrame::SizeSplitter() {
    // The stored width is the user's choice, made by dragging the splitter;
    // until a drag in this window the pane is at least wide enough for its
    // names and handles. A narrow window only lends it half its width for
    // the time being.
    const int client = std::max(splitter_->width(), 20);
    int width = session_.Configs().leftTimeLinePaneWidth;
    if (!dragged_)
        width = std::max(width, NamesFitWidth());
    // Stored 150 and fit 180 before any drag give 180; in a 300-pixel splitter, 300 < 360, so the
    // width drops to 150 and the sizes become {150, 150}.
    if (client < 2 * width)
        width = client / 2;
    width = std::max(width, 10);
    // The graph is armed only before the first sizing.
    if (!splitterSized_)
        graph_->ArmFirstSize();
    splitter_->setSizes({width, std::max(client - width, 10)});
    splitterSized_ = true;
}

void CSplitWindowFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!created_)
        return;
    // After the layout has given the splitter its new width.
    QMetaObject::invokeMethod(
        this, [this] { SizeSplitter(); }, Qt::QueuedConnection);
    // The path text is refreshed on every resize after construction.
    pathPane_->setText(QString::fromStdString(session_.DataFilePath()));
}

void CSplitWindowFrame::SplitterDragged() {
    dragged_ = true;
    // Widths under 10 pixels are not stored.
    if (left_->width() >= 10)
        session_.Configs().leftTimeLinePaneWidth = left_->width();
    right_->Redraw();
}

void CSplitWindowFrame::RepaintPanes() {
    left_->Redraw();
    right_->Redraw();
}

void CSplitWindowFrame::OpenDetailWindow() {
    // An open Detail window is replaced without saving its placement.
    CloseDetailWindow(false);
    detail_ = new CTimelineDataWindowFrame(true, session_, session_.SettingsPath(), this);
    // A user close goes through HandleMessage like a posted message, so one place clears the
    // pointer, the stored setting and the button states.
    connect(detail_.data(), &CTimelineDataWindowFrame::ClosedByUser, this,
            [this] { HandleMessage(kDetailClosedMessage, 0, 0); });
}

void CSplitWindowFrame::CloseDetailWindow(bool savePlacement) {
    if (detail_) {
        detail_->CloseByOwner(savePlacement);
        detail_.clear();
    }
}

void CSplitWindowFrame::ToggleDetailWindow() {
    TimelineGraphPane& g = *graph_;
    // Turning tracking off closes the window and keeps its placement; turning it on creates the
    // window before tracking starts.
    if (g.detailTracking()) {
        g.SetDetailTracking(false);
        CloseDetailWindow(true);
    } else {
        OpenDetailWindow();
        g.SetDetailTracking(true);
    }
    right_->Redraw();
}

void CSplitWindowFrame::CloseErrorWindow() {
    if (error_) {
        error_->CloseByOwner();
        error_.clear();
    }
}

void CSplitWindowFrame::ToggleErrorWindow() {
    TimelineGraphPane& g = *graph_;
    if (g.errorWindowOpen()) {
        g.SetErrorWindowOpen(false);
        CloseErrorWindow();
    } else {
        // A leftover window is dropped before the new one is created.
        CloseErrorWindow();
        error_ = new CTimelineErrorWindowFrame(session_, session_.SettingsPath(), this);
        connect(error_.data(), &CTimelineErrorWindowFrame::ClosedByUser, this,
                [this] { HandleMessage(kErrorClosedMessage, 0, 0); });
        error_->show();
        g.SetErrorWindowOpen(true);
    }
    right_->Redraw();
}

void CSplitWindowFrame::Wheel(const QWheelEvent& event) {
    const QPoint angle = event.angleDelta();
    const QPoint pixels = event.pixelDelta();
    // A touchpad's begin and end of a gesture turn nothing.
    if (angle.isNull() && pixels.isNull())
        return;
    const QPoint at = splitter_->mapFromGlobal(event.globalPosition().toPoint());
    if (at.x() > splitter_->width() || at.y() < 0 || at.y() > splitter_->height())
        return;
    const bool overNames = at.x() < left_->width();
    // Shift turns any wheel step into a sideways scroll, as does a step that is mostly horizontal.
    const bool sideways =
        (event.modifiers() & Qt::ShiftModifier) != 0 || std::abs(angle.x()) > std::abs(angle.y());
    if (!sideways) {
        // Over the graph, a turn toward the user (negative y) zooms out and one away zooms in;
        // over the names pane, vertical turns do nothing here.
        if (!overNames)
            Command(angle.y() < 0 ? kTlCmdZoomOut : kTlCmdZoomIn);
        return;
    }
    // A turn away from the user (or a swipe to the left) goes back in time.
    const double notches = Dominant(angle) / kNotch;
    // Touchpad pixel deltas take precedence. Otherwise notches are used: Shift with angle (0,
    // -240) gives -2 notches, which over the graph scrolls forward by 2 line steps.
    const int swiped = Dominant(pixels);
    if (overNames) {
        left_->ScrollSideways(swiped != 0 ? -swiped : -notches * kNamesNotchPixels);
    } else {
        right_->ScrollSideways(swiped != 0 ? -swiped : -notches * right_->LineStep());
        // Only scrolling the graph changes state that the buttons show.
        UpdateCommandStates();
    }
}

void CSplitWindowFrame::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the window unused: scrolling. Shift, Ctrl and Alt
    // combinations stay free.
    if ((event->modifiers() & ~Qt::KeypadModifier) != 0) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            right_->StepSideways(ScrollCode::kLineBack);
            break;
        case Qt::Key_Right:
            right_->StepSideways(ScrollCode::kLineForward);
            break;
        case Qt::Key_Home:
            // Twice the largest content width is enough to reach either end from any position.
            right_->ScrollSideways(-TimelineGraphPane::kMaxContentWidth * 2);
            break;
        case Qt::Key_End:
            right_->ScrollSideways(TimelineGraphPane::kMaxContentWidth * 2);
            break;
        case Qt::Key_Up:
            right_->ScrollRows(ScrollCode::kLineBack);
            break;
        case Qt::Key_Down:
            right_->ScrollRows(ScrollCode::kLineForward);
            break;
        case Qt::Key_PageUp:
            right_->ScrollRows(ScrollCode::kPageBack);
            break;
        case Qt::Key_PageDown:
            right_->ScrollRows(ScrollCode::kPageForward);
            break;
        default:
            QMainWindow::keyPressEvent(event);
            return;
    }
    // The event is accepted only for the keys handled above; all others go to QMainWindow.
    event->accept();
    UpdateCommandStates();
}

void CSplitWindowFrame::PointerResult(const kvo::PointerResult& result, QPoint global) {
    if (result.repaint)
        left_->Redraw();
    // Detail work happens only when the Detail window exists and the result asks for it.
    if (!detail_ || !result.detailUpdate)
        return;
    const TimelineGraphPane& g = *graph_;
    // The event's line is found by the key of the row under the graph cursor's y.
    const EVENT_LIST_TYPE* line = data_->FindLineByKey(g.Metrics().RowAt(g.cursorY()));
    detail_->SetEvent(result.detailIndex, line);
    // The position is computed from the pointer's global position and the Detail window's current
    // size.
    const Point at = graph_->DetailWindowPosition(global.x(), global.y(),
                                                  kvo::Size{detail_->width(), detail_->height()});
    detail_->move(at.x, at.y);
    // A negative index hides the window instead of showing it.
    detail_->ShowDetail(result.detailIndex >= 0);
}

void CSplitWindowFrame::HideDetail() {
    if (detail_)
        detail_->ShowDetail(false);
}

void CSplitWindowFrame::LoadDataFile(int which) {
    // A failed load leaves the graph, the panes and the path untouched.
    if (!session_.LoadDataFile(which))
        return;
    std::lock_guard<std::mutex> hold(lock_);
    graph_->InitFromModel();
    // The surface is re-sized to its current size, so the rebuilt graph lays itself out again.
    right_->SurfaceResized(right_->Surface()->width(), right_->Surface()->height());
    pathPane_->setText(QString::fromStdString(session_.DataFilePath()));
    RepaintPanes();
}

void CSplitWindowFrame::Refresh() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        session_.UpdateTables();
        graph_->InitFromModel();
        right_->SurfaceResized(right_->Surface()->width(), right_->Surface()->height());
    }
    pathPane_->setText(QString::fromStdString(session_.DataFilePath()));
    RepaintPanes();
    UpdateCommandStates();
}

void CSplitWindowFrame::HandleMessage(quint32 message, quint64 wParam, qint64) {
    if (message == kRefreshTablesMessage) {
        Refresh();
    } else if (message == kDetailClosedMessage) {
        // The setting is cleared, so a user-closed Detail window does not reopen at the next
        // start.
        session_.Configs().dataButtonEnabled = 0;
        graph_->SetDetailTracking(false);
        detail_.clear();
        right_->Redraw();
        UpdateCommandStates();
    } else if (message == kErrorClosedMessage) {
        graph_->SetErrorWindowOpen(false);
        error_.clear();
        right_->Redraw();
        UpdateCommandStates();
    } else if (messages_.refresh != 0 && message == messages_.refresh) {
        if (wParam != 0)
            session_.ClearDataLoaded();
        // A nonzero wParam means the data changed: it is marked as not loaded, and the window is
        // reopened with 3 instead of 2.
        session_.Reopen(wParam != 0 ? 3 : 2);
    } else if (messages_.shutdown != 0 && message == messages_.shutdown) {
        session_.GetNotifier().Show("Rud Win ShutDownMessage");
    }
}

void CSplitWindowFrame::SaveState() {
    // saved_ makes a second call, such as the close after an earlier save, do nothing.
    if (saved_)
        return;
    saved_ = true;
    ConfigSettings& configs = session_.Configs();
    configs.crosshairButtonEnabled = graph_->crosshairOn() ? 1 : 0;
    CloseErrorWindow();
    // Detail tracking is stored only while the window is open; closing it with true also saves its
    // placement.
    if (detail_) {
        configs.dataButtonEnabled = graph_->detailTracking() ? 1 : 0;
        CloseDetailWindow(true);
    } else {
        configs.dataButtonEnabled = 0;
    }
    session_.SaveConfigs();
    QtPlacementWindow placement(this);
    SavePlacement(placement, session_.SettingsPath(), kTimelinePlacementSection);
}

void CSplitWindowFrame::closeEvent(QCloseEvent* event) {
    // The settings are written before the session is told the window has closed.
    SaveState();
    session_.WindowClosed();
    event->accept();
}

}  // namespace kvo
