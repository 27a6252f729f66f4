/*
 * Draws each toolbar icon by hand onto a transparent 20 by 20 pixmap, chosen by command id. A few
 * helpers paint shared motifs: centred letters, staggered bars, a magnifier and a stepping arrow.
 * MakeTimelineIcon combines them with direct rectangle, line and path drawing for each command.
 * Commands without a case of their own get a grey square with the last digit of their id.
 */
#include "viewer/timeline/ui/timeline_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "viewer/timeline/ui/split_window_frame.h"

namespace kvo {
namespace {

// Edge of every icon in pixels; it matches the 20 by 20 icon size BuildToolBars sets on each
// toolbar.
constexpr int kSide = 20;

// Centres bold 11 pixel Arial text over the whole icon; it serves single letters and the
// two-letter AZ alike.
void Letter(QPainter& p, const QString& text, const QColor& color) {
    QFont f("Arial");
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(0, 0, kSide, kSide), Qt::AlignCenter, text);
}

// Three bars 9, 9 and 7 pixels long at different horizontal offsets and heights.
void Bars(QPainter& p, const QColor& color) {
    p.fillRect(3, 4, 9, 3, color);
    p.fillRect(8, 9, 9, 3, color);
    p.fillRect(5, 14, 7, 3, color);
}

// A 2 pixel ring with a handle toward the lower right; the horizontal stroke is always drawn and
// only "+" adds the vertical one, so any other sign gives a minus.
void Magnifier(QPainter& p, const QString& sign) {
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QRect(3, 3, 10, 10));
    p.drawLine(12, 12, 17, 17);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(5, 8, 11, 8);
    if (sign == "+")
        p.drawLine(8, 5, 8, 11);
}

// A triangle pointing left or right with a bar at its tip: one step.
void StepArrow(QPainter& p, bool back, const QColor& color) {
    QPainterPath arrow;
    arrow.moveTo(back ? 4 : 14, 10);
    arrow.lineTo(back ? 14 : 4, 3);
    arrow.lineTo(back ? 14 : 4, 17);
    arrow.closeSubpath();
    p.fillPath(arrow, color);
    // The bar sits at the tip: on the left edge for back, on the right edge for forward.
    p.fillRect(back ? 2 : 15, 3, 3, 14, color);
}

}  // namespace

