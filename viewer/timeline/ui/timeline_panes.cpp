/*
 * Qt widgets that host the timelines window's two core panes. Each pane widget puts a
 * CTimelineSurface and its scroll bars in a grid. The surface forwards paint, resize, mouse, wheel
 * and key events to its parent widget through the SurfaceOwner hooks. The graph pane paints either
 * the core graph pane or, in profile mode with a ProfileModeView set, the profile table, and
 * redraws the names pane whenever the rows scroll. Scroll bars are written from the core pane's
 * ScrollBarState by SetBar while a syncing_ flag makes the action handlers return early. User bar
 * actions become ScrollCodes passed back to the core pane, and the bars are then resynced.
 */
#include "viewer/timeline/ui/timeline_panes.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "viewer/platform/ui/qt_canvas.h"
#include "viewer/timeline/ui/split_window_frame.h"

namespace kvo {
namespace {

// The owner is the surface's direct parent widget. dynamic_cast gives null when that parent is not
// a SurfaceOwner, and each handler then skips the owner call.
SurfaceOwner* OwnerOf(QWidget* surface) {
    return dynamic_cast<SurfaceOwner*>(surface->parentWidget());
}

// Scroll bar actions as the core panes know them.
std::optional<ScrollCode> CodeOf(int action) {
    // Only the step, page and drag actions map to codes. Others, such as SliderToMinimum or
    // SliderToMaximum, give nullopt, and the handlers ignore them.
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return ScrollCode::kLineBack;
        case QAbstractSlider::SliderSingleStepAdd:
            return ScrollCode::kLineForward;
        case QAbstractSlider::SliderPageStepSub:
            return ScrollCode::kPageBack;
        case QAbstractSlider::SliderPageStepAdd:
            return ScrollCode::kPageForward;
        case QAbstractSlider::SliderMove:
            return ScrollCode::kThumbTrack;
        default:
            return std::nullopt;
    }
}

// Maps a core ScrollBarState, whose max is the last content position, onto a QScrollBar. For min
// 0, max 999 and page 200 the Qt range is 0 to 800, so a thumb at 800 shows positions 800 to 999.
// The std::max keeps the range valid when the page is larger than the content.
void SetBar(QScrollBar* bar, const ScrollBarState& state) {
    if (!state.Shown()) {
        bar->setRange(0, 0);
        bar->hide();
        return;
    }
    // A Qt bar's range ends at the last position, not at the content's end.
    bar->setRange(state.min, std::max(state.min, state.max - state.page + 1));
    // The page step is kept at least 1 even for a zero or negative page.
    bar->setPageStep(std::max(1, state.page));
    bar->setValue(state.pos);
    bar->show();
}

}  // namespace

// Mouse tracking delivers moves with no button pressed, which the graph pane's pointer handling
// uses. ClickFocus lets key presses reach the surface after a click. The opaque-paint attribute is
// backed by the white fill that starts every paintEvent.
CTimelineSurface::CTimelineSurface(QWidget* owner) : QWidget(owner) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void CTimelineSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (SurfaceOwner* owner = OwnerOf(this))
        owner->PaintSurface(painter);
    // Emitted after the owner has finished drawing, and also when there is no owner.
    emit Painted();
}

void CTimelineSurface::resizeEvent(QResizeEvent*) {
    if (SurfaceOwner* owner = OwnerOf(this))
        owner->SurfaceResized(width(), height());
}

void CTimelineSurface::mousePressEvent(QMouseEvent* event) {
    if (SurfaceOwner* owner = OwnerOf(this))
        owner->MousePress(event);
}

void CTimelineSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (SurfaceOwner* owner = OwnerOf(this))
        owner->MouseRelease(event);
}

void CTimelineSurface::mouseMoveEvent(QMouseEvent* event) {
    if (SurfaceOwner* owner = OwnerOf(this))
        owner->MouseMove(event);
}

void CTimelineSurface::leaveEvent(QEvent*) {
    if (SurfaceOwner* owner = OwnerOf(this))
        owner->MouseLeave();
}

