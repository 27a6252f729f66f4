#pragma once
// The main window: the menu from which each analysis window is opened, the
// welcome view and a status bar with two panes.

#include <QLabel>
#include <QMainWindow>
#include <map>

namespace kvo {

enum MainFrameCommand : int {
    kMainCmdGraph = 32700,
    kMainCmdEventBuffer = 32800,
    kMainCmdResourceUsage = 44003,
    kMainCmdMemoryMap = 44004,
    kMainCmdAbout = 57664,
    kMainCmdOpenDataFile = 32944,
    kMainCmdExit = 57665,
};

// Draws the welcome text when the demo capture is in the current folder.
class CWelcomeView : public QWidget {
    Q_OBJECT
  public:
    explicit CWelcomeView(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kDefaultX = 150;
    static constexpr int kDefaultY = 20;
    static constexpr int kDefaultWidth = 700;
    static constexpr int kDefaultHeight = 525;

    explicit CMainFrame(QWidget* parent = nullptr);

    QAction* Action(MainFrameCommand command) const;
    CWelcomeView* WelcomeView() const { return welcome_; }
    QLabel* StatusPane(int pane) const { return pane == 0 ? pane0_ : pane1_; }
    void SetStatusText(int pane, const QString& text);
    // Places the window at (150, 20), 700 x 525, and shows it.
    void ShowAtDefaultPlace();

  signals:
    void CommandTriggered(int command);
    // The main window is closing: the program ends.
    void Closing();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QAction* AddCommand(QMenu* menu, const QString& text, MainFrameCommand command);

    CWelcomeView* welcome_ = nullptr;
    QLabel* pane0_ = nullptr;
    QLabel* pane1_ = nullptr;
    std::map<int, QAction*> actions_;
    bool closing_ = false;
};

}  // namespace kvo
