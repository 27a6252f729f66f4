/*
 * Tests help topics and the help dialog. It checks topic resources and titles, the demo capture
 * facts the topic text states, and the pure geometry and print layout helpers. It also checks
 * CHelpDialog's loading, in-topic links, error document, menus, on-top toggling, Copy All,
 * printing and the modal ShowHelpTopic. Printing tests install a PrinterChooser that sends the
 * QPrinter to a PDF file in a temporary directory. They then count the file's page objects with
 * PdfPageCount.
 */
#include "viewer/timeline/ui/help_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include "timeline_ui_fixture.h"
#include "viewer/timeline/help_topic.h"
#include "viewer/timeline/timeline_data.h"

namespace kvo {
namespace {

// Pages of a PDF file: its page objects (not the page tree, "/Type /Pages").
int PdfPageCount(const QString& path) {
    QFile file(path);
    // Returns -1 for a file that cannot be opened, so a missing PDF fails any check against a
    // positive page count.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The lookahead rejects "/Pages", so page-tree nodes are not counted. Latin-1 decoding maps
    // each byte to one character, so binary parts of the file cannot upset the decoding.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    int count = 0;
    auto it = page.globalMatch(QString::fromLatin1(file.readAll()));
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

CHelpDialog::PrinterChooser PdfChooser(const QString& path) {
    // Points the printer at a PDF file and returns true to go on printing. The cancel test returns
    // false instead, and then nothing is written.
    return [path](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    };
}

TEST(HelpTopic, ResourcesAndTitles) {
    // Topic 0 has no resource, and an unknown topic such as 7 gets the plain title "Help".
    EXPECT_EQ(HelpTopicResource(142), ":/help/142.html");
    EXPECT_EQ(HelpTopicResource(0), "");
    EXPECT_EQ(HelpTopicTitle(142), "Tracelens Graphical Analysis Tool Help");
    EXPECT_EQ(HelpTopicTitle(163), "Tracelens Event Buffer Tool Help   (v5.2.0.035)");
    EXPECT_EQ(HelpTopicTitle(179), "Tracelens Memory Map Tool Help");
    EXPECT_EQ(HelpTopicTitle(7), "Help");
}

// The topics' words, without their markup and line breaks.
std::string TopicText(int topic) {
    // An unknown topic's empty path fails to open and yields an empty string, so any phrase search
    // on it fails.
    QFile file(QString::fromStdString(HelpTopicResource(topic)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Strips tags, then collapses runs of whitespace into single spaces, so a phrase broken across
    // source lines still matches.
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text.simplified().toStdString();
}

// What the topics say about the demo capture is what the capture holds.
TEST(HelpTopic, DemoCaptureFactsAreTheCapture) {
    test::FakeTimelineSession session;
    // Counts task lines other than the null task, plus LSR and ISR lines, from the demo capture.
    // These counts are then compared with the phrases written in the topics.
    ASSERT_TRUE(session.Load(test::DemoCapturePath()));
    const EventTrace& trace = session.Trace();
    int tasks = 0;
    int lsrs = 0;
    int isrs = 0;
    for (const EVENT_LIST_TYPE& line : trace.lines()) {
        // A task that never ran is a line of kind 7.
        const bool task = line.lineKind == kLineTask || line.lineKind == kLineIdleTask;
        tasks += task && !TimelineData::IsNullTask(line.name) ? 1 : 0;
        lsrs += line.lineKind == kLineLsr ? 1 : 0;
        isrs += line.lineKind == kLineIsr ? 1 : 0;
    }
    EXPECT_EQ(trace.kernelVersion(), 0x520u);
    EXPECT_EQ(tasks, 11);
    EXPECT_EQ(lsrs, 4);
    EXPECT_EQ(isrs, 4);
    EXPECT_EQ(trace.recordCount(), 3000);
    EXPECT_EQ(trace.profile().UsableFrameCount(), 2u);

    const std::string timelines = TopicText(kGraphicalAnalysisHelpTopic);
    // Each phrase must appear word for word in the simplified text of the graphical analysis
    // topic.
    for (const char* said :
         {"kvo 5.2.0 target running eleven application tasks besides the kernel's null task, "
          "three LSRs besides the kernel's tick LSR and three device ISRs besides the tick ISR",
          "holds 3000 events, and the kernel kept two profile frames", "(All, or 1 of 2)",
          "The demo capture has two frames"})
        EXPECT_NE(timelines.find(said), std::string::npos) << said;
    const std::string buffer = TopicText(kEventBufferHelpTopic);
    EXPECT_NE(buffer.find("about 3000 events of a kvo 5.2.0 target with eleven application tasks, "
                          "four LSRs and four ISRs"),
              std::string::npos);
}

TEST(HelpTopic, DialogSizeFollowsTheScreenHeight) {
    // Only the view height depends on the screen, and the dialog is always 60 taller than the
    // view. A screen of 100 or less, including a negative height, gives a view of 0.
    const struct {
        int screen;
        int view;
    } cases[] = {{1080, 720}, {900, 600}, {300, 180}, {360, 240}, {100, 0}, {-5, 0}};
    for (const auto& c : cases) {
        const HelpDialogGeometry g = HelpDialogSize(c.screen);
        EXPECT_EQ(g.viewHeight, c.view) << c.screen;
        EXPECT_EQ(g.viewX, 2);
        EXPECT_EQ(g.viewY, 2);
        EXPECT_EQ(g.viewWidth, 1140);
        EXPECT_EQ(g.dialogWidth, 1154);
        EXPECT_EQ(g.dialogHeight, c.view + 60) << c.screen;
    }
}

TEST(HelpTopic, PrintedPageInWholeInchesWithOneInchMargins) {
    // Letter at 300 dpi: 8.5 x 11 inches count as 8 x 11.
    HelpPrintLayout letter = ComputeHelpPrintLayout(2550, 3300, 300, 300);
    ASSERT_TRUE(letter.valid);
    EXPECT_EQ(letter.pageWidthTwips, 8 * 1440);
    EXPECT_EQ(letter.pageHeightTwips, 11 * 1440);
    EXPECT_EQ(letter.textLeft, 300);
    EXPECT_EQ(letter.textTop, 300);
    EXPECT_EQ(letter.textWidth, 6 * 300);
    EXPECT_EQ(letter.textHeight, 9 * 300);

    // On A4 with mixed resolution, 4961/600 gives 8 inches and 7016/300 gives 23. The text area is
    // therefore 6 × 600 wide and 21 × 300 high.
    const HelpPrintLayout odd = ComputeHelpPrintLayout(4961, 7016, 600, 300);  // A4, mixed dpi
    ASSERT_TRUE(odd.valid);
    EXPECT_EQ(odd.textWidth, 6 * 600);
    EXPECT_EQ(odd.textHeight, 21 * 300);

    // No room inside the margins, or no resolution: nothing to print.
    EXPECT_FALSE(ComputeHelpPrintLayout(600, 3300, 300, 300).valid);
    EXPECT_FALSE(ComputeHelpPrintLayout(2550, 3300, 0, 300).valid);
    EXPECT_FALSE(ComputeHelpPrintLayout(-1, 3300, 300, 300).valid);
}

TEST(HelpDialog, EachWindowTopicLoads) {
    const struct {
        int topic;
        const char* heading;
        const char* mentions;
    } cases[] = {
        {142, "Tracelens Graphical Analysis Tool", "Zoom in max"},
        {163, "Tracelens Event Buffer", "Match case"},
        {179, "Tracelens Memory Map", "Big Endian"},
    };
    for (const auto& c : cases) {
        CHelpDialog dialog(nullptr, c.topic);
        EXPECT_TRUE(dialog.topicLoaded()) << c.topic;
        // The dialog's own title is always "Help". ShowHelpTopic is the one that sets the topic's
        // title.
        EXPECT_EQ(dialog.windowTitle(), "Help");
        const QString text = dialog.view()->toPlainText();
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.heading))) << c.topic;
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.mentions))) << c.topic;
        EXPECT_TRUE(text.contains("DataDemo.kvo")) << c.topic;
        EXPECT_TRUE(dialog.view()->isReadOnly());
    }
}