void CTimelineSurface::wheelEvent(QWheelEvent* event) {
    if (SurfaceOwner* owner = OwnerOf(this))
        owner->Wheel(event);
    // Accepted even without an owner, so the wheel is not passed on to parent widgets.
    event->accept();
}

void CTimelineSurface::keyPressEvent(QKeyEvent* event) {
    if (SurfaceOwner* owner = OwnerOf(this))
        owner->KeyPress();
    // The base handler still runs after the owner's hook, so the key can propagate to parent
    // widgets as QWidget does by default.
    QWidget::keyPressEvent(event);
}

// --- graph pane ---

CTimelineRightPane::CTimelineRightPane(CSplitWindowFrame& frame,
                                       TimelineGraphPane& pane,
                                       QWidget* parent)
    : QWidget(parent), frame_(frame), pane_(pane) {
    // The surface sits at the top left, the vertical bar to its right and the horizontal bar
    // below. Both bars start hidden until SyncScrollBars shows them.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    surface_ = new CTimelineSurface(this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    grid->addWidget(surface_, 0, 0);
    grid->addWidget(vbar_, 0, 1);
    grid->addWidget(hbar_, 1, 0);
    hbar_->hide();
    vbar_->hide();
    setMinimumWidth(10);
    connect(hbar_, &QScrollBar::actionTriggered, this, &CTimelineRightPane::HAction);
    connect(vbar_, &QScrollBar::actionTriggered, this, &CTimelineRightPane::VAction);
}

bool CTimelineRightPane::ShowsProfile() const {
    return profile_ != nullptr && pane_.displayMode() == kModeProfile;
}

// The horizontal bar comes from the profile view, sized by the client width, while the profile
// shows, and from the core pane otherwise. The vertical bar always follows the core pane.
void CTimelineRightPane::SyncScrollBars() {
    syncing_ = true;
    const auto width = static_cast<int32_t>(pane_.clientWidth());
    SetBar(hbar_, ShowsProfile() ? profile_->HBar(width) : pane_.HBar());
    SetBar(vbar_, pane_.VBar());
    syncing_ = false;
}

void CTimelineRightPane::Redraw() {
    SyncScrollBars();
    surface_->update();
}

void CTimelineRightPane::HAction(int action) {
    const std::optional<ScrollCode> code = CodeOf(action);
    if (syncing_ || !code)
        return;
    // The bar applies the action after this signal: read the target position.
    const bool moved = ShowsProfile() ? profile_->HScroll(*code, hbar_->sliderPosition(),
                                                          static_cast<int32_t>(pane_.clientWidth()))
                                      : pane_.HScroll(*code, hbar_->sliderPosition());
    // The bars are resynced even when nothing moved, so a thumb dragged past the pane's limit
    // snaps back. The surface repaints only on movement, and command states are refreshed either
    // way.
    SyncScrollBars();
    if (moved)
        surface_->update();
    frame_.UpdateCommandStates();
}

void CTimelineRightPane::VAction(int action) {
    const std::optional<ScrollCode> code = CodeOf(action);
    if (syncing_ || !code)
        return;
    // A nonzero result means the rows moved. The names pane shares the row offset, so it is
    // redrawn as well.
    if (pane_.VScroll(*code, vbar_->sliderPosition()) != 0) {
        surface_->update();
        if (names_ != nullptr)
            names_->Redraw();
    }
    SyncScrollBars();
}

// A fixed step across the wide profile table. Otherwise the step is an eighth of the client width,
// for example 100 pixels for an 800-pixel pane.
double CTimelineRightPane::LineStep() const {
    return ShowsProfile() ? ProfileModeView::kWideLineStep : pane_.clientWidth() * 0.125;
}

