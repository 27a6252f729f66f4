/*
 * Paints each toolbar picture and the window icon with QPainter on a 16-unit logical grid, scaled
 * to the requested device pixel ratio. MemMapToolbarPixmap checks the command and scale, prepares
 * an antialiased, scaled, transparent pixmap and dispatches to one Draw function per command. The
 * previous-file picture reuses the next-file drawing under a horizontal mirror. MemMapToolbarIcon
 * gathers the 1x and 2x pixmaps into one QIcon, and MemMapToolbarTip gives the matching tooltip
 * text.
 */
#include "viewer/memmap/ui/memmap_toolbar_icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace kvo {
namespace {

// All pictures are drawn on a 16x16 grid; half-pixel coordinates keep
// one-pixel strokes on whole pixels at 1x.
const QColor kInk(48, 48, 48);
const QColor kBlue(45, 107, 208);
const QColor kBlueDark(24, 66, 140);

// Pen widths are in grid units, so a width of 1.0 becomes 2 pixels at scale 2 because the painter
// is scaled before drawing. Every outline uses round caps and joins.
QPen Stroke(const QColor& color, qreal width = 1.0) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet with its top-right corner folded: the five-point polygon cuts the corner, the grey
// triangle fills the fold, and two grey lines stand for text.
void DrawPage(QPainter& p) {
    const QPolygonF page({{2.5, 0.5}, {9.5, 0.5}, {12.5, 3.5}, {12.5, 15.5}, {2.5, 15.5}});
    p.setPen(Stroke(kInk));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.setBrush(QColor(220, 220, 220));
    p.drawPolygon(QPolygonF({{9.5, 0.5}, {9.5, 3.5}, {12.5, 3.5}}));
    p.setPen(Stroke(QColor(150, 150, 150)));
    for (qreal y : {5.5, 7.5})
        p.drawLine(QPointF(4.5, y), QPointF(10.5, y));
}

// A folder: the back with its tab is drawn first, then the lighter front flap over its lower part.
// The draw order is what gives the open look.
void DrawOpen(QPainter& p) {
    const QColor edge(138, 98, 16);
    p.setPen(Stroke(edge));
    p.setBrush(QColor(232, 184, 74));
    p.drawPolygon(
        QPolygonF({{0.5, 2.5}, {5.5, 2.5}, {7.0, 4.5}, {14.5, 4.5}, {14.5, 13.5}, {0.5, 13.5}}));
    p.setBrush(QColor(248, 218, 124));
    p.drawPolygon(QPolygonF({{0.5, 13.5}, {3.0, 7.5}, {15.5, 7.5}, {13.0, 13.5}}));
}

// A page with an arrow pointing right; mirrored for the previous file.
void DrawNextFile(QPainter& p) {
    DrawPage(p);
    // Seven points: the shaft runs from x 4.5 to 9, then the head spans y 6 to 16 with its tip at
    // (15, 11), reaching past the page's right edge at 12.5.
    const QPolygonF arrow(
        {{4.5, 9.0}, {9.0, 9.0}, {9.0, 6.0}, {15.0, 11.0}, {9.0, 16.0}, {9.0, 13.0}, {4.5, 13.0}});
    p.setPen(Stroke(kBlueDark));
    p.setBrush(kBlue);
    p.drawPolygon(arrow);
}

void DrawDetail(QPainter& p) {
    p.setPen(Stroke(kInk));
    p.setBrush(QColor(255, 251, 224));
    p.drawRect(QRectF(0.5, 1.5, 15.0, 13.0));
    p.setPen(Stroke(kInk, 2.0));
    p.drawLine(QPointF(3.0, 5.0), QPointF(9.0, 5.0));
    p.setPen(Stroke(QColor(110, 110, 110)));
    p.drawLine(QPointF(3.0, 8.5), QPointF(13.0, 8.5));
    p.drawLine(QPointF(3.0, 11.5), QPointF(11.0, 11.5));
}

// The handle is drawn before the lens so the filled circle covers its inner end. The horizontal
// bar is the minus, and `in` adds the vertical bar to make a plus.
void DrawZoom(QPainter& p, bool in) {
    p.setPen(Stroke(QColor(80, 80, 80), 2.5));
    p.drawLine(QPointF(10.3, 10.3), QPointF(14.5, 14.5));
    p.setPen(Stroke(kInk, 1.5));
    p.setBrush(QColor(0xDD, 0xEE, 0xFE));
    p.drawEllipse(QPointF(6.5, 6.5), 5.0, 5.0);
    p.setPen(Stroke(kBlueDark, 1.6));
    p.drawLine(QPointF(4.0, 6.5), QPointF(9.0, 6.5));
    if (in)
        p.drawLine(QPointF(6.5, 4.0), QPointF(6.5, 9.0));
}

// A memory module: chips on a board with its contacts.
void DrawAllRam(QPainter& p) {
    p.setPen(Stroke(QColor(20, 90, 50)));
    p.setBrush(QColor(46, 139, 87));
    p.drawRect(QRectF(0.5, 3.5, 15.0, 8.0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    for (qreal x : {2.0, 6.5, 11.0})
        p.drawRect(QRectF(x, 5.0, 3.0, 4.0));
    p.setPen(Stroke(QColor(212, 160, 23), 1.0));
    // Seven contacts spaced 2 units apart, at x = 2, 4, ... 14, hang below the board's bottom edge
    // at 11.5.
    for (int k = 0; k < 7; ++k) {
        const qreal x = 2.0 + 2.0 * k;
        p.drawLine(QPointF(x, 12.0), QPointF(x, 14.5));
    }
}

// A padlock over a bar in the colours of the protection regions.
void DrawMpu(QPainter& p) {
    const QColor parts[] = {QColor(0xFF, 0x7F, 0xAA), QColor(0x4F, 0xB6, 0x4D),
                            QColor(0x80, 0xFF, 0x80)};
    p.setPen(Qt::NoPen);
    // Three 5-unit strips at x = 0.5, 5.5 and 10.5 together span the 15-unit width that the
    // outline drawn next frames.
    for (int k = 0; k < 3; ++k) {
        p.setBrush(parts[k]);
        p.drawRect(QRectF(0.5 + 5.0 * k, 12.5, 5.0, 3.0));
    }
    p.setPen(Stroke(kInk));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 12.5, 15.0, 3.0));
    p.setPen(Stroke(kInk, 1.5));
    // drawArc takes angles in sixteenths of a degree, so 0 through 180*16 draws the upper half of
    // the ellipse centred at y 4.75 as the shackle. The two short lines continue its sides down to
    // the body at y 6.5.
    p.drawArc(QRectF(5.25, 1.25, 5.5, 7.0), 0, 180 * 16);
    p.drawLine(QPointF(5.25, 4.75), QPointF(5.25, 6.5));
    p.drawLine(QPointF(10.75, 4.75), QPointF(10.75, 6.5));
    p.setPen(Stroke(QColor(138, 98, 16)));
    p.setBrush(QColor(242, 199, 68));
    p.drawRect(QRectF(3.5, 6.5, 9.0, 5.0));
    p.setPen(Stroke(kInk, 1.5));
    p.drawLine(QPointF(8.0, 8.3), QPointF(8.0, 9.7));
}

void DrawOptions(QPainter& p) {
    constexpr int kTeeth = 8;
    constexpr double kStep = 2.0 * std::numbers::pi / kTeeth;
    QPolygonF gear;
    // Each of the 8 teeth adds four points around its angle a: at a∓0.36 rad on the root circle of
    // radius 5.2, and at a∓0.2 rad on the tip circle of radius 7.3. The 32 points, taken in order,
    // trace teeth and gaps around the centre (8, 8).
    for (int k = 0; k < kTeeth; ++k) {
        const double a = k * kStep;
        for (const auto& [da, r] : {std::pair{-0.36, 5.2}, std::pair{-0.2, 7.3},
                                    std::pair{0.2, 7.3}, std::pair{0.36, 5.2}}) {
            gear << QPointF(8.0 + r * std::cos(a + da), 8.0 + r * std::sin(a + da));
        }
    }
    p.setPen(Stroke(QColor(60, 64, 72)));
    p.setBrush(QColor(150, 156, 166));
    p.drawPolygon(gear);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8.0, 8.0), 2.3, 2.3);
}