// Every link of a topic leads to a place in the same topic, and following
// one scrolls there without leaving the topic.
TEST(HelpDialog, LinksStayInsideTheTopic) {
    // Every href must be a fragment whose name has a matching anchor in the same file, and each
    // topic must have at least 8 links.
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    for (int topic : {kGraphicalAnalysisHelpTopic, kEventBufferHelpTopic, kMemoryMapHelpTopic}) {
        QFile file(QString::fromStdString(HelpTopicResource(topic)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << topic;
        const QString html = QString::fromUtf8(file.readAll());
        auto it = link.globalMatch(html);
        int links = 0;
        while (it.hasNext()) {
            const QString target = it.next().captured(1);
            ASSERT_TRUE(target.startsWith('#')) << topic << " " << target.toStdString();
            EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(target.mid(1))))
                << topic << " " << target.toStdString();
            ++links;
        }
        EXPECT_GE(links, 8) << topic;
    }

    CHelpDialog dialog(nullptr, kGraphicalAnalysisHelpTopic);
    dialog.show();
    const QString text = dialog.view()->toPlainText();
    // Following a fragment must scroll the view down while the text stays the same, which shows
    // the topic was not replaced.
    dialog.view()->setSource(QUrl(QStringLiteral("#helpwindow")));
    QApplication::processEvents();
    EXPECT_GT(dialog.view()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(dialog.view()->toPlainText(), text);
}

TEST(HelpDialog, MissingTopicShowsTheInternalErrorDocument) {
    const struct {
        int topic;
        const char* reason;
    } cases[] = {
        {4242, "Failed to load RTF from resources, check your code!"},
        {0, "no RTF ID set in constructor AND no RTF File Loaded, check your code!"},
    };
    for (const auto& c : cases) {
        // An unknown topic and an unset topic both show a red, bold, 18-point error heading. Only
        // the second line tells them apart.
        CHelpDialog dialog(nullptr, c.topic);
        EXPECT_FALSE(dialog.topicLoaded());
        const QTextDocument* document = dialog.view()->document();
        ASSERT_GE(document->blockCount(), 2);
        const QTextBlock heading = document->firstBlock();
        EXPECT_EQ(heading.text(), "HelpDialog Internal Error");
        const QTextCharFormat format = heading.begin().fragment().charFormat();
        EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0));
        EXPECT_EQ(format.fontWeight(), QFont::Bold);
        EXPECT_EQ(format.fontPointSize(), 18);
        EXPECT_EQ(heading.next().text(), QString::fromLatin1(c.reason)) << c.topic;
    }
}

