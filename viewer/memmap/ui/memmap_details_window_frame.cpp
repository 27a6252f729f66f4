#include "viewer/memmap/ui/memmap_details_window_frame.h"

#include <QPainter>

#include "viewer/platform/ui/qt_canvas.h"

namespace kvo {

DetailPlacement& MemMapDetailSides() {
    static DetailPlacement sides;
    return sides;
}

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
}

}  // namespace kvo
