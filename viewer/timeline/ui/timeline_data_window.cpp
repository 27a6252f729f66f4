/*
 * Shows the detail text of one event in a small window whose form is fixed at construction: a
 * frameless popup that is never activated and follows the pointer, or a titled tool window whose
 * placement is saved. SetEvent stores the record index and line, ShowDetail shows or hides the
 * window, and each paint asks DetailView for the lines of the stored event. A close by the owner
 * may skip saving and emits nothing; a close by the user saves and emits ClosedByUser. Both end in
 * deleteLater.
 */
#include "viewer/timeline/ui/timeline_data_window.h"

#include <QCloseEvent>
#include <QPainter>

#include "viewer/platform/ui/qt_canvas.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/ui/qt_placement_window.h"

namespace kvo {
namespace {

Qt::WindowFlags FlagsFor(bool followsPointer) {
    if (followsPointer) {
        // A frameless tool popup that the window manager never activates.
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
               Qt::WindowStaysOnTopHint;
    }
    return Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

}  // namespace

CTimelineDataWindowFrame::CTimelineDataWindowFrame(bool followsPointer,
                                                   EventDetailSource& source,
                                                   std::string settingsPath,
                                                   QWidget* owner)
    : QWidget(owner, FlagsFor(followsPointer)),
      followsPointer_(followsPointer),
      source_(source),
      settingsPath_(std::move(settingsPath)) {
    setWindowTitle(kTitle);
    // Showing never activates the window, so the window that had the focus keeps it while the
    // details change.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Normal rectangle 236, 431 .. 495, 612.
    QtPlacementWindow placement(this);
    // Starts from this fixed rectangle; settingsPath_ is not read here, only written when the
    // window closes.
    SetPlacement(placement, PlacementRect{236, 431, 495, 612});
}

// Only stores the event; nothing is repainted until ShowDetail or another update.
void CTimelineDataWindowFrame::SetEvent(int32_t recordIndex, const EVENT_LIST_TYPE* line) {
    recordIndex_ = recordIndex;
    line_ = line;
}

std::vector<std::string> CTimelineDataWindowFrame::Lines() const {
    return DetailView::Lines(&source_, recordIndex_, line_);
}

void CTimelineDataWindowFrame::ShowDetail(bool visible) {
    if (!visible) {
        // hidden_ starts true, so a hide before the first show returns at once.
        if (hidden_)
            return;
        hidden_ = true;
        hide();
        return;
    }
    hidden_ = false;
    if (!isVisible())
        show();
    // Repaints even when the window is already visible, so an event newly set through SetEvent
    // appears.
    update();
}

void CTimelineDataWindowFrame::Refresh() {
    std::lock_guard<std::mutex> hold(lock_);
}

void CTimelineDataWindowFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtCanvas canvas(painter);
    // The text area never scrolls; a small window shows its top-left part.
    DetailView::Paint(canvas, Lines());
}

void CTimelineDataWindowFrame::SavePlacement() {
    if (settingsPath_.empty())
        return;
    QtPlacementWindow placement(this);
    kvo::SavePlacement(placement, settingsPath_, kTraceDataPlacementSection);
}

void CTimelineDataWindowFrame::CloseByOwner(bool savePlacement) {
    // Set first so that a close event arriving afterwards is not treated as the user's and emits
    // no ClosedByUser.
    closingByOwner_ = true;
    // A window that follows the pointer never saves its placement, whatever the caller asks.
    if (savePlacement && !followsPointer_)
        SavePlacement();
    deleteLater();
    hide();
}

void CTimelineDataWindowFrame::closeEvent(QCloseEvent* event) {
    if (!closingByOwner_) {
        if (!followsPointer_)
            SavePlacement();
        emit ClosedByUser();
        deleteLater();
    }
    event->accept();
}

}  // namespace kvo