QIcon MakeTimelineIcon(int command) {
    // Filled transparent first, because a new QPixmap's contents are undefined.
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (command) {
        case kTlCmdOpenDataFile:
            p.fillRect(2, 6, 15, 10, QColor(230, 190, 70));
            p.fillRect(2, 4, 6, 3, QColor(230, 190, 70));
            p.setPen(QColor(120, 90, 20));
            p.drawRect(2, 6, 15, 10);
            break;
        case kTlCmdPreviousDataFile:
        case kTlCmdNextDataFile: {
            QPainterPath arrow;
            const bool back = command == kTlCmdPreviousDataFile;
            // The triangle's tip points left for previous and right for next; the rectangle below
            // adds a shaft behind the tip.
            arrow.moveTo(back ? 3 : 17, 10);
            arrow.lineTo(back ? 11 : 9, 3);
            arrow.lineTo(back ? 11 : 9, 17);
            arrow.closeSubpath();
            p.fillPath(arrow, QColor(40, 90, 180));
            p.fillRect(back ? 11 : 4, 8, 5, 4, QColor(40, 90, 180));
            break;
        }
        case kTlCmdShowTasks:
            Letter(p, "T", QColor(0, 0, 230));
            break;
        case kTlCmdShowLsrs:
            Letter(p, "L", QColor(0, 128, 0));
            break;
        case kTlCmdShowIsrs:
            Letter(p, "I", QColor(255, 0, 0));
            break;
        case kTlCmdEventTimelines:
            Bars(p, QColor(0, 0, 230));
            break;
        case kTlCmdCpuUsage:
            p.fillRect(3, 12, 3, 6, QColor(0, 128, 0));
            p.fillRect(8, 6, 3, 12, QColor(0, 128, 0));
            p.fillRect(13, 9, 3, 9, QColor(0, 128, 0));
            break;
        case kTlCmdStackUsage:
            // Four stacked bars, the top one orange and the other three blue.
            for (int i = 0; i < 4; ++i)
                p.fillRect(4, 3 + 4 * i, 12, 3, i == 0 ? QColor(255, 128, 0) : QColor(0, 0, 230));
            break;
        case kTlCmdErrorWindow:
            p.setBrush(QColor(205, 0, 0));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRect(4, 4, 12, 12));
            Letter(p, "!", Qt::white);
            break;
        case kTlCmdDetailWindow:
            p.fillRect(3, 3, 14, 14, Qt::white);
            p.setPen(Qt::black);
            p.drawRect(3, 3, 14, 14);
            p.drawLine(6, 7, 14, 7);
            p.drawLine(6, 10, 14, 10);
            p.drawLine(6, 13, 11, 13);
            break;
        case kTlCmdCrosshair:
            p.setPen(QPen(Qt::black, 1));
            p.drawLine(10, 2, 10, 18);
            p.drawLine(2, 10, 18, 10);
            break;
        case kTlCmdOptions:
            p.setPen(QPen(QColor(80, 80, 80), 3));
            p.drawEllipse(QRect(5, 5, 10, 10));
            break;
        case kTlCmdHelp:
            Letter(p, "?", QColor(0, 0, 160));
            break;
        case kTlCmdSortAlpha:
        case kTlCmdSortAlphaCpu:
        case kTlCmdSortAlphaStack:
            // The three alphabetical sort commands share one icon, as they share one text.
            Letter(p, "AZ", Qt::black);
            break;
        case kTlCmdSortStack:
        case kTlCmdSortCpu:
            // Stack and CPU size sorting share these shrinking bars.
            p.fillRect(3, 4, 14, 3, Qt::black);
            p.fillRect(3, 9, 10, 3, Qt::black);
            p.fillRect(3, 14, 5, 3, Qt::black);
            break;
        case kTlCmdSortTime:
            p.setPen(QPen(Qt::black, 1.5));
            p.drawEllipse(QRect(3, 3, 14, 14));
            p.drawLine(10, 10, 10, 5);
            p.drawLine(10, 10, 14, 10);
            break;
        case kTlCmdZoomInMax:
            Magnifier(p, "+");
            // The small square in the upper right corner marks the max variant of each zoom
            // direction.
            p.fillRect(15, 2, 4, 4, Qt::black);
            break;
        case kTlCmdZoomIn:
            Magnifier(p, "+");
            break;
        case kTlCmdZoomOut:
            Magnifier(p, "-");
            break;
        case kTlCmdZoomOutMax:
            Magnifier(p, "-");
            p.fillRect(15, 2, 4, 4, Qt::black);
            break;
        case kTlCmdScalePercent:
            Letter(p, "%", Qt::black);
            break;
        case kTlCmdScaleBytes:
            Letter(p, "B", Qt::black);
            break;
        case kTlCmdProfileAllFrames:
            // Every frame side by side under one bracket.
            for (int i = 0; i < 3; ++i)
                p.fillRect(2 + 6 * i, 3, 4, 11, QColor(0, 0, 230));
            p.fillRect(2, 16, 16, 2, Qt::black);
            p.fillRect(2, 14, 2, 2, Qt::black);
            p.fillRect(16, 14, 2, 2, Qt::black);
            break;
        case kTlCmdProfilePreviousFrame:
        case kTlCmdProfileNextFrame:
            StepArrow(p, command == kTlCmdProfilePreviousFrame, QColor(0, 128, 0));
            break;
        case kTlCmdProfilePercent:
            Letter(p, "%", QColor(0, 0, 230));
            break;
        case kTlCmdProfileSeconds:
            // A stopwatch.
            p.setPen(QPen(Qt::black, 1.5));
            p.setBrush(Qt::white);
            p.drawEllipse(QRect(3, 5, 14, 14));
            p.fillRect(8, 1, 4, 3, Qt::black);
            p.drawLine(10, 12, 10, 7);
            p.drawLine(10, 12, 14, 12);
            break;
        case kTlCmdProfileWideTable:
            p.fillRect(2, 4, 16, 12, Qt::white);
            p.fillRect(2, 4, 16, 3, QColor(0, 0, 230));
            p.setPen(Qt::black);
            p.drawRect(2, 4, 16, 12);
            p.drawLine(2, 10, 18, 10);
            p.drawLine(7, 4, 7, 16);
            p.drawLine(13, 4, 13, 16);
            break;
        default:
            p.fillRect(4, 4, 12, 12, QColor(160, 160, 160));
            // Fallback for any other id: its last decimal digit on grey, for example id 27 shows
            // 7.
            Letter(p, QString::number(command % 10), Qt::white);
            break;
    }
    // The painter is ended before the pixmap is wrapped, so all drawing is finished when the icon
    // takes it.
    p.end();
    return QIcon(pixmap);
}

}  // namespace kvo
