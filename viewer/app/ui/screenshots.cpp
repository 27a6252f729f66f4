/*
 * Drives the running program through its windows and saves a PNG of each for a person to look at.
 * WriteScreenshots starts the program, grabs the main window, then loads the session and opens the
 * event buffer window, timing the capture read, the window opening and the service-call switch and
 * printing those times. It then opens each other analysis window the program has an opener for;
 * for the timelines window, GrabTimelineModes walks its displays, sending commands and synthetic
 * mouse events before each grab. A failed picture clears the result but never stops the run.
 */
#include "viewer/app/ui/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <cstdio>
#include <vector>

#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/main_frame.h"
#include "viewer/eventbuffer/ui/log_frame.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {

namespace {

// Lets queued paint and layout events run for five rounds so the picture shows the effect of the
// commands just given, then renders the window to a PNG. The outcome is printed either way; false
// for a null window or a failed save.
bool Grab(QWidget* window, const QString& path) {
    if (!window)
        return false;
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const bool ok = window->grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return ok;
}

// Delivers a synthetic mouse event straight to the surface. A move carries no button of its own;
// the held buttons are left on press and move and none on release, and none at all when `button`
// is NoButton. Example: a press with LeftButton gives button Left and buttons Left, a release
// gives button Left and buttons none, and a move with NoButton gives none and none.
void SendMouse(QWidget* surface, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), surface->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button,
                      button == Qt::NoButton ? Qt::NoButton : held, Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
}

// The pointer over the graph pane's third row, a third of the way across:
// the header shows the display's text for it.
void PointAtTheRows(CSplitWindowFrame* frame) {
    QWidget* surface = frame->RightPane()->Surface();
    // The y is the row's top edge taken from the graph's metrics, so the point lands on row 3
    // whatever the row height.
    SendMouse(surface, QEvent::MouseMove,
              QPoint(surface->width() / 3, frame->Graph().Metrics().RowTop(3)), Qt::NoButton);
}

// The timelines window's other displays, each after its own commands.
bool GrabTimelineModes(CSplitWindowFrame* frame, const QDir& dir) {
    // The stages run in order and each builds on the state the one before left, so reordering them
    // changes the pictures: the bytes scale and stack sort act on the stack display chosen one
    // stage earlier.
    const struct {
        std::vector<TimelineCommand> commands;
        const char* file;
        bool point;  // with the pointer over the rows
    } stages[] = {
        {{kTlCmdStackUsage}, "timelines_stack_usage.png", true},
        {{kTlCmdScaleBytes, kTlCmdSortStack}, "timelines_stack_bytes.png", true},
        // Back from the stack display, the pointer not moved since: the
        // stack display's header text is gone.
        {{kTlCmdEventTimelines}, "timelines_back_from_stack.png", false},
        {{kTlCmdCpuUsage}, "timelines_profile.png", true},
        {{kTlCmdProfileNextFrame, kTlCmdProfileSeconds},
         "timelines_profile_frame_seconds.png",
         true},
        {{kTlCmdProfileAllFrames, kTlCmdProfilePercent, kTlCmdProfileWideTable},
         "timelines_profile_table.png",
         true},
    };
    bool ok = true;
    for (const auto& stage : stages) {
        for (TimelineCommand command : stage.commands)
            frame->Command(command);
        if (stage.point)
            PointAtTheRows(frame);
        // Grab is called before `&& ok`, so every stage is still pictured after an earlier
        // failure.
        ok = Grab(frame, dir.filePath(QString::fromLatin1(stage.file))) && ok;
    }
    // Sends the wide-table command a second time and returns to the event timelines, so the drag
    // and zoom below start from that display.
    frame->Command(kTlCmdProfileWideTable);
    frame->Command(kTlCmdEventTimelines);

    // The fourth name dragged to the top: no row stays inverted.
    QWidget* names = frame->LeftPane()->Surface();
    const RowMetrics& m = frame->Graph().Metrics();
    // Presses four pixels below row 4's top at x 20 in the name pane, moves to row 1 and releases
    // there: one drag of the fourth name to the top.
    SendMouse(names, QEvent::MouseButtonPress, QPoint(20, m.RowTop(4) + 4), Qt::LeftButton);
    SendMouse(names, QEvent::MouseMove, QPoint(20, m.RowTop(1) + 4), Qt::LeftButton);
    SendMouse(names, QEvent::MouseButtonRelease, QPoint(20, m.RowTop(1) + 4), Qt::LeftButton);
    ok = Grab(frame, dir.filePath(QStringLiteral("timelines_name_dragged.png"))) && ok;

    // Zoomed in: the time axis labels stand whole at both edges.
    for (int i = 0; i < 5; ++i)
        frame->Command(kTlCmdZoomIn);
    // Scrolls by 0.37 of the graph's client width, for example about 259 pixels for a
    // 700-pixel-wide client area.
    frame->RightPane()->ScrollSideways(frame->Graph().clientWidth() * 0.37);
    PointAtTheRows(frame);
    ok = Grab(frame, dir.filePath(QStringLiteral("timelines_zoomed.png"))) && ok;
    // Zooms fully out so the window is not left zoomed in after the pictures.
    frame->Command(kTlCmdZoomOutMax);
    return ok;
}

}  // namespace

