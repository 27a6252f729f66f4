/*
 * Implements the Memory Map main window and its canvas. The canvas widget turns Qt paint, resize,
 * mouse and wheel events into calls on the shared MemMapView, and reports pointer moves,
 * double-clicks and wheel changes back to the frame. The frame builds the toolbar, routes each
 * command to the session or the view, and rebuilds the model from the session under refreshLock_.
 * After each change it re-syncs the toolbar's enabled and checked states and the status path, then
 * repaints. It also owns the detail window and passes double-clicked areas to the dump dialogs.
 */
#include "viewer/memmap/ui/memmap_window_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QWheelEvent>

#include "viewer/memmap/ui/memmap_toolbar_icons.h"
#include "viewer/platform/ui/qt_canvas.h"

namespace kvo {
namespace {

// Minimum canvas size: when the window is smaller, the scroll area holding the canvas shows scroll
// bars instead of shrinking it.
constexpr int kMinimumClientWidth = 600;
constexpr int kMinimumClientHeight = 720;

// kArrow and any value not listed both break out to the shared return and get the arrow.
Qt::CursorShape ToQtCursor(MemMapCursor cursor) {
    switch (cursor) {
        case MemMapCursor::kSizeWE:
            return Qt::SizeHorCursor;
        case MemMapCursor::kHand:
            return Qt::PointingHandCursor;
        case MemMapCursor::kArrow:
            break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

CMemMapCanvasWidget::CMemMapCanvasWidget(CMemMapWindowFrame& frame, MemMapView& view)
    : QWidget(&frame), frame_(frame), view_(view) {
    // Mouse tracking delivers move events with no button held. The cursor shape and the detail
    // window need these to follow the pointer.
    setMouseTracking(true);
    setMinimumSize(kMinimumClientWidth, kMinimumClientHeight);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void CMemMapCanvasWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtCanvas canvas(painter);
    view_.Paint(canvas);
}

void CMemMapCanvasWidget::resizeEvent(QResizeEvent*) {
    // Keeps the view's client size equal to the widget, which the scroll area resizes.
    view_.SetClientSize(width(), height());
}

void CMemMapCanvasWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        view_.ButtonDown(at.x(), at.y());
    } else if (event->button() == Qt::RightButton) {
        // The right button sets the view's reference point; nothing else in this path repaints, so
        // update is called here.
        view_.SetReference(at.x(), at.y());
        update();
    }
}

void CMemMapCanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const bool held = (event->buttons() & Qt::LeftButton) != 0;
    view_.MouseMove(at.x(), at.y(), held);
    // During a left-button drag the cursor follows the drag kind: a hand for move and scroll,
    // horizontal sizing for any other drag. Otherwise the view chooses the cursor for the point
    // under it.
    setCursor(
        ToQtCursor(held && view_.Drag() != MemMapDrag::kNone
                       ? (view_.Drag() == MemMapDrag::kMove || view_.Drag() == MemMapDrag::kScroll
                              ? MemMapCursor::kHand
                              : MemMapCursor::kSizeWE)
                       : view_.CursorAt(at.x(), at.y())));
    // Lets the frame move the detail window and refresh the toolbar states.
    frame_.PointerMoved(at);
    update();
}

void CMemMapCanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        view_.ButtonUp();
}

void CMemMapCanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        frame_.OpenDumpAt(event->position().toPoint());
}

void CMemMapCanvasWidget::wheelEvent(QWheelEvent* event) {
    const QPoint at = event->position().toPoint();
    // Only a wheel step that the view reports as a change updates the buttons and repaints. The
    // event is accepted either way, so it does not propagate to the scroll area.
    if (view_.Wheel(at.x(), at.y(), event->angleDelta().y()))
        frame_.ViewChanged();
    event->accept();
}

