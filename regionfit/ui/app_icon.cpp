#include "regionfit/ui/app_icon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace regionfit {

QIcon RegionfitIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const int unit = size / 8;
        // A large region with its last subregions taken by a smaller one.
        painter.fillRect(0, 0, size, size, QColor(40, 70, 140));
        painter.fillRect(unit * 5, unit, unit * 3, size - 2 * unit, QColor(230, 160, 40));
        painter.fillRect(unit * 6, unit * 2, unit * 2, unit * 2, QColor(250, 230, 120));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace regionfit
