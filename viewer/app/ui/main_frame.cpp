/*
 * Builds the main window and its parts. Each menu entry carries its command number and re-emits it
 * through CommandTriggered, so the owner handles every command through one signal. The central
 * welcome view paints through a canvas and asks whether the demo file is present on each paint.
 * Closing is emitted at most once.
 */
#include "viewer/app/ui/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>

#include "viewer/app/welcome_view.h"
#include "viewer/app/window_kinds.h"
#include "viewer/platform/ui/qt_canvas.h"

namespace kvo {

CWelcomeView::CWelcomeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("welcomeView"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void CWelcomeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // QtCanvas wraps this painter so PaintWelcome draws through the canvas interface.
    QtCanvas canvas(painter);
    PaintWelcome(canvas, DemoFilePresent());
}

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QString::fromStdString(WindowTitle(kMainFrameTitleText)));
    QMenu* tracelens = menuBar()->addMenu(QStringLiteral("&Tracelens"));
    AddCommand(tracelens, QStringLiteral("&Open Data File..."), kMainCmdOpenDataFile)
        ->setStatusTip(QStringLiteral("Open a RUD data file"));
    tracelens->addSeparator();
    AddCommand(tracelens, QStringLiteral("&Graph"), kMainCmdGraph);
    AddCommand(tracelens, QStringLiteral("&Event Buffer"), kMainCmdEventBuffer);
    AddCommand(tracelens, QStringLiteral("&Resource Usage"), kMainCmdResourceUsage);
    AddCommand(tracelens, QStringLiteral("&Memory Map"), kMainCmdMemoryMap);
    tracelens->addSeparator();
    AddCommand(tracelens, QStringLiteral("E&xit"), kMainCmdExit);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    AddCommand(help, QStringLiteral("&About Tracelens RUD..."), kMainCmdAbout);

    welcome_ = new CWelcomeView(this);
    setCentralWidget(welcome_);

    pane0_ = new QLabel(QStringLiteral("    "), this);
    // Twenty average characters plus 40 pixels; with a 7-pixel average width the pane is 180
    // pixels wide.
    pane0_->setFixedWidth(fontMetrics().averageCharWidth() * 20 + 40);
    pane1_ = new QLabel(QStringLiteral("    "), this);
    statusBar()->addWidget(pane0_);
    // Stretch 1 gives the second pane all the status bar width left over by the fixed first pane.
    statusBar()->addWidget(pane1_, 1);
}

QAction* CMainFrame::AddCommand(QMenu* menu, const QString& text, MainFrameCommand command) {
    QAction* action = menu->addAction(text);
    action->setData(static_cast<int>(command));
    // The command is captured by value and travels through the signal as an int.
    connect(action, &QAction::triggered, this, [this, command] { emit CommandTriggered(command); });
    // Keyed by command, so Action finds it later and returns null for a command never added.
    actions_[command] = action;
    return action;
}

QAction* CMainFrame::Action(MainFrameCommand command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::SetStatusText(int pane, const QString& text) {
    if (QLabel* label = StatusPane(pane))
        label->setText(text);
}

void CMainFrame::ShowAtDefaultPlace() {
    setGeometry(kDefaultX, kDefaultY, kDefaultWidth, kDefaultHeight);
    show();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The flag keeps repeated close events from emitting Closing again; every close event is still
    // accepted.
    if (!closing_) {
        closing_ = true;
        emit Closing();
    }
    event->accept();
}

}  // namespace kvo
