/*
 * Adapts a Qt window to PlacementWindow. GetPlacement reports the normal geometry as a rectangle
 * with exclusive right and bottom, and the window state as one of the three show states.
 * ApplyPlacement clamps the size, moves the rectangle onto the primary screen when no screen shows
 * it, sets the geometry in the plain state and then applies the requested state.
 */
#include "viewer/settings/ui/qt_placement_window.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kvo {
namespace {

int ClampSide(int64_t side) {
    return static_cast<int>(
        std::clamp<int64_t>(side, QtPlacementWindow::kMinSide, QtPlacementWindow::kMaxSide));
}

// The rectangle moved onto the primary screen when no screen shows any of it.
QRect OntoAScreen(const QRect& rect) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(rect))
            return rect;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return rect;
    const QRect area = primary->availableGeometry();
    // The size is kept and the window is moved to the top left of the primary screen's available
    // area.
    return QRect(area.topLeft(), rect.size());
}

}  // namespace

WindowPlacement QtPlacementWindow::GetPlacement() const {
    WindowPlacement placement;
    if (!window_)
        return placement;
    QRect normal = window_->normalGeometry();
    // When normalGeometry is not valid, the current geometry is used instead.
    if (!normal.isValid())
        normal = window_->geometry();
    // QRect::right() is left + width - 1, so left + width is used for an exclusive right: left 100
    // and width 800 give right 900.
    placement.normal = {normal.left(), normal.top(), normal.left() + normal.width(),
                        normal.top() + normal.height()};
    const Qt::WindowStates state = window_->windowState();
    if (state & Qt::WindowMinimized) {
        placement.showCmd = kShowMinimized;
    } else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        placement.showCmd = kShowMaximized;
    } else {
        placement.showCmd = kShowNormal;
    }
    return placement;
}

void QtPlacementWindow::ApplyPlacement(const WindowPlacement& placement) {
    if (!window_)
        return;
    const PlacementRect& r = placement.normal;
    // The difference is taken in 64 bits because right - left can overflow 32 bits, for example
    // with left -1 and right INT32_MAX.
    const int width = ClampSide(static_cast<int64_t>(r.right) - r.left);
    const int height = ClampSide(static_cast<int64_t>(r.bottom) - r.top);
    const QRect rect = OntoAScreen(QRect(r.left, r.top, width, height));
    // Only the minimized, maximized and full-screen bits are replaced; other state bits carry
    // over.
    Qt::WindowStates state = window_->windowState() &
                             ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (placement.showCmd == kShowMinimized)
        state |= Qt::WindowMinimized;
    else if (placement.showCmd == kShowMaximized)
        state |= Qt::WindowMaximized;
    // The state is cleared first so that setGeometry sets the window's normal geometry before any
    // maximized or minimized state is applied.
    if (window_->windowState() != Qt::WindowNoState)
        window_->setWindowState(Qt::WindowNoState);
    window_->setGeometry(rect);
    if (state != Qt::WindowNoState)
        window_->setWindowState(state);
}

}  // namespace kvo
