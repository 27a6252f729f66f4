/*
 * Implements the caption-less tool window that trails the pointer over the map. Follow stores the
 * text lines, asks the shared placement object where the window should stand beside the pointer,
 * converts that client point to screen coordinates and shows the window. paintEvent then draws the
 * stored lines with a grey border.
 */
#include "viewer/memmap/ui/memmap_details_window_frame.h"

#include <QPainter>

#include "viewer/platform/ui/qt_canvas.h"

namespace kvo {

// A function-local static is created on the first call, so every caller shares the same side
// choice from one call to the next.
DetailPlacement& MemMapDetailSides() {
    static DetailPlacement sides;
    return sides;
}

// The tool, frameless and no-focus flags, together with WA_ShowWithoutActivating, keep the window
// from taking keyboard focus when it is shown.
CMemMapDetailsWindowFrame::CMemMapDetailsWindowFrame(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setWindowTitle("Mem Map Detail Window");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Normal-position rectangle (236, 431) - (603, 612).
    setGeometry(236, 431, 603 - 236, 612 - 431);
}

void CMemMapDetailsWindowFrame::Follow(QPoint pointer,
                                       QSize client,
                                       const QWidget* clientWidget,
                                       const std::vector<std::string>& lines) {
    lines_ = lines;
    const Point at =
        MemMapDetailSides().Place(Point{pointer.x(), pointer.y()}, Size{width(), height()},
                                  Size{client.width(), client.height()});
    // Without a client widget, the placed point is used as it stands, as a screen position.
    const QPoint global = clientWidget != nullptr ? clientWidget->mapToGlobal(QPoint(at.x, at.y))
                                                  : QPoint(at.x, at.y);
    move(global);
    if (!isVisible())
        show();
    update();
}

void CMemMapDetailsWindowFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtCanvas canvas(painter);
    PaintDetailText(canvas, lines_);
    // A thin frame keeps the white window apart from the white map under it.
    painter.setPen(QColor(128, 128, 128));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kvo
