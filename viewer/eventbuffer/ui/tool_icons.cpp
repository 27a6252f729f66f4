/*
 * Paints each tool bar picture into a transparent 20 by 20 pixmap with antialiasing. The open,
 * save, copy, all and help pictures have their own drawing routines; every other icon is a rounded
 * tile with one bold letter, its letter and colour chosen by TileFor.
 */
#include "viewer/eventbuffer/ui/tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kvo {

namespace {

constexpr int kSide = 20;

struct Tile {
    const char* letter;
    QColor colour;
};

// Each event switch maps to a letter and a colour; an icon with no case here gets a grey A.
Tile TileFor(ToolIcon which) {
    switch (which) {
        case ToolIcon::kTask:
            return {"T", QColor(0, 0, 255)};
        case ToolIcon::kLsr:
            return {"L", QColor(0, 150, 0)};
        case ToolIcon::kIsr:
            return {"I", QColor(220, 0, 0)};
        case ToolIcon::kSsr:
            return {"S", QColor(0, 0, 128)};
        case ToolIcon::kPortal:
            return {"P", QColor(200, 0, 200)};
        case ToolIcon::kError:
            return {"E", QColor(220, 0, 0)};
        case ToolIcon::kInvoke:
            return {"V", QColor(0, 150, 0)};
        case ToolIcon::kUser:
            return {"U", QColor(0, 0, 0)};
        default:
            return {"A", QColor(60, 60, 60)};
    }
}

// The fill mixes a quarter of the colour with three quarters of white: a zero channel gives 191
// and a full one 63 + 191 = 254, so blue (0, 0, 255) fills with (191, 191, 254).
void DrawTile(QPainter& p, const Tile& tile) {
    p.setPen(QPen(tile.colour, 1.5));
    p.setBrush(QColor(tile.colour.red() / 4 + 191, tile.colour.green() / 4 + 191,
                      tile.colour.blue() / 4 + 191));
    // The 1.5 inset keeps the 1.5-wide outline inside the 20-pixel pixmap.
    p.drawRoundedRect(QRectF(1.5, 1.5, kSide - 3, kSide - 3), 3, 3);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(tile.colour);
    p.drawText(QRect(0, 0, kSide, kSide), Qt::AlignCenter, QString::fromLatin1(tile.letter));
}

void DrawAll(QPainter& p) {
    // Four small tiles: every switch at once.
    const QColor colours[4] = {QColor(0, 0, 255), QColor(0, 150, 0), QColor(220, 0, 0),
                               QColor(0, 0, 128)};
    for (int i = 0; i < 4; ++i) {
        // Squares of 7 pixels on an 8-pixel pitch from 2 sit at 2 and 10 each way: index 0 top
        // left, 1 top right, 2 bottom left, 3 bottom right.
        const int x = 2 + (i % 2) * 8;
        const int y = 2 + (i / 2) * 8;
        p.setPen(QPen(colours[i], 1));
        p.setBrush(colours[i].lighter(170));
        p.drawRect(x, y, 7, 7);
    }
}

// A back folder shape with its tab is drawn first, then a lighter front flap from y 9 down over
// it.
void DrawFolder(QPainter& p) {
    p.setPen(QPen(QColor(140, 100, 0), 1));
    p.setBrush(QColor(250, 210, 90));
    QPainterPath path;
    path.moveTo(2, 5);
    path.lineTo(8, 5);
    path.lineTo(10, 7);
    path.lineTo(17, 7);
    path.lineTo(17, 16);
    path.lineTo(2, 16);
    path.closeSubpath();
    p.drawPath(path);
    p.setBrush(QColor(255, 230, 140));
    QPainterPath front;
    front.moveTo(4, 9);
    front.lineTo(19, 9);
    front.lineTo(17, 16);
    front.lineTo(2, 16);
    front.closeSubpath();
    p.drawPath(front);
}

void DrawDisk(QPainter& p) {
    p.setPen(QPen(QColor(20, 40, 110), 1));
    p.setBrush(QColor(60, 100, 200));
    p.drawRect(2, 2, 15, 15);
    p.setBrush(Qt::white);
    p.drawRect(5, 2, 9, 6);
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(5, 11, 9, 6);
}

void DrawSheets(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    for (int i = 0; i < 2; ++i) {
        const int x = 2 + i * 6;
        const int y = 2 + i * 5;
        p.setBrush(Qt::white);
        p.drawRect(x, y, 9, 11);
        for (int l = 0; l < 3; ++l)
            p.drawLine(x + 2, y + 3 + l * 3, x + 7, y + 3 + l * 3);
    }
}

void DrawHelp(QPainter& p) {
    p.setPen(QPen(QColor(0, 70, 160), 1.5));
    p.setBrush(QColor(210, 230, 255));
    p.drawEllipse(QRectF(1.5, 1.5, kSide - 3, kSide - 3));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, kSide, kSide), Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QIcon MakeToolIcon(ToolIcon which) {
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
        case ToolIcon::kOpen:
            DrawFolder(p);
            break;
        case ToolIcon::kSave:
            DrawDisk(p);
            break;
        case ToolIcon::kCopy:
            DrawSheets(p);
            break;
        case ToolIcon::kAll:
            DrawAll(p);
            break;
        case ToolIcon::kHelp:
            DrawHelp(p);
            break;
        default:
            DrawTile(p, TileFor(which));
            break;
    }
    // The painter is ended before the pixmap goes into the icon, so all drawing has reached the
    // pixmap.
    p.end();
    return QIcon(pixmap);
}

}  // namespace kvo