void DrawHelp(QPainter& p) {
    p.setPen(Stroke(kBlueDark));
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(8.0, 8.0), 7.3, 7.3);
    // The question mark: a hook and a dot.
    QPainterPath hook;
    // Two cubic segments: the first arcs over the top from (5.3, 6) to (10.7, 5.8), and the second
    // bends back down to the stem end at (8, 9.8). The flat cap keeps the stem's end square above
    // the dot.
    hook.moveTo(5.3, 6.0);
    hook.cubicTo(5.3, 2.6, 10.7, 2.6, 10.7, 5.8);
    hook.cubicTo(10.7, 7.8, 8.0, 7.8, 8.0, 9.8);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8.0, 12.4), 1.25, 1.25);
}

// Values not named in the switch fall through to false. MemMapToolbarPixmap relies on this to
// return a null pixmap for them.
bool Known(MemMapCommand command) {
    switch (command) {
        case kCmdOpenDataFile:
        case kCmdPreviousDataFile:
        case kCmdNextDataFile:
        case kCmdDetailWindow:
        case kCmdZoomOut:
        case kCmdZoomIn:
        case kCmdAllRam:
        case kCmdDarOrMpu:
        case kCmdOptions:
        case kCmdHelp:
            return true;
    }
    return false;
}

}  // namespace

