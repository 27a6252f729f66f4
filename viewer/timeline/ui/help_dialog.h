#pragma once
// CHelpDialog: one help topic, read-only in a text browser inside a modal
// dialog, with a menu bar and a context menu for Copy All, keeping the
// window on top, printing the topic and closing.

#include <QDialog>

#include <functional>
#include <map>
#include <string>

class QAction;
class QMenu;
class QMenuBar;
class QPrinter;
class QTextBrowser;

namespace kvo {

class CHelpDialog : public QDialog {
    Q_OBJECT

  public:
    // Asks for the printer to use; false when the user cancels.
    using PrinterChooser = std::function<bool(QPrinter&, QWidget* parent)>;

    // Loads the topic (kNoHelpTopic for none); the title starts as "Help".
    explicit CHelpDialog(QWidget* parent, int topic = 0);
    ~CHelpDialog() override;

    int topic() const { return topic_; }
    bool keepOnTop() const { return keepOnTop_; }
    // True when the topic's own document is shown (not a stand-in).
    bool topicLoaded() const { return loaded_; }
    QTextBrowser* view() const { return view_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QMenu* contextMenu() const { return contextMenu_; }
    // The action of a menu command; null for an unknown id.
    QAction* action(int command) const;

    // Menu commands.
    void CopyAll();
    void SetKeepOnTop(bool on);
    // Asks for a printer and prints the topic; the number of pages printed
    // (0 when cancelled or nothing could be printed).
    int PrintTopic();
    // Prints the topic on an already chosen printer; the number of pages.
    int PrintTo(QPrinter& printer);
    // Replaces the print dialog (tests, batch printing).
    void SetPrinterChooser(PrinterChooser chooser) { chooser_ = std::move(chooser); }

  private:
    void LoadTopic();
    void BuildMenus();
    void UpdateCheckMarks();
    void ShowContextMenu(const QPoint& position);

    int topic_ = 0;
    bool keepOnTop_ = true;
    bool loaded_ = false;
    QTextBrowser* view_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    std::map<int, QAction*> actions_;
    PrinterChooser chooser_;
};

// The Help command of an analysis window: shows the topic modally with its
// title (kGraphicalAnalysisHelpTopic, kEventBufferHelpTopic or
// kMemoryMapHelpTopic) and returns when the user closes it.
void ShowHelpTopic(QWidget* parent, int topic);

// Writes the window of each topic to help_<topic>.png in `folder` (created
// when missing), and with `withPrintouts` its printout to help_<topic>.pdf.
// False when a file could not be written.
bool WriteHelpScreenshots(const std::string& folder, bool withPrintouts = false);

}  // namespace kvo
