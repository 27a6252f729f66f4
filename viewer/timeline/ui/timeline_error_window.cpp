/*
 * Shows the error buffer's rows in a window with its own vertical scroll bar, scrolled by the
 * pixel offset scrollY_. The content height comes from the row count at construction and again
 * from each paint, where a changed height sends the view back to the top. UpdateBar keeps the
 * bar's range and position in step with scrollY_ and the window height, and ScrollTo clamps every
 * move. The placement is restored at construction and saved on either kind of close.
 */
#include "viewer/timeline/ui/timeline_error_window.h"

#include <QCloseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "viewer/platform/ui/qt_canvas.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/ui/qt_placement_window.h"

namespace kvo {

CTimelineErrorWindowFrame::CTimelineErrorWindowFrame(ErrorBufferSource& source,
                                                     std::string settingsPath,
                                                     QWidget* owner)
    : QWidget(
          owner,
          Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
      source_(source),
      settingsPath_(std::move(settingsPath)) {
    setWindowTitle(kTitle);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    vbar_->hide();
    // syncing_ is set while UpdateBar moves the bar, so the bar's own setValue does not feed back
    // into ScrollTo.
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!syncing_)
            ScrollTo(value);
    });
    const ErrorBufferInfo info = source_.ErrorBuffer();
    contentHeight_ = ErrorList::errorRowCount(info) * ErrorList::kRowHeight;
    QtPlacementWindow placement(this);
    RestorePlacement(placement, settingsPath_, kTraceErrorPlacementSection,
                     PlacementRect{40, 40, 800, 320});
}

void CTimelineErrorWindowFrame::UpdateBar() {
    syncing_ = true;
    const int32_t h = height();
    if (contentHeight_ > h) {
        visibleHeight_ = h;
        // For example, 900 pixels of rows in a 300 pixel window give a range of 0 to 600 with a
        // page step of 300.
        vbar_->setRange(0, std::max(0, contentHeight_ - h));
        vbar_->setPageStep(h);
        vbar_->setValue(scrollY_);
        vbar_->setGeometry(width() - vbar_->sizeHint().width(), 0, vbar_->sizeHint().width(), h);
        vbar_->show();
    } else {
        // visibleHeight_ of 0 means no bar is shown, and ScrollTo then clamps against the window
        // height alone.
        visibleHeight_ = 0;
        vbar_->hide();
    }
    syncing_ = false;
}

void CTimelineErrorWindowFrame::ScrollTo(int32_t y) {
    // The limit is the content height minus the larger of the bar and window heights, never below
    // 0, so content that fits cannot scroll at all.
    const int32_t limit = std::max(0, contentHeight_ - std::max(visibleHeight_, height()));
    const int32_t target = std::clamp(y, 0, limit);
    if (target == scrollY_)
        return;
    scrollY_ = target;
    UpdateBar();
    update();
}

void CTimelineErrorWindowFrame::ScrollLines(int32_t lines) {
    ScrollTo(scrollY_ + lines * ErrorList::kRowHeight);
}

void CTimelineErrorWindowFrame::ScrollPages(int32_t pages) {
    // A page is a fixed 90 pixels, not the window height.
    ScrollTo(scrollY_ + pages * 90);
}

void CTimelineErrorWindowFrame::Refresh() {
    std::lock_guard<std::mutex> hold(lock_);
}

std::vector<ErrorRow> CTimelineErrorWindowFrame::Rows() const {
    return ErrorList::Rows(source_.ErrorBuffer());
}

void CTimelineErrorWindowFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtCanvas canvas(painter);
    const ErrorBufferInfo info = source_.ErrorBuffer();
    const int32_t height = ErrorList::Paint(canvas, info, Point{0, scrollY_});
    // ErrorList::Paint returns the height it drew; a value that differs replaces the stored one
    // and schedules another paint from the top.
    if (height != contentHeight_) {
        // A new data set: back to the top.
        contentHeight_ = height;
        scrollY_ = 0;
        UpdateBar();
        update();
    }
}

void CTimelineErrorWindowFrame::resizeEvent(QResizeEvent*) {
    // Every resize jumps back to the top before the bar is recomputed.
    scrollY_ = 0;
    UpdateBar();
}

void CTimelineErrorWindowFrame::wheelEvent(QWheelEvent* event) {
    // Each wheel event moves three rows whatever its size; a positive vertical delta scrolls up,
    // any other value down.
    ScrollLines(event->angleDelta().y() > 0 ? -3 : 3);
    event->accept();
}

void CTimelineErrorWindowFrame::SavePlacement() {
    if (settingsPath_.empty())
        return;
    QtPlacementWindow placement(this);
    kvo::SavePlacement(placement, settingsPath_, kTraceErrorPlacementSection);
}

void CTimelineErrorWindowFrame::CloseByOwner() {
    closingByOwner_ = true;
    // Unlike the detail window, a close by the owner here always saves the placement.
    SavePlacement();
    hide();
    deleteLater();
}

void CTimelineErrorWindowFrame::closeEvent(QCloseEvent* event) {
    if (!closingByOwner_) {
        SavePlacement();
        deleteLater();
        emit ClosedByUser();
    }
    event->accept();
}

}  // namespace kvo