CMemMapWindowFrame::CMemMapWindowFrame(MemoryMapModel& model,
                                       MemMapSession& session,
                                       QWidget* parent)
    : QMainWindow(parent),
      model_(model),
      session_(session),
      view_(model),
      dumps_(session.Target(), session.GetClipboard(), this) {
    setWindowTitle(QString::fromStdString(MemMapView::WindowTitle()));
    setWindowIcon(MemMapWindowIcon());
    // Uses the default rectangle: 1200 - 10 by 800 - 10 gives 1190 x 790, placed at (10, 10).
    resize(kDefaultRight - kDefaultLeft, kDefaultBottom - kDefaultTop);
    move(kDefaultLeft, kDefaultTop);
    auto* scroll = new QScrollArea(this);
    // A resizable widget lets the canvas grow with the viewport, but never below its minimum size.
    scroll->setWidgetResizable(true);
    canvas_ = new CMemMapCanvasWidget(*this, view_);
    scroll->setWidget(canvas_);
    setCentralWidget(scroll);
    BuildToolbar();
    statusPath_ = new QLabel(this);
    statusPath_->setMinimumWidth(256);
    statusBar()->addWidget(statusPath_);
    // An empty label with stretch 1 takes up the rest of the status bar, keeping the path at the
    // left.
    statusBar()->addWidget(new QLabel(this), 1);
    // ShowModel uses canvas_, statusPath_ and the toolbar actions, so it runs after they all
    // exist.
    ShowModel();
}

CMemMapWindowFrame::~CMemMapWindowFrame() {
    // data() is null once the window is gone, and deleting a null pointer does nothing.
    delete detail_.data();
}

void CMemMapWindowFrame::BuildToolbar() {
    QToolBar* bar = addToolBar("Memory Map");
    bar->setMovable(false);
    bar->setIconSize(QSize(kMemMapIconSize, kMemMapIconSize));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    struct Item {
        MemMapCommand command;
        const char* text;
        bool checkable;
    };
    // A null text marks a separator, and its command is never read.
    const Item items[] = {
        {kCmdOpenDataFile, "Open", false},  {kCmdPreviousDataFile, "Previous", false},
        {kCmdNextDataFile, "Next", false},  {MemMapCommand(0), nullptr, false},
        {kCmdDetailWindow, "Detail", true}, {kCmdZoomOut, "Zoom Out", false},
        {kCmdZoomIn, "Zoom In", false},     {MemMapCommand(0), nullptr, false},
        {kCmdAllRam, "All RAM", true},      {kCmdDarOrMpu, "DAR/MPU", true},
        {kCmdOptions, "Options", false},    {kCmdHelp, "Help", false},
    };
    for (const Item& item : items) {
        if (item.text == nullptr) {
            bar->addSeparator();
            continue;
        }
        QAction* action = bar->addAction(item.text);
        // Action() finds an action again by this stored command number.
        action->setData(static_cast<int>(item.command));
        action->setIcon(MemMapToolbarIcon(item.command));
        action->setToolTip(MemMapToolbarTip(item.command));
        action->setCheckable(item.checkable);
        const MemMapCommand command = item.command;
        // The command is captured by value because the loop's item no longer exists when the
        // action fires.
        connect(action, &QAction::triggered, this, [this, command] { Command(command); });
    }
}

QAction* CMemMapWindowFrame::Action(MemMapCommand command) const {
    // A linear search over the frame's QAction children, matched on the stored number; it returns
    // nullptr when none matches.
    for (QAction* a : findChildren<QAction*>()) {
        if (a->data().toInt() == static_cast<int>(command))
            return a;
    }
    return nullptr;
}

void CMemMapWindowFrame::UpdateActions() {
    const bool mpuPresent = session_.MpuPresent();
    // With no MPU present, a stored MPU setting is turned off before the buttons read it.
    if (!mpuPresent && session_.MpuSetting())
        session_.SetMpuSetting(false);
    if (QAction* a = Action(kCmdAllRam)) {
        a->setEnabled(view_.AllRamEnabled());
        a->setChecked(view_.AllRamChecked());
    }
    if (QAction* a = Action(kCmdDarOrMpu)) {
        a->setEnabled(MemMapView::MpuButtonEnabled(mpuPresent));
        a->setChecked(view_.MpuChecked());
    }
    if (QAction* a = Action(kCmdZoomIn))
        a->setEnabled(view_.ZoomInEnabled());
    if (QAction* a = Action(kCmdZoomOut))
        a->setEnabled(view_.ZoomOutEnabled());
    if (QAction* a = Action(kCmdDetailWindow))
        a->setChecked(detail_ && detail_->isVisible());
    statusPath_->setText(QString::fromStdString(session_.DataFilePath()));
}