QPixmap MemMapToolbarPixmap(MemMapCommand command, int scale) {
    // Scales outside 1 to 8 give a null pixmap, as unknown commands do. At scale 2 the pixmap is
    // 32x32 pixels.
    if (!Known(command) || scale < 1 || scale > 8)
        return QPixmap();
    QPixmap pixmap(kMemMapIconSize * scale, kMemMapIconSize * scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // After this call, every Draw function works in 16-unit logical coordinates whatever the pixel
    // size.
    p.scale(scale, scale);
    switch (command) {
        case kCmdOpenDataFile:
            DrawOpen(p);
            break;
        case kCmdPreviousDataFile:
            // Translating by 16 and then flipping x maps a point at x to 16 - x. The arrow tip at
            // x 15 lands at x 1, so the mirrored picture stays inside the pixmap.
            p.translate(kMemMapIconSize, 0);
            p.scale(-1, 1);
            DrawNextFile(p);
            break;
        case kCmdNextDataFile:
            DrawNextFile(p);
            break;
        case kCmdDetailWindow:
            DrawDetail(p);
            break;
        case kCmdZoomOut:
            DrawZoom(p, false);
            break;
        case kCmdZoomIn:
            DrawZoom(p, true);
            break;
        case kCmdAllRam:
            DrawAllRam(p);
            break;
        case kCmdDarOrMpu:
            DrawMpu(p);
            break;
        case kCmdOptions:
            DrawOptions(p);
            break;
        case kCmdHelp:
            DrawHelp(p);
            break;
    }
    // The painter is ended before the pixmap is handed out. The device pixel ratio makes a
    // 32-pixel image at scale 2 show at 16 logical pixels.
    p.end();
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QIcon MemMapToolbarIcon(MemMapCommand command) {
    QIcon icon;
    // Null pixmaps for an unknown command are skipped, which leaves the returned icon empty.
    for (int scale : {1, 2}) {
        const QPixmap pixmap = MemMapToolbarPixmap(command, scale);
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon MemMapWindowIcon() {
    QIcon icon;
    // The window icon is not a command, so it is painted here directly at three scales, giving 16,
    // 32 and 64 pixel pictures.
    for (int scale : {1, 2, 4}) {
        QPixmap pixmap(kMemMapIconSize * scale, kMemMapIconSize * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // The upper band with the magnifier, the lower band enlarged.
        p.setPen(Stroke(kInk));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, 1.5, 15.0, 4.0));
        p.drawRect(QRectF(0.5, 10.5, 15.0, 5.0));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xDD, 0xEE, 0xFE));
        p.drawRect(QRectF(1.0, 2.0, 3.0, 3.0));
        p.drawRect(QRectF(1.0, 11.0, 5.0, 4.0));
        p.setBrush(QColor(240, 230, 0));
        p.drawRect(QRectF(4.0, 2.0, 2.0, 3.0));
        p.drawRect(QRectF(6.0, 11.0, 5.0, 4.0));
        p.setBrush(QColor(79, 182, 77));
        p.drawRect(QRectF(11.0, 11.0, 4.0, 4.0));
        p.setPen(Stroke(QColor(220, 30, 30)));
        p.setBrush(Qt::NoBrush);
        // The red frame marks the magnified part of the upper band. The two grey lines run from
        // its lower corners, at (2.5, 6.5) and (7.5, 6.5), out to the lower band's edges.
        p.drawRect(QRectF(2.5, 0.5, 5.0, 6.0));
        p.setPen(Stroke(QColor(110, 110, 110)));
        p.drawLine(QPointF(2.5, 6.5), QPointF(0.5, 10.5));
        p.drawLine(QPointF(7.5, 6.5), QPointF(15.5, 10.5));
        p.end();
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

const char* MemMapToolbarTip(MemMapCommand command) {
    switch (command) {
        case kCmdOpenDataFile:
            return "Open another data file";
        case kCmdPreviousDataFile:
            return "Previous data file";
        case kCmdNextDataFile:
            return "Next data file";
        case kCmdDetailWindow:
            return "Show or hide the detail window";
        case kCmdZoomOut:
            return "Zoom out";
        case kCmdZoomIn:
            return "Zoom in";
        case kCmdAllRam:
            return "Show all RAM ranges";
        case kCmdDarOrMpu:
            return "Show the data areas or the MPU regions";
        case kCmdOptions:
            return "Options";
        case kCmdHelp:
            return "Tracelens Memory Map Tool Help";
    }
    // Values not in the switch get an empty string, so callers always receive a valid C string.
    return "";
}

}  // namespace kvo