TEST(HelpDialog, SizedFromTheScreen) {
    CHelpDialog dialog(nullptr, 142);
    const HelpDialogGeometry g =
        HelpDialogSize(QGuiApplication::primaryScreen()->availableGeometry().height());
    EXPECT_EQ(dialog.width(), g.dialogWidth);
    EXPECT_EQ(dialog.height(), g.dialogHeight);
    EXPECT_FALSE(dialog.windowIcon().isNull());
}

TEST(HelpDialog, CopyAllCopiesTheWholeTopicAndClearsTheSelection) {
    CHelpDialog dialog(nullptr, 163);
    dialog.show();
    // The clipboard is cleared first, so old clipboard text cannot satisfy the check.
    QApplication::clipboard()->clear();
    dialog.action(kHelpCopyAllCommand)->trigger();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, dialog.view()->toPlainText());
    EXPECT_TRUE(copied.contains("Save the listing to a file"));
    EXPECT_FALSE(dialog.view()->textCursor().hasSelection());
}

TEST(HelpDialog, MenusOfferTheCommands) {
    CHelpDialog dialog(nullptr, 179);
    QStringList bar;
    for (QAction* a : dialog.menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar, (QStringList{"&Copy All", "Keep Help on top", "Print Topic...", "E&xit"}));
    EXPECT_EQ(dialog.action(kHelpOnTopCommand)->text(), "On Top");
    EXPECT_EQ(dialog.action(kHelpNotOnTopCommand)->text(), "Not On Top");
    // An unknown command id gives a null action.
    EXPECT_EQ(dialog.action(4711), nullptr);

    // A right click in the view opens the context menu with the same commands.
    dialog.show();
    // Emits the signal that a right click in the view would emit.
    emit dialog.view()->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(dialog.contextMenu()->isVisible());
    EXPECT_TRUE(dialog.contextMenu()->actions().contains(dialog.action(kHelpCopyAllCommand)));
    EXPECT_TRUE(dialog.contextMenu()->actions().contains(dialog.action(kHelpPrintCommand)));
    dialog.contextMenu()->close();

    // Exit hides the dialog and accepts it.
    dialog.action(kHelpExitCommand)->trigger();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(HelpDialog, OnTopToggling) {
    CHelpDialog dialog(nullptr, 142);
    EXPECT_TRUE(dialog.keepOnTop());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    dialog.show();
    dialog.move(40, 30);
    const QRect placed = dialog.geometry();

    QAction* onTop = dialog.action(kHelpOnTopCommand);
    QAction* notOnTop = dialog.action(kHelpNotOnTopCommand);
    const struct {
        QAction* command;
        bool on;
    } steps[] = {{notOnTop, false}, {notOnTop, false}, {onTop, true}, {notOnTop, false}};
    for (const auto& step : steps) {
        step.command->trigger();
        EXPECT_EQ(dialog.keepOnTop(), step.on);
        EXPECT_EQ(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint), step.on);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.geometry(), placed);
        // The check marks show the state whenever the menu opens.
        emit dialog.contextMenu()->aboutToShow();
        EXPECT_EQ(onTop->isChecked(), step.on);
        EXPECT_EQ(notOnTop->isChecked(), !step.on);
    }
}