void CMemMapWindowFrame::Command(MemMapCommand command) {
    switch (command) {
        case kCmdOpenDataFile:
            // The arguments 0, -1 and 1 ask the session for another, the previous and the next
            // data file. Each load then resets the view and rebuilds the model.
            session_.LoadDataFile(0);
            ResetForNewCapture();
            break;
        case kCmdPreviousDataFile:
            session_.LoadDataFile(-1);
            ResetForNewCapture();
            break;
        case kCmdNextDataFile:
            session_.LoadDataFile(1);
            ResetForNewCapture();
            break;
        case kCmdDetailWindow:
            ToggleDetailWindow();
            break;
        case kCmdZoomOut:
            view_.ZoomOutButton();
            break;
        case kCmdZoomIn:
            view_.ZoomInButton();
            break;
        case kCmdAllRam: {
            // The state is read into a local, given to the view together with the MPU facts, and
            // written back to the session afterwards.
            uint32_t flag = session_.MemoryMapState();
            view_.ToggleAllRam(flag, session_.MpuPresent(), session_.MpuSetting());
            session_.SetMemoryMapState(flag);
            break;
        }
        case kCmdDarOrMpu: {
            uint32_t flag = session_.MemoryMapState();
            bool setting = session_.MpuSetting();
            // Both the state and the MPU setting go through locals that the view receives, and
            // both are stored back in the session.
            view_.ToggleMpuMode(flag, session_.MpuPresent(), setting);
            session_.SetMpuSetting(setting);
            session_.SetMemoryMapState(flag);
            break;
        }
        case kCmdOptions:
            session_.ShowOptions();
            break;
        case kCmdHelp:
            session_.ShowHelp();
            break;
    }
    // Every command ends by re-syncing the toolbar and repainting, including those handled
    // entirely by the session.
    UpdateActions();
    canvas_->update();
}

void CMemMapWindowFrame::ResetForNewCapture() {
    view_.ResetState();
    ShowModel();
}

void CMemMapWindowFrame::Refresh() {
    {
        std::lock_guard<std::mutex> lock(refreshLock_);
        // The lock is released before ShowModel, which locks the same non-recursive mutex itself;
        // holding it across that call would deadlock.
        session_.UpdateTables();
    }
    ShowModel();
}

void CMemMapWindowFrame::OnShutdownMessage() {
    session_.ShowMessage(kShutdownText);
}

void CMemMapWindowFrame::ShowModel() {
    {
        // Under the lock, the steps run in order: the environment goes into the view, the model is
        // rebuilt from the state flag, the flag is stored back, and the dump dialogs are pointed
        // at the current target.
        std::lock_guard<std::mutex> lock(refreshLock_);
        view_.SetEnvironment(session_.Environment());
        uint32_t flag = session_.MemoryMapState();
        model_.BuildModel(flag, session_.MpuPresent(), session_.MpuSetting());
        session_.SetMemoryMapState(flag);
        view_.ModelRebuilt();
        dumps_.SetTarget(session_.Target());
    }
    UpdateActions();
    canvas_->update();
}

void CMemMapWindowFrame::ToggleDetailWindow() {
    if (detail_ && detail_->isVisible()) {
        // Hiding destroys the window, and the QPointer then reads null.
        delete detail_.data();
        return;
    }
    // An existing but hidden window is deleted and replaced by a fresh one.
    delete detail_.data();
    detail_ = new CMemMapDetailsWindowFrame(this);
    detail_->show();
}

void CMemMapWindowFrame::PointerMoved(QPoint at) {
    if (detail_ && detail_->isVisible()) {
        // Follow uses canvas_ to map the canvas point to screen coordinates, and the canvas size
        // for placement.
        detail_->Follow(at, canvas_->size(), canvas_, view_.DetailText(at.x(), at.y()));
    }
    UpdateActions();
}

void CMemMapWindowFrame::ViewChanged() {
    UpdateActions();
    canvas_->update();
}

void CMemMapWindowFrame::OpenDumpAt(QPoint at) {
    // length starts as the session's unknown-area length. It is saved back only when the view
    // reports that it replaced the value.
    int32_t length = session_.UnknownAreaLength();
    const std::optional<DumpOpen> open =
        view_.DoubleClick(at.x(), at.y(), length, session_.Target());
    if (!open)
        return;
    if (open->unknownLengthReplaced)
        session_.SetUnknownAreaLength(length);
    // Byte order is read from the session each time a dump opens.
    dumps_.OpenDump(open->request, session_.TargetBigEndian());
}

void CMemMapWindowFrame::closeEvent(QCloseEvent* event) {
    // Whether the detail window was showing is saved before it is destroyed, because after
    // deletion that check would read false.
    session_.SetDetailShownSetting(detail_ && detail_->isVisible());
    delete detail_.data();
    session_.WindowClosed();
    event->accept();
}

}  // namespace kvo
