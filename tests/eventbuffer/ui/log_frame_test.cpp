/*
 * Drives a real CLogFrame window through Qt Test against a FakeSession that counts every request
 * the window makes of the application. Each fixture test starts from a 900-record Cycling capture,
 * a shown window and a settings file in a per-process temporary folder. Tests press actions, keys
 * and mouse clicks, then compare the window's EventBufferLog, its list and the session's counters.
 * Finds are checked against a separate EventBufferLog that finds at once on the same source. Two
 * stand-alone tests cover a million-record source and an empty capture.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fake_line_source.h"
#include "export/cancelled_exporter.h"
#include "viewer/eventbuffer/log_frame_session.h"
#include "viewer/eventbuffer/ui/log_frame.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

using eventbuffer_test::FakeLineSource;

// Records what the window asks of the application.
class FakeSession : public LogFrameSession {
  public:
    explicit FakeSession(FakeLineSource source) : source(std::move(source)) {}

    const EventLineSource& Lines() override { return source; }
    void EnsureCaptureLoaded() override { ++ensured; }
    void UpdateTables() override { ++tableUpdates; }
    std::string DataFilePath() override { return dataPath; }
    // Counts the request and reports that no file was opened.
    bool OpenDataFile() override { return ++openRequests, false; }
    bool ColourSetting() override { return colour; }
    // Stores the value and counts the write, so a test can tell that one click wrote the setting
    // exactly once.
    void SetColourSetting(bool on) override { colour = on, ++colourWrites; }
    std::string SettingsPath() override { return settingsPath; }
    FileDialogs& Dialogs() override { return dialogs; }
    Clipboard& GetClipboard() override { return clipboard; }
    Notifier& GetNotifier() override { return notifier; }
    CaptureExporter& Exporter() override { return exporter; }
    // Keeps every load mode in call order; MessagesFromOutside expects 2 then 3.
    void Reopen(int loadMode) override { reopened.push_back(loadMode); }
    void ClearDataLoaded() override { ++cleared; }
    void ShowHelp() override { ++help; }
    void WindowCreated() override { ++created; }
    void WindowClosed() override { ++closed; }

    FakeLineSource source;
    // Save derives its suggested file name from this path.
    std::string dataPath = "/captures/Data_Jan01_10-00-00.kvo";
    // Set before any window exists, so the window's placement lands in a file the test can read
    // and remove.
    std::string settingsPath;
    bool colour = true;
    int ensured = 0, tableUpdates = 0, openRequests = 0, colourWrites = 0, cleared = 0, help = 0,
        created = 0, closed = 0;
    std::vector<int> reopened;
    ScriptedFileDialogs dialogs;
    RecordingClipboard clipboard;
    RecordingNotifier notifier;
    CancelledExporter exporter;
};

class LogFrameTest : public ::testing::Test {
  protected:
    // 900 records over nine classes give 100 per class, and with every switch on the list holds
    // 800 rows.
    LogFrameTest() : session(FakeLineSource::Cycling(900)) {
        // The process id keeps concurrent runs of the suite from sharing a folder.
        folder =
            std::filesystem::temp_directory_path() / ("kvo-logframe-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        session.settingsPath = (folder / "Tracelens.ini").string();
        // The two numbers are the message ids the window answers; MessagesFromOutside sends them
        // back through HandleMessage.
        frame = new CLogFrame(session, "Tracelens Event Buffer   (v5.2.0.035)",
                              LogFrameMessages{0xC001, 0xC002});
        frame->resize(900, 500);
        frame->show();
        Settle();
    }
    ~LogFrameTest() override {
        // QPointer turns null if the window was destroyed first, and deleting null does nothing.
        delete frame.data();
        std::filesystem::remove_all(folder);
    }
    // Handles the event loop three times, so events posted while earlier ones were handled are
    // also done before a test looks.
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Maps the list's top row back to its record index, which stays fixed while switches add or
    // remove rows around it.
    int TopRecord() const { return frame->Log().lines().RecordOf(frame->List()->TopRow()); }

    FakeSession session;
    std::filesystem::path folder;
    QPointer<CLogFrame> frame;
};

TEST_F(LogFrameTest, CreationFillsTheListAndAnnouncesTheWindow) {
    EXPECT_EQ(session.created, 1);
    EXPECT_EQ(session.ensured, 1);
    EXPECT_EQ(session.tableUpdates, 1);
    // All switches on still list 800 of the 900 records.
    EXPECT_EQ(frame->List()->model()->rowCount(), 800);
    EXPECT_EQ(frame->PathPane()->text().toStdString(), session.dataPath);
    // Only the rows in view were formatted (plus a sample for the width).
    EXPECT_LT(session.source.formatted, 400);
    // Every class switch and All start checked and carry an icon.
    for (int cmd : {kLogCmdTask, kLogCmdLsr, kLogCmdIsr, kLogCmdSsr, kLogCmdPortal, kLogCmdError,
                    kLogCmdInvoke, kLogCmdUser, kLogCmdAll}) {
        ASSERT_NE(frame->Action(static_cast<LogFrameCommand>(cmd)), nullptr);
        EXPECT_TRUE(frame->Action(static_cast<LogFrameCommand>(cmd))->isChecked());
        EXPECT_FALSE(frame->Action(static_cast<LogFrameCommand>(cmd))->icon().isNull());
    }
}

TEST_F(LogFrameTest, TogglingASwitchKeepsTheFirstVisibleEvent) {
    frame->List()->SetTopRow(402);  // an LSR line
    const int record = TopRecord();
    // Turning Task off drops its 100 rows (800 to 700), and the list moves so the same record
    // stays first.
    frame->Action(kLogCmdTask)->trigger();
    EXPECT_FALSE(frame->Action(kLogCmdTask)->isChecked());
    EXPECT_TRUE(frame->Action(kLogCmdAll)->isChecked());
    EXPECT_EQ(frame->List()->model()->rowCount(), 700);
    EXPECT_EQ(TopRecord(), record);
    frame->Action(kLogCmdTask)->trigger();
    EXPECT_EQ(TopRecord(), record);
    // With the Task rows back, the record returns to the very row it started on.
    EXPECT_EQ(frame->List()->TopRow(), 402);
}

TEST_F(LogFrameTest, AllButtonEmptiesAndRefills) {
    // Unchecking All turns every class switch off and leaves no rows.
    frame->Action(kLogCmdAll)->trigger();
    EXPECT_EQ(frame->List()->model()->rowCount(), 0);
    EXPECT_FALSE(frame->Action(kLogCmdAll)->isChecked());
    EXPECT_FALSE(frame->Action(kLogCmdUser)->isChecked());
    // One class switch alone brings back its 100 rows, but All stays unchecked.
    frame->Action(kLogCmdUser)->trigger();
    EXPECT_EQ(frame->List()->model()->rowCount(), 100);
    EXPECT_FALSE(frame->Action(kLogCmdAll)->isChecked());
    // Checking All again restores every switch and all 800 rows.
    frame->Action(kLogCmdAll)->trigger();
    EXPECT_EQ(frame->List()->model()->rowCount(), 800);
    EXPECT_TRUE(frame->Action(kLogCmdUser)->isChecked());
}

TEST_F(LogFrameTest, FindButtonsAndF3) {
    frame->List()->SetTopRow(0);  // the window opens on the last lines
    CLogWindowView* view = frame->View();
    // Lower-case "isr 1" finds "ISR 1…" text because match case starts off.
    view->FindText()->setText("isr 1");
    QTest::mouseClick(view->NextButton(), Qt::LeftButton);
    const int first = frame->Log().SelectedRow();
    EXPECT_NE(frame->Log().lines().Text(first).find("ISR 1"), std::string::npos);
    // F3 repeats the find below the current selection, and the list's current index follows the
    // log's selection.
    QTest::keyClick(frame, Qt::Key_F3);
    const int second = frame->Log().SelectedRow();
    EXPECT_GT(second, first);
    EXPECT_EQ(frame->List()->currentIndex().row(), second);
    QTest::mouseClick(view->PrevButton(), Qt::LeftButton);
    EXPECT_EQ(frame->Log().SelectedRow(), first);

    // With match case on, the lower-case text matches nothing and the selection stays where it
    // was.
    view->MatchCase()->setChecked(true);
    QTest::mouseClick(view->NextButton(), Qt::LeftButton);
    EXPECT_EQ(frame->Log().SelectedRow(), first);  // "isr" in lower case is nowhere
}

TEST_F(LogFrameTest, TypingSearchesFromTwoCharacters) {
    frame->List()->SetTopRow(0);  // the window opens on the last lines
    CLogWindowView* view = frame->View();
    view->FindText()->setFocus();
    // One character does not start a search, so nothing is selected yet (-1).
    QTest::keyClicks(view->FindText(), "E");
    EXPECT_EQ(frame->Log().SelectedRow(), -1);
    // With the rest typed the field holds "Err 50", which matches record 50's line "0.000050 Err
    // 50".
    QTest::keyClicks(view->FindText(), "rr 50");
    const int row = frame->Log().SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_NE(frame->Log().lines().Text(row).find("Err 50"), std::string::npos);
    // Far below the top: scrolled to ten lines under it.
    EXPECT_EQ(frame->List()->TopRow(), row - 10);
    EXPECT_TRUE(session.clipboard.texts.empty());  // a typed "c" is text, not copy
}

TEST_F(LogFrameTest, SaveWritesTheListingOverTheChosenFile) {
    const std::string target = (folder / "listing.txt").string();
    std::ofstream(target) << "old contents that are longer than nothing";
    // User goes off first, so the saved file must follow the current switches and hold no User
    // line.
    frame->Action(kLogCmdUser)->trigger();
    // The scripted dialog answers the next request with this path; a nullopt answer stands for
    // cancel.
    session.dialogs.answers.push_back(target);
    frame->Action(kLogCmdSave)->trigger();
    ASSERT_EQ(session.dialogs.asked.size(), 1u);
    const FileDialogRequest& r = session.dialogs.asked[0].request;
    // The suggestion is the data file's path with .kvo replaced by .txt.
    EXPECT_EQ(r.initialFile, "/captures/Data_Jan01_10-00-00.txt");
    EXPECT_EQ(r.defaultExtension, "txt");
    EXPECT_EQ(r.filter, "kvo Data Files (*.txt)|*.txt");
    std::ifstream in(target, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), EventBufferLines::ListingText(session.source, frame->Log().switches()));
    EXPECT_EQ(s.str().find("User"), std::string::npos);
    EXPECT_NE(s.str().find("\r\n"), std::string::npos);

    session.dialogs.answers.push_back(std::nullopt);  // cancelled: nothing written
    frame->Action(kLogCmdSave)->trigger();
    EXPECT_EQ(session.dialogs.asked.size(), 2u);
}

TEST_F(LogFrameTest, SaveAsksForTheNameBeforeMakingTheListing) {
    // Notes how many lines were made so far; a cancelled dialog must not make any more.
    const int formatted = session.source.formatted;
    session.dialogs.answers.push_back(std::nullopt);
    frame->Action(kLogCmdSave)->trigger();
    EXPECT_EQ(session.dialogs.asked.size(), 1u);
    EXPECT_EQ(session.source.formatted, formatted);  // cancelled before any line was made
}

// A find longer than a slice runs while the window takes its events, shows
// its progress, and selects the line the find at once selects.
TEST_F(LogFrameTest, SlicedFindShowsProgressAndSelectsTheSameLine) {
    frame->List()->SetTopRow(0);
    CLogWindowView* view = frame->View();
    // A slice of 7 makes each find span several event-loop turns, so Searching and the progress
    // bar can be seen mid-find.
    view->SetSearchSlice(7);
    for (const char* text : {"isr 1", "Err 50", "User 8"}) {
        SCOPED_TRACE(text);
        // The reference log starts from the window's top row and selection and finds at once; the
        // sliced find must land on the same row and top.
        EventBufferLog reference(session.source);
        reference.Refill();
        reference.SetTopRow(frame->Log().TopRow());
        reference.Select(frame->Log().SelectedRow());
        ASSERT_TRUE(reference.FindNext(text, false));

        view->FindText()->setText(text);
        QTest::mouseClick(view->NextButton(), Qt::LeftButton);
        EXPECT_TRUE(view->Searching());
        EXPECT_TRUE(view->SearchProgress()->isVisible());
        // QTRY_VERIFY keeps handling events until the find ends or Qt Test's timeout passes.
        QTRY_VERIFY(!view->Searching());
        EXPECT_FALSE(view->SearchProgress()->isVisible());
        EXPECT_EQ(frame->Log().SelectedRow(), reference.SelectedRow());
        EXPECT_EQ(frame->Log().TopRow(), reference.TopRow());
        EXPECT_EQ(frame->List()->currentIndex().row(), reference.SelectedRow());
    }
}

TEST_F(LogFrameTest, EscapeCancelsAFindAndKeepsTheSelection) {
    frame->List()->SetTopRow(0);
    CLogWindowView* view = frame->View();
    view->FindText()->setText("Task 9");
    view->FindNext();  // within the first slice: at once
    const int selected = frame->Log().SelectedRow();
    ASSERT_GE(selected, 0);
    EXPECT_FALSE(view->Searching());

    // From here finds are sliced, so typing "nowhere", which matches no line, keeps searching
    // until Escape stops it.
    view->SetSearchSlice(7);
    view->FindText()->clear();
    view->FindText()->setFocus();
    QTest::keyClicks(view->FindText(), "nowhere");
    EXPECT_TRUE(view->Searching());
    EXPECT_TRUE(view->SearchProgress()->isVisible());
    QTest::keyClick(view->FindText(), Qt::Key_Escape);
    EXPECT_FALSE(view->Searching());
    EXPECT_FALSE(view->SearchProgress()->isVisible());
    Settle();
    // Cancelling keeps the earlier selection both in the log and in the list's current index.
    EXPECT_EQ(frame->Log().SelectedRow(), selected);
    EXPECT_EQ(frame->List()->currentIndex().row(), selected);

    // A switch refills the list: a find under way ends with it.
    QTest::mouseClick(view->NextButton(), Qt::LeftButton);
    EXPECT_TRUE(view->Searching());
    // Turning User off refills the list and ends the running find at once.
    frame->Action(kLogCmdUser)->trigger();
    EXPECT_FALSE(view->Searching());
}

TEST_F(LogFrameTest, SaveFailureIsReportedWithTheFileAndTheReason) {
    // The folder "gone" does not exist, so the save fails and the notifier gets exactly one
    // message.
    const std::string target = (folder / "gone" / "listing.txt").string();
    session.dialogs.answers.push_back(target);
    frame->Action(kLogCmdSave)->trigger();
    EXPECT_EQ(session.notifier.messages,
              (std::vector<std::string>{"TracelensError: Could not save the event listing to " +
                                        target + ": No such file or directory"}));
}

TEST_F(LogFrameTest, CopyByButtonAndByTheCKey) {
    // The copied text must equal the listing made under default-constructed switches.
    frame->Action(kLogCmdCopy)->trigger();
    ASSERT_EQ(session.clipboard.texts.size(), 1u);
    EXPECT_EQ(session.clipboard.Text(),
              EventBufferLines::ListingText(session.source, EventKindSwitches{}));
    frame->List()->setFocus();
    // Plain C with the list focused copies a second time.
    QTest::keyClick(frame->List(), Qt::Key_C);
    EXPECT_EQ(session.clipboard.texts.size(), 2u);
}

TEST_F(LogFrameTest, ColourBoxWritesTheSettingAndDrawsBlack) {
    const QModelIndex first = frame->List()->model()->index(0, 0);
    // Blue is the colour FakeLineSource::Format gives every line.
    EXPECT_EQ(first.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    // Unchecking the box stores false once, and the rows are then drawn black.
    frame->View()->ColourBox()->click();
    EXPECT_FALSE(session.colour);
    EXPECT_EQ(session.colourWrites, 1);
    EXPECT_EQ(frame->List()->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(),
              QColor(0, 0, 0));
}

TEST_F(LogFrameTest, MessagesFromOutside) {
    // UpdateTables runs once more, on top of the call made at creation.
    frame->HandleMessage(CLogFrame::kUpdateTablesMessage, 0, 0);
    EXPECT_EQ(session.tableUpdates, 2);
    // Both refresh messages together reopen with modes 2 then 3 and clear the loaded flag once.
    frame->HandleMessage(0xC001, 0, 0);  // refresh: redisplay
    frame->HandleMessage(0xC001, 1, 0);  // refresh: a new capture
    EXPECT_EQ(session.reopened, (std::vector<int>{2, 3}));
    EXPECT_EQ(session.cleared, 1);
    // The second message id produces a single notifier message.
    frame->HandleMessage(0xC002, 0, 0);
    EXPECT_EQ(session.notifier.messages,
              (std::vector<std::string>{"Rud event buf Win ShutDownMessage"}));
}

TEST_F(LogFrameTest, ClosingSavesThePlacementAndAnnouncesOnce) {
    // Open and Help only hand the request to the session.
    frame->Action(kLogCmdOpenDataFile)->trigger();
    frame->Action(kLogCmdHelp)->trigger();
    EXPECT_EQ(session.openRequests, 1);
    EXPECT_EQ(session.help, 1);
    // Closing must reach WindowClosed once and write the placement into the settings file the
    // fixture chose.
    frame->close();
    Settle();
    EXPECT_EQ(session.closed, 1);
    std::ifstream in(session.settingsPath);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("[TRACE_RAW_PLACEMENT]"), std::string::npos);
}

TEST_F(LogFrameTest, PaintShowsTheSelectionOnYellow) {
    frame->List()->SetTopRow(0);  // the window opens on the last lines
    frame->View()->FindText()->setText("Task 9");
    frame->View()->FindNext();
    const int row = frame->Log().SelectedRow();
    ASSERT_GE(row, 0);
    Settle();
    const QRect rect = frame->List()->visualRect(frame->List()->model()->index(row, 0));
    const QImage image = frame->List()->viewport()->grab().toImage();
    ASSERT_TRUE(rect.isValid());
    // A pixel near the right edge of the selected row must be yellow, while the same spot on the
    // row below must not be.
    EXPECT_EQ(image.pixelColor(rect.right() - 2, rect.center().y()), QColor(255, 255, 0));
    const QRect other = frame->List()->visualRect(frame->List()->model()->index(row + 1, 0));
    EXPECT_NE(image.pixelColor(other.right() - 2, other.center().y()), QColor(255, 255, 0));
}

TEST_F(LogFrameTest, CtrlFFocusesFindWithItsTextSelected) {
    CLogWindowView* view = frame->View();
    view->FindText()->setText("old");
    frame->List()->setFocus();
    // Ctrl+F on the list moves focus to Find and selects its text, so typing replaces it.
    QTest::keyClick(frame->List(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view->FindText()->hasFocus());
    EXPECT_EQ(view->FindText()->selectedText(), "old");
}

TEST_F(LogFrameTest, CtrlSSavesAndCtrlCCopiesTheListing) {
    frame->List()->setFocus();
    session.dialogs.answers.push_back(std::nullopt);
    // Ctrl+S opens the save dialog, answered here with cancel.
    QTest::keyClick(frame->List(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(session.dialogs.asked.size(), 1u);
    QTest::keyClick(frame->List(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(session.clipboard.texts.size(), 1u);
    EXPECT_EQ(session.clipboard.Text(),
              EventBufferLines::ListingText(session.source, EventKindSwitches{}));
    // In the Find field Ctrl+C copies the field's own text, not the listing.
    CLogWindowView* view = frame->View();
    view->FindText()->setText("Task");
    view->FindText()->setFocus();
    view->FindText()->selectAll();
    // The count stays at one because the field handles Ctrl+C itself.
    QTest::keyClick(view->FindText(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(session.clipboard.texts.size(), 1u);
}

TEST_F(LogFrameTest, TipsNameTheKeys) {
    // Each tip ends with the platform's native text for the standard shortcut; the Copy tip also
    // names the plain C key.
    EXPECT_EQ(frame->Action(kLogCmdSave)->toolTip(),
              "Save the listing to a file (" +
                  QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText) + ")");
    EXPECT_EQ(frame->Action(kLogCmdCopy)->toolTip(),
              "Copy the listing to the clipboard (" +
                  QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText) + ", C)");
    EXPECT_EQ(frame->Action(kLogCmdOpenDataFile)->toolTip(),
              "Open another data file (" +
                  QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText) + ")");
}

TEST_F(LogFrameTest, PageHomeAndEndKeysMoveTheList) {
    CEventBufferListBox* list = frame->List();
    CLogWindowView* view = frame->View();
    const int last = list->model()->rowCount() - 1;
    // A page is the number of rows in view.
    const int page = list->VisibleRows();
    enum Focus { kList, kFind, kNextButton };
    const struct {
        Focus focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selected;  // -1: the last line; -2: moved up; -3: a page down
    } cases[] = {
        {kList, Qt::Key_Home, Qt::NoModifier, 0},
        {kList, Qt::Key_End, Qt::NoModifier, -1},
        {kFind, Qt::Key_Home, Qt::ControlModifier, 0},
        {kFind, Qt::Key_PageDown, Qt::NoModifier, -3},
        {kNextButton, Qt::Key_End, Qt::NoModifier, -1},
        {kNextButton, Qt::Key_PageUp, Qt::NoModifier, -2},
        {kNextButton, Qt::Key_Home, Qt::NoModifier, 0},
    };
    // Cases run in order, and each starts from the selection the one before left behind: PageUp
    // after End must move up from the last line.
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        QWidget* target = c.focus == kList   ? static_cast<QWidget*>(list)
                          : c.focus == kFind ? static_cast<QWidget*>(view->FindText())
                                             : view->NextButton();
        target->setFocus();
        const int before = frame->Log().SelectedRow();
        QTest::keyClick(target, c.key, c.modifiers);
        if (c.selected == -1) {
            EXPECT_EQ(list->TopRow(), list->verticalScrollBar()->maximum());
            EXPECT_EQ(frame->Log().SelectedRow(), last);
        } else if (c.selected == -2) {
            EXPECT_LT(frame->Log().SelectedRow(), before);
        } else if (c.selected == -3) {
            // From row 0, which Ctrl+Home just selected, PageDown must select at least a page
            // minus two rows.
            EXPECT_GE(frame->Log().SelectedRow(), page - 2);
        } else {
            EXPECT_EQ(frame->Log().SelectedRow(), c.selected);
            EXPECT_EQ(list->TopRow(), 0);
        }
        // Whatever the key, the log's top row follows the list's.
        EXPECT_EQ(frame->Log().TopRow(), list->TopRow());
    }
}

TEST_F(LogFrameTest, ClickSelectsTheRowUnderThePointerAndRowsTileTheView) {
    CEventBufferListBox* list = frame->List();
    list->SetTopRow(100);
    Settle();
    const int height = list->RowHeight();
    // Rows follow each other from the top of the view, as wide as the view.
    for (const int row : {100, 101, 100 + list->VisibleRows() - 1}) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // Row r starts at (r - 100) row heights from the top, so row 101 starts exactly one row
        // height down.
        EXPECT_EQ(rect.top(), (row - 100) * height) << row;
        EXPECT_EQ(rect.height(), height);
        EXPECT_GE(rect.width(), list->viewport()->width());
        EXPECT_EQ(list->indexAt(rect.center()).row(), row);
    }
    const QRect third = list->visualRect(list->model()->index(102, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    EXPECT_EQ(frame->Log().SelectedRow(), 102);
    EXPECT_EQ(list->TopRow(), 100);  // a row in view does not scroll
    // A move below the page scrolls just far enough to show the new row.
    list->setFocus();
    const int visible = list->VisibleRows();
    // Pressing Down once per visible row from 102 selects 102 + visible; with 20 rows in view that
    // is 122, shown as the last row with the top at 103.
    for (int i = 0; i < visible; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(frame->Log().SelectedRow(), 102 + visible);
    EXPECT_EQ(list->TopRow() + visible - 1, 102 + visible);  // now the last row in view
    EXPECT_EQ(frame->Log().TopRow(), list->TopRow());
}

// A million records whose lines are made on demand, counting each one made.
class MillionLineSource : public EventLineSource {
  public:
    static constexpr int32_t kCount = 1000000;
    int32_t RecordCount() const override { return kCount; }
    // Every fourth record is class 8 and the rest are class 1, so 250000 of the million are class
    // 8.
    int32_t TextClassOf(int32_t i) const override { return (i % 4 == 0) ? 8 : 1; }
    double TimeOf(int32_t i) const override { return i * 1e-6; }
    FormattedEventLine Format(int32_t i) const override {
        ++formatted;
        return {"line " + std::to_string(i), TextClassOf(i), Color{0, 0, 255}, TimeOf(i)};
    }
    mutable int formatted = 0;
};

TEST(LogFrameMillionTest, ListFormatsOnlyWhatItShowsAndKeepsItsPlace) {
    MillionLineSource million;
    // The session hands out the big source instead of its own.
    struct Session : FakeSession {
        using FakeSession::FakeSession;
        // The session is built from an empty FakeLineSource; only Lines points at the
        // million-record source.
        const EventLineSource& Lines() override { return *big; }
        const EventLineSource* big = nullptr;
    } big{FakeLineSource{}};
    // Settings go to a temporary file that is removed at the end.
    big.settingsPath = (std::filesystem::temp_directory_path() / "kvo-million-test.ini").string();
    big.big = &million;
    CLogFrame frame(big, "t", {});
    frame.resize(800, 500);
    frame.show();
    QApplication::processEvents();
    EXPECT_EQ(frame.List()->model()->rowCount(), MillionLineSource::kCount);
    // Fewer than 1000 lines made out of a million shows that the list formats only on demand.
    EXPECT_LT(million.formatted, 1000);

    frame.List()->SetTopRow(600001);
    const int record = frame.Log().lines().RecordOf(frame.List()->TopRow());
    // The top record must not be a multiple of four, so it stays listed once the class-8 records
    // are hidden.
    ASSERT_EQ(record % 4, 1);
    million.formatted = 0;
    frame.Action(kLogCmdSsr)->trigger();
    QApplication::processEvents();
    // Hiding the 250000 class-8 records leaves 750000 rows.
    EXPECT_EQ(frame.List()->model()->rowCount(), MillionLineSource::kCount / 4 * 3);
    EXPECT_EQ(frame.Log().lines().RecordOf(frame.List()->TopRow()), record);
    // The count restarted at zero, so this caps the lines made by the refill alone.
    EXPECT_LT(million.formatted, 1000);
    std::filesystem::remove(big.settingsPath);
}

TEST(LogFrameEmptyTest, EmptyCaptureShowsTheTwoLines) {
    FakeSession session{FakeLineSource{}};
    session.settingsPath = (std::filesystem::temp_directory_path() / "kvo-empty-test.ini").string();
    CLogFrame frame(session, "t", {});
    // An empty capture shows two placeholder rows instead of none.
    ASSERT_EQ(frame.List()->model()->rowCount(), 2);
    EXPECT_EQ(frame.List()->model()->index(1, 0).data().toString().toStdString(), kNoEventsLine2);
    frame.Action(kLogCmdAll)->trigger();  // the two lines stand whatever the switches
    EXPECT_EQ(frame.List()->model()->rowCount(), 2);
    std::filesystem::remove(session.settingsPath);
}

}  // namespace
}  // namespace kvo