bool CTimelineRightPane::ScrollSideways(double pixels) {
    bool moved = false;
    if (ShowsProfile()) {
        // Far moves stay within what the bar can count.
        const double to = profile_->ScrollX() + std::clamp(pixels, -1e6, 1e6);
        // The target is passed as a thumb-track position, with the client width for the profile's
        // limit.
        moved = profile_->HScroll(ScrollCode::kThumbTrack, static_cast<int32_t>(std::lround(to)),
                                  static_cast<int32_t>(pane_.clientWidth()));
    } else {
        moved = pane_.scrollBy(pixels);
    }
    // Redraw resyncs the bars as well as repainting, because the offset changed outside the bar.
    if (moved)
        Redraw();
    return moved;
}

bool CTimelineRightPane::StepSideways(ScrollCode code) {
    // Step codes carry no track position, so 0 is passed.
    const bool moved = ShowsProfile()
                           ? profile_->HScroll(code, 0, static_cast<int32_t>(pane_.clientWidth()))
                           : pane_.HScroll(code);
    if (moved)
        Redraw();
    return moved;
}

// Returns false and repaints nothing when VScroll reports no change. Otherwise both this pane and
// the names pane redraw.
bool CTimelineRightPane::ScrollRows(ScrollCode code) {
    if (pane_.VScroll(code) == 0)
        return false;
    Redraw();
    if (names_ != nullptr)
        names_->Redraw();
    return true;
}

void CTimelineRightPane::PaintSurface(QPainter& painter) {
    QtCanvas canvas(painter);
    PaintOn(canvas);
}

// The offset and bar are captured before painting because painting can change them. The profile
// view resets scrollY when its content height changes, and a mode switch recomputes the bar below.
void CTimelineRightPane::PaintOn(Canvas& canvas) {
    const int32_t before = pane_.Metrics().scrollY;
    const ScrollBarState vbar = pane_.VBar();
    if (ShowsProfile())
        profile_->PaintGraph(canvas, pane_);
    else
        pane_.Paint(canvas);
    if (pane_.displayMode() != paintedMode_) {
        // The rows of another display: the vertical bar follows their height.
        paintedMode_ = pane_.displayMode();
        pane_.UpdateVScroll();
        SyncScrollBars();
        // If UpdateVScroll moved scrollY, this paint used the old offset, so another paint is
        // queued.
        if (pane_.Metrics().scrollY != before)
            surface_->update();
    }
    // Any change of max, page or position during the paint, from either branch, is copied to the
    // Qt bar.
    const ScrollBarState& now = pane_.VBar();
    if (now.max != vbar.max || now.page != vbar.page || now.pos != vbar.pos)
        SyncScrollBars();
    // The names pane follows the same vertical offset, so it is redrawn whenever this paint moved
    // scrollY.
    if (pane_.Metrics().scrollY != before && names_ != nullptr)
        names_->Redraw();
}

void CTimelineRightPane::SurfaceResized(int width, int height) {
    // The core pane takes the new size first, so the bars and command states read the new client
    // size.
    pane_.Size(width, height);
    SyncScrollBars();
    frame_.UpdateCommandStates();
}

void CTimelineRightPane::MousePress(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A left press repaints nothing here; the moves that follow update the surface. A right press
    // repaints at once.
    if (event->button() == Qt::LeftButton) {
        pane_.LeftDown(at.x(), at.y());
    } else if (event->button() == Qt::RightButton) {
        pane_.RightDown();
        surface_->update();
    }
}

void CTimelineRightPane::MouseRelease(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pane_.LeftUp();
}

void CTimelineRightPane::MouseMove(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const kvo::PointerResult result =
        pane_.MouseMove(at.x(), at.y(), (event->buttons() & Qt::LeftButton) != 0);
    // A move that asks for a repaint may have changed the pane's scroll state, so the bars and
    // command states are refreshed.
    if (result.repaint) {
        SyncScrollBars();
        frame_.UpdateCommandStates();
    }
    // Crosshair, header text and reference line are redrawn with the pane.
    surface_->update();
    // The frame gets the move's result and the pointer's global screen position.
    frame_.PointerResult(result, event->globalPosition().toPoint());
}

void CTimelineRightPane::MouseLeave() {
    // Clears the core pane's pointer state, repaints without it and hides the frame's detail.
    pane_.MouseLeave();
    surface_->update();
    frame_.HideDetail();
}