bool WriteScreenshots(ChronoscopeApp& app,
                      const std::vector<std::string>& args,
                      const std::string& folder) {
    const QDir dir(QString::fromStdString(folder));
    // mkpath(".") creates the folder and any missing parents; when that fails nothing is started.
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    if (!app.Start(args))
        return false;
    // The main window is pictured before any session is loaded.
    bool ok = Grab(app.MainFrame(), dir.filePath(QStringLiteral("main_window.png")));

    QElapsedTimer timer;
    timer.start();
    app.Session().PrepareSession(kLoadModeStartup);
    // restart() returns the time since the last start and starts again, so each printed figure
    // covers only its own step.
    const qint64 loaded = timer.restart();
    app.OpenAnalysisWindow(kKindEventBuffer, kLoadModeStartup);
    auto* frame = qobject_cast<CLogFrame*>(app.Window(kKindEventBuffer));
    if (!frame)
        return false;
    // A fixed size keeps pictures from different runs comparable.
    frame->resize(1000, 640);
    QApplication::processEvents();
    const qint64 opened = timer.restart();
    ok = Grab(frame, dir.filePath(QStringLiteral("event_buffer.png"))) && ok;

    // Service calls off, then the first error found.
    const int listed = frame->Log().Count();
    timer.restart();
    frame->Command(kLogCmdSsr);
    // Lets the work queued by the command run inside the timed span.
    QApplication::processEvents();
    const qint64 toggled = timer.elapsed();
    std::printf("%d lines: capture read in %lld ms, window opened in %lld ms, switch in %lld ms\n",
                listed, static_cast<long long>(loaded), static_cast<long long>(opened),
                static_cast<long long>(toggled));
    frame->View()->FindText()->setText(QStringLiteral("Err"));
    frame->View()->FindNext();
    ok = Grab(frame, dir.filePath(QStringLiteral("event_buffer_find.png"))) && ok;

    // The other windows the application opens, where they exist.
    const struct {
        int kind;
        const char* file;
    } others[] = {{kKindTimelines, "timelines.png"},
                  {kKindResourceUsage, "resource_usage.png"},
                  {kKindMemoryMap, "memory_map.png"}};
    // Kinds without an opener are skipped; each window found is resized to 1000 by 720 before its
    // picture.
    for (const auto& other : others) {
        if (!app.HasOpener(other.kind))
            continue;
        app.OpenAnalysisWindow(other.kind, kLoadModeStartup);
        if (QWidget* window = app.Window(other.kind)) {
            window->resize(1000, 720);
            ok = Grab(window, dir.filePath(QString::fromLatin1(other.file))) && ok;
        }
        // Runs after every kind, but acts only when the kind just opened is the timelines window
        // and that window is a split-window frame.
        if (auto* timelines = qobject_cast<CSplitWindowFrame*>(app.Window(kKindTimelines));
            timelines != nullptr && other.kind == kKindTimelines)
            ok = GrabTimelineModes(timelines, dir) && ok;
    }

    // Closes the analysis windows and then the main window, so the program is left with no windows
    // shown.
    app.CloseAllWindows();
    app.MainFrame()->close();
    return ok;
}

}  // namespace kvo