// Gives each test its own temporary directory, which is removed together with the fixture.
class HelpPrintTest : public ::testing::Test {
  protected:
    QString Pdf(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

TEST_F(HelpPrintTest, LongTopicPrintsOnSeveralPages) {
    CHelpDialog dialog(nullptr, 142);
    const QString path = Pdf("topic.pdf");
    dialog.SetPrinterChooser(PdfChooser(path));
    // The returned page count must equal the number of page objects found in the PDF.
    const int pages = dialog.PrintTopic();
    EXPECT_GE(pages, 3);
    EXPECT_EQ(PdfPageCount(path), pages);
}

TEST_F(HelpPrintTest, ShortDocumentPrintsOnePageWithItsName) {
    // Topic 0 shows the error document. PrintTo uses the given printer directly, without the
    // chooser, and names the document.
    CHelpDialog dialog(nullptr, 0);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Pdf("short.pdf"));
    EXPECT_EQ(dialog.PrintTo(printer), 1);
    EXPECT_EQ(printer.docName(), "(Help Topic)");
    EXPECT_EQ(PdfPageCount(Pdf("short.pdf")), 1);
}

TEST_F(HelpPrintTest, MenuCommandPrintsAndCancellingPrintsNothing) {
    CHelpDialog dialog(nullptr, 179);
    int asked = 0;
    // The chooser counts its calls and declines, so the print command must ask exactly once and
    // write no file.
    dialog.SetPrinterChooser([&asked](QPrinter&, QWidget*) {
        ++asked;
        return false;
    });
    dialog.action(kHelpPrintCommand)->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());

    dialog.SetPrinterChooser(PdfChooser(Pdf("menu.pdf")));
    dialog.action(kHelpPrintCommand)->trigger();
    EXPECT_GE(PdfPageCount(Pdf("menu.pdf")), 2);
}

TEST(HelpDialog, ShowHelpTopicUsesTheTopicTitle) {
    QString title;
    // ShowHelpTopic blocks in the modal dialog's loop, so this zero-delay timer runs inside that
    // loop. It reads the title, then closes the dialog through Exit. A failed ASSERT here only
    // leaves the lambda.
    QTimer::singleShot(0, [&title] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        title = modal->windowTitle();
        auto* help = qobject_cast<CHelpDialog*>(modal);
        ASSERT_NE(help, nullptr);
        help->action(kHelpExitCommand)->trigger();
    });
    ShowHelpTopic(nullptr, kEventBufferHelpTopic);
    EXPECT_EQ(title, "Tracelens Event Buffer Tool Help   (v5.2.0.035)");
}

// With KVO_SCREENSHOT_DIR set, writes each topic's window as a PNG file there,
// and its printout as a PDF file.
TEST(HelpDialog, Screenshots) {
    const QByteArray folder = qgetenv("KVO_SCREENSHOT_DIR");
    // Skipped unless KVO_SCREENSHOT_DIR is set.
    if (folder.isEmpty())
        GTEST_SKIP() << "set KVO_SCREENSHOT_DIR to write the pictures";
    EXPECT_TRUE(WriteHelpScreenshots(folder.toStdString(), true));
    EXPECT_GE(PdfPageCount(QString::fromLocal8Bit(folder) + "/help_142.pdf"), 3);
}

}  // namespace
}  // namespace kvo