void CTimelineRightPane::Wheel(QWheelEvent* event) {
    // Wheel handling for both panes goes through the frame.
    frame_.Wheel(*event);
}

// --- names pane ---

CTimelineLeftPane::CTimelineLeftPane(CSplitWindowFrame& frame,
                                     TimelineNamesPane& pane,
                                     QWidget* parent)
    : QWidget(parent), frame_(frame), pane_(pane) {
    // Only a horizontal bar. The names pane's vertical offset comes from the graph pane, which
    // redraws this pane when its rows move.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    surface_ = new CTimelineSurface(this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    grid->addWidget(surface_, 0, 0);
    grid->addWidget(hbar_, 1, 0);
    setMinimumWidth(10);
    // Same pattern as the graph pane's HAction, but with no command-state refresh.
    connect(hbar_, &QScrollBar::actionTriggered, this, [this](int action) {
        const std::optional<ScrollCode> code = CodeOf(action);
        if (syncing_ || !code)
            return;
        if (pane_.HScroll(*code, hbar_->sliderPosition()))
            surface_->update();
        SyncScrollBar();
    });
}

void CTimelineLeftPane::SyncScrollBar() {
    syncing_ = true;
    SetBar(hbar_, pane_.HBar());
    syncing_ = false;
}

void CTimelineLeftPane::Redraw() {
    SyncScrollBar();
    surface_->update();
}

void CTimelineLeftPane::PaintSurface(QPainter& painter) {
    QtCanvas canvas(painter);
    pane_.Paint(canvas);
    // The indicator from the last DragMove is drawn with the origin reset to 0,0, and only while a
    // drag is still running.
    if (indicatorShown_ && pane_.Dragging()) {
        canvas.SetOrigin(Point{0, 0});
        canvas.FillRect(indicator_, TimelineNamesPane::kIndicatorColor);
    }
}

void CTimelineLeftPane::SurfaceResized(int width, int height) {
    pane_.Size(width, height);
    SyncScrollBar();
}

void CTimelineLeftPane::MousePress(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        pane_.LeftDown(at.y());
        surface_->update();
    } else if (event->button() == Qt::RightButton) {
        // A right press on the names clears the graph's reference, and the frame repaints both
        // panes.
        frame_.Graph().ClearReference();
        frame_.RepaintPanes();
    }
}

void CTimelineLeftPane::MouseRelease(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    indicatorShown_ = false;
    // When LeftUp returns true the frame repaints both panes. Otherwise only this surface
    // repaints, which removes the indicator just hidden.
    if (pane_.LeftUp())
        frame_.RepaintPanes();
    else
        surface_->update();
}

void CTimelineLeftPane::MouseMove(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) == 0 || !pane_.Dragging())
        return;
    // DragMove fills indicator_ and returns true when it has one to show. The flag then stays set
    // until release or a key press.
    if (pane_.DragMove(event->position().toPoint().y(), &indicator_))
        indicatorShown_ = true;
    surface_->update();
}

void CTimelineLeftPane::Wheel(QWheelEvent* event) {
    frame_.Wheel(*event);
}

bool CTimelineLeftPane::ScrollSideways(double pixels) {
    // Clamped pixels are added to the bar's position and the result is floored at 0. For example,
    // pos 40 with -100 pixels gives 0. The move fails when the bar is hidden or HScroll reports no
    // move.
    const int32_t to =
        pane_.HBar().pos + static_cast<int32_t>(std::lround(std::clamp(pixels, -1e6, 1e6)));
    if (!pane_.HBar().Shown() || !pane_.HScroll(ScrollCode::kThumbTrack, std::max(to, 0)))
        return false;
    Redraw();
    return true;
}

void CTimelineLeftPane::KeyPress() {
    // Every key goes to the core pane's KeyDown and also hides the drag indicator.
    pane_.KeyDown();
    indicatorShown_ = false;
    surface_->update();
}

}  // namespace kvo
