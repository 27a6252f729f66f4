/*
 * Builds the Export tool bar button and runs an export when a format is chosen from it.
 * AddExportButton paints the icon, attaches a two-entry menu whose actions call the given callback
 * with their format, and returns those actions. RunExportCommand asks the exporter for a path and
 * exports under a busy cursor. It then shows a failure through the notifier and a success in the
 * window's status bar.
 */
#include "viewer/export/ui/export_button.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "viewer/platform/notifier.h"
#include "viewer/platform/ui/busy_cursor.h"

namespace kvo {

namespace {

// Icon side in pixels. The drawing coordinates below all fit inside it.
constexpr int kSide = 20;
// A success message stays in the status bar for ten seconds.
constexpr int kStatusMilliseconds = 10000;

// A page with an arrow leaving it.
QIcon ExportIcon() {
    QPixmap pixmap(kSide, kSide);
    // A transparent fill means only the page and the arrow show on the tool bar.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 10, 15));
    p.setPen(QPen(QColor(0, 110, 0), 2.0));
    p.drawLine(QPointF(7, 10), QPointF(16, 10));
    QPainterPath head;
    head.moveTo(18.5, 10);
    head.lineTo(14, 6);
    head.lineTo(14, 14);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 110, 0));
    p.drawPath(head);
    p.end();
    return QIcon(pixmap);
}

}  // namespace

ExportActions AddExportButton(QToolBar& bar,
                              std::function<void(ExportFormat)> run,
                              QAction* before) {
    auto* button =
        new QAction(ExportIcon(), QStringLiteral("Export the capture for other tools"), &bar);
    button->setObjectName(QStringLiteral("exportButton"));
    auto* menu = new QMenu(&bar);
    ExportActions actions;
    actions.ctf = menu->addAction(QStringLiteral("Export as CTF trace folder..."));
    actions.json = menu->addAction(QStringLiteral("Export as trace-event JSON..."));
    // Each lambda holds its own copy of `run`. With &bar as the context object, Qt breaks these
    // connections when the bar is destroyed.
    QObject::connect(actions.ctf, &QAction::triggered, &bar, [run] { run(ExportFormat::kCtf); });
    QObject::connect(actions.json, &QAction::triggered, &bar,
                     [run] { run(ExportFormat::kTraceEventJson); });
    button->setMenu(menu);
    bar.insertAction(before, button);
    // A click opens the menu: the button has no command of its own.
    if (auto* tool = qobject_cast<QToolButton*>(bar.widgetForAction(button)))
        tool->setPopupMode(QToolButton::InstantPopup);
    return actions;
}

void RunExportCommand(QMainWindow& window,
                      CaptureExporter& exporter,
                      Notifier& notifier,
                      ExportFormat format) {
    const std::optional<std::string> path = exporter.AskPath(format);
    // A cancelled path dialog ends the command without any message.
    if (!path)
        return;
    ExportResult result;
    {
        // The busy cursor's scope ends before any message is shown, so the normal cursor is back
        // by the time the user reads the result.
        const BusyCursor busy;
        result = exporter.Export(format, *path);
    }
    if (!result.ok) {
        notifier.Show(result.message);
        return;
    }
    window.statusBar()->showMessage(QString::fromStdString(ExportDoneText(result, *path)),
                                    kStatusMilliseconds);
}

}  // namespace kvo
