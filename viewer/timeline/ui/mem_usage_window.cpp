/*
 * Builds the single Resource Usage window: a main window whose horizontal splitter holds a names
 * pane and a scrolling bar pane. Both panes paint from one MemUsageView that the frame owns. The
 * frame loads the kernel version and resource-usage bytes from the session into the view, and the
 * bar pane then copies the view's vertical bar into its Qt scroll bar. Scroll bar moves go back to
 * the view through ScrollTo and repaint both panes. A function-static QPointer tracks the open
 * frame, so opening another one first saves and deletes the previous one. Closing saves configs
 * and placement once and tells the session.
 */
#include "viewer/timeline/ui/mem_usage_window.h"

#include <QCloseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>

#include "viewer/platform/ui/qt_canvas.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/ui/qt_placement_window.h"

namespace kvo {
namespace {

constexpr char kTitle[] = "Tracelens Resource Usage";
// Keeps either splitter child from being dragged below 10 pixels wide; the row height below serves
// as the names pane's height hint and the window's minimum height.
constexpr int kMinimumColumnWidth = 10;
constexpr int kMinimumRowHeight = 20;

// The one window of this kind.
QPointer<CMemUsageWindowFrame>& OpenWindow() {
    // A QPointer turns null by itself when the window is deleted, including the deletion caused by
    // WA_DeleteOnClose, so CurrentMemUsageWindow returns null rather than a dangling pointer.
    static QPointer<CMemUsageWindowFrame> window;
    return window;
}

void PaintWhite(QPainter& painter, const QWidget& widget) {
    painter.fillRect(widget.rect(), Qt::white);
}

}  // namespace

CMemUsageLeftPane::CMemUsageLeftPane(MemUsageView& view, QWidget* parent)
    : QWidget(parent), view_(view) {
    setMinimumWidth(kMinimumColumnWidth);
}

QSize CMemUsageLeftPane::sizeHint() const {
    // Only the width matters to the splitter; the height is the minimum row height, and the
    // splitter stretches the pane to the real height.
    return QSize(MemUsageView::kNamesPaneWidth, kMinimumRowHeight);
}

void CMemUsageLeftPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintWhite(painter, *this);
    QtCanvas canvas(painter);
    view_.PaintNames(canvas);
}

CMemUsageRightPane::CMemUsageRightPane(MemUsageView& view,
                                       CMemUsageLeftPane& names,
                                       QWidget* parent)
    : QAbstractScrollArea(parent), view_(view), names_(names) {
    setMinimumWidth(kMinimumColumnWidth);
    // Only vertical scrolling exists; PaintBars is given the viewport width instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void CMemUsageRightPane::UpdateScrollBar() {
    const MemUsageScrollBar bar = view_.VerticalBar();
    // setRange and setValue can scroll the area and so call scrollContentsBy; the flag stops that
    // from feeding a half-updated position back into the view.
    updating_ = true;
    QScrollBar* scroll = verticalScrollBar();
    // Both steps are clamped to at least 1, so an empty view or a zero line height still gives Qt
    // a usable step.
    scroll->setPageStep(std::max(bar.page, 1));
    scroll->setSingleStep(std::max(view_.metrics().lineHeight, 1));
    // Qt's range counts the top positions of a page, so it ends one page before the content does:
    // maximum 999 and page 200 give range 0..800, where position 800 shows rows 800..999. When the
    // bar is not shown the range collapses to 0, and the AsNeeded policy hides it.
    scroll->setRange(0, bar.shown ? std::max(bar.maximum + 1 - bar.page, 0) : 0);
    scroll->setValue(bar.position);
    updating_ = false;
}

void CMemUsageRightPane::paintEvent(QPaintEvent*) {
    bool changed = false;
    {
        // The painter lives in its own scope, so it has finished before any follow-up update is
        // requested below.
        QPainter painter(viewport());
        PaintWhite(painter, *viewport());
        QtCanvas canvas(painter);
        changed = view_.PaintBars(canvas, viewport()->width());
    }
    // When PaintBars returns true, the scroll bar is brought into line with the view and both
    // panes are painted again from the new state.
    if (changed) {
        UpdateScrollBar();
        viewport()->update();
        names_.update();
    }
}

void CMemUsageRightPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The view gets the new client height first, so the page in VerticalBar matches the new
    // viewport before the scroll bar copies it.
    view_.SetClientHeight(viewport()->height());
    UpdateScrollBar();
    names_.update();
}

// The deltas are ignored; the position is read from the scroll bar, and both panes repaint only
// when ScrollTo reports a move.
void CMemUsageRightPane::scrollContentsBy(int, int) {
    if (updating_)
        return;
    if (view_.ScrollTo(verticalScrollBar()->value())) {
        viewport()->update();
        names_.update();
    }
}

CMemUsageWindowFrame::CMemUsageWindowFrame(MemUsageSession& session, QWidget* parent)
    : QMainWindow(parent), session_(session) {
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    // The startup notice goes to the live window before any view or pane is built.
    session_.PostToLive("UWM_STARTINGUP", kStartingUpWParam, kLiveLParam);

    // The font size is set before the panes exist, so their first size hints and paints use it.
    view_.SetFontSize(session_.FontSize());
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    left_ = new CMemUsageLeftPane(view_, splitter_);
    right_ = new CMemUsageRightPane(view_, *left_, splitter_);
    splitter_->addWidget(left_);
    splitter_->addWidget(right_);
    // The names pane keeps its width when the window is resized, and the bar pane takes all extra
    // space; 500 is only its starting share.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({MemUsageView::kNamesPaneWidth, 500});
    setCentralWidget(splitter_);
    setMinimumHeight(kMinimumRowHeight);

    const std::string path = session_.SettingsPath();
    QtPlacementWindow placement(this);
    const PlacementRect fallback{kDefaultLeft, kDefaultTop, kDefaultRight, kDefaultBottom};
    // With no settings file, the default rectangle is applied directly and nothing is read or
    // later written.
    if (path.empty())
        SetPlacement(placement, fallback);
    else
        RestorePlacement(placement, path, kMemUsagePlacementSection, fallback);
    // Data is loaded after both panes exist, because LoadData updates the scroll bar and repaints
    // them.
    LoadData();
}

CMemUsageWindowFrame::~CMemUsageWindowFrame() = default;

void CMemUsageWindowFrame::LoadData() {
    // The scroll bar is refreshed from the freshly loaded view before the repaints are requested.
    view_.SetData(session_.KernelVersion(), session_.ResourceUsage());
    right_->UpdateScrollBar();
    right_->viewport()->update();
    left_->update();
}

void CMemUsageWindowFrame::Refresh() {
    // The lock covers both the table rebuild and the reload, so two refreshes cannot interleave.
    std::lock_guard<std::mutex> lock(refreshLock_);
    session_.UpdateTables();
    LoadData();
}

void CMemUsageWindowFrame::OnRefreshMessage(uint32_t flag) {
    // Any nonzero flag counts as changed data.
    session_.Recreate(flag != 0);
}

void CMemUsageWindowFrame::OnShutdownMessage() {
    session_.ShowMessage("Mem Win ShutDownMessage");
}

void CMemUsageWindowFrame::SaveState() {
    session_.SaveConfigs();
    const std::string path = session_.SettingsPath();
    if (!path.empty())
        SavePlacement(QtPlacementWindow(this), path, kMemUsagePlacementSection);
}

void CMemUsageWindowFrame::closeEvent(QCloseEvent* event) {
    // closing_ makes the saving and the notices run only on the first close event; the event is
    // accepted every time, and WA_DeleteOnClose then deletes the frame.
    if (!closing_) {
        closing_ = true;
        SaveState();
        session_.PostToLive("UWM_SHUTTINGDOWN", kShuttingDownWParam, kLiveLParam);
        session_.Closed();
    }
    event->accept();
}

CMemUsageWindowFrame* OpenMemUsageWindow(MemUsageSession& session) {
    QPointer<CMemUsageWindowFrame>& open = OpenWindow();
    if (open) {
        // The old window saves its placement before the new one reads it;
        // it is replaced, not closed, so nobody is told it went away.
        CMemUsageWindowFrame* old = open.data();
        old->SaveState();
        delete old;
    }
    // The global pointer now tracks the new frame.
    open = new CMemUsageWindowFrame(session);
    open->show();
    return open.data();
}

CMemUsageWindowFrame* CurrentMemUsageWindow() {
    // Null when no window was opened, or when the last one has deleted itself.
    return OpenWindow().data();
}

}  // namespace kvo
