#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>

#include "app_fixture.h"
#include "viewer/app/registered_messages.h"
#include "viewer/app/startup_mode.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/load_progress_dialog.h"
#include "viewer/app/ui/main_frame.h"
#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/eventbuffer/ui/log_frame.h"
#include "viewer/memmap/ui/memmap_window_frame.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/window_bus.h"
#include "viewer/timeline/ui/mem_usage_window.h"
#include "viewer/timeline/ui/split_window_frame.h"

namespace kvo {
namespace {

using app_test::AppWorld;
using app_test::SmallCapture;

// 25 rounds of four records each, so a loaded event buffer holds 100 lines.
constexpr int kRounds = 25;

class ChronoscopeAppTest : public ::testing::Test {
  protected:
    // The capture is installed before the app exists, so the settings already name it when Start
    // runs. startLink is false, so no live link is started.
    ChronoscopeAppTest() {
        capturePath = world.InstallCapture(SmallCapture(kRounds));
        AppServices services;
        services.notifier = &notifier;
        services.dialogs = &dialogs;
        services.clipboard = &clipboard;
        services.startLink = false;
        app = std::make_unique<ChronoscopeApp>(services);
    }
    // The app is reset first and events are flushed while `world` still exists, so window
    // deletions queued by the app run before the folders are removed and the environment is
    // restored.
    ~ChronoscopeAppTest() override {
        app.reset();
        QApplication::processEvents();
    }

    // Returns null when no event-buffer window is open.
    CLogFrame* EventBuffer() const {
        return qobject_cast<CLogFrame*>(app->Window(kKindEventBuffer));
    }
    // Counts only visible frames, so a replaced window that is still waiting for deletion is not
    // counted.
    static int OpenEventBufferWindows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += (qobject_cast<CLogFrame*>(w) && w->isVisible()) ? 1 : 0;
        return n;
    }
    // Runs several passes because closing a window posts further events, such as deletion and the
    // notice to the app, and one pass can leave some of them queued.
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    AppWorld world;
    std::string capturePath;
    RecordingNotifier notifier;
    ScriptedFileDialogs dialogs;
    RecordingClipboard clipboard;
    std::unique_ptr<ChronoscopeApp> app;
};

// Mode "-3" is checked alongside no mode because both are expected to end at the main window.
TEST_F(ChronoscopeAppTest, WithoutAModeTheMainWindowShowsAtItsPlace) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"chronoscope"},
          std::vector<std::string>{"chronoscope", "doc", "-3"}}) {
        // A fresh app for each argument list keeps the fixture's app unstarted. The fields are, in
        // order, notifier, dialogs, clipboard and startLink.
        ChronoscopeApp one(AppServices{&notifier, &dialogs, &clipboard, false});
        ASSERT_TRUE(one.Start(args));
        CMainFrame* main = one.MainFrame();
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(main->geometry(), QRect(150, 20, 700, 525));
        EXPECT_EQ(main->windowTitle(), "Tracelens Graphical Analysis Toolset   (v5.2.0.035)");
        EXPECT_EQ(one.Session().modeText, kModeTextNoActiveFile);
        EXPECT_EQ(main->StatusPane(0)->text(), "    ");
        EXPECT_FALSE(one.Session().Prepared());
        for (int kind = kFirstWindowKind; kind <= kLastWindowKind; ++kind)
            EXPECT_EQ(one.Window(kind), nullptr);
    }
    // Checked after the loop, so neither start may report anything.
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ChronoscopeAppTest, ModeTwoOpensOnlyTheEventBufferAndEndsWithIt) {
    // The spy is attached before Start so that no EndRequested emission is missed.
    QSignalSpy ended(app.get(), &ChronoscopeApp::EndRequested);
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-2"}));
    EXPECT_FALSE(app->MainFrame()->isVisible());
    CLogFrame* frame = EventBuffer();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), "Tracelens Event Buffer   (v5.2.0.035)");
    EXPECT_EQ(app->Session().modeText, capturePath);
    EXPECT_EQ(frame->Log().Count(), 4 * kRounds);
    EXPECT_EQ(frame->PathPane()->text().toStdString(), capturePath);
    EXPECT_TRUE(notifier.messages.empty());

    // The event buffer is this mode's only window, so closing it must end the app exactly once and
    // clear its slot.
    frame->close();
    Settle();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(app->Ended());
    EXPECT_EQ(app->Window(kKindEventBuffer), nullptr);
}

// The expected text is rebuilt from the file by a separate EventTrace. It uses its own notifier so
// that its reports cannot reach the fixture's `notifier`.
TEST_F(ChronoscopeAppTest, CopiedListingIsTheSharedListingWithTheCaptureNames) {
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-2"}));
    EventBuffer()->Action(kLogCmdCopy)->trigger();
    ASSERT_EQ(clipboard.texts.size(), 1u);

    RecordingNotifier quiet;
    EventTrace trace(quiet);
    ASSERT_EQ(trace.ReadDataFile(capturePath), ReadStatus::kRead);
    CaptureTextSources names(trace);
    EventText text(trace, names.handles(), names.errors());
    EXPECT_EQ(clipboard.Text(), EventListingText(trace, text, EventSwitches{}));
    EXPECT_NE(clipboard.Text().find("Worker"), std::string::npos);
    EXPECT_NE(clipboard.Text().find("TimerIsr"), std::string::npos);
    // The list shows the same lines.
    const auto* model = EventBuffer()->List()->model();
    // The listing's lines end in CRLF, so the text before the first CRLF is row 0 of the list.
    EXPECT_EQ(clipboard.Text().substr(0, clipboard.Text().find("\r\n")),
              model->index(0, 0).data().toString().toStdString());
}

TEST_F(ChronoscopeAppTest, OpeningTheEventBufferTwiceLeavesOne) {
    ASSERT_TRUE(app->Start({"chronoscope"}));
    // Opening from the main window uses load mode 1, which asks for a file, so exactly one answer
    // is queued.
    dialogs.answers.push_back(capturePath);  // load mode 1 asks for the file
    app->MainFrame()->Action(kMainCmdEventBuffer)->trigger();
    Settle();
    QWidget* first = app->Window(kKindEventBuffer);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dialogs.asked.size(), 1u);
    // The second trigger replaces the window without asking again, because the session is already
    // prepared.
    app->MainFrame()->Action(kMainCmdEventBuffer)->trigger();
    Settle();
    EXPECT_EQ(OpenEventBufferWindows(), 1);
    EXPECT_EQ(dialogs.asked.size(), 1u);  // the session is prepared once
    EXPECT_FALSE(app->Ended());           // replacing is not closing for good
    EXPECT_EQ(app->MainFrame()->StatusPane(1)->text().toStdString(), capturePath);
}

TEST_F(ChronoscopeAppTest, ReplacedWindowSavesItsPlacement) {
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-2"}));
    // Setting the geometry before the window is replaced lets the test check that the new window
    // takes on the size the old one saved.
    EventBuffer()->setGeometry(40, 50, 600, 400);
    app->OpenAnalysisWindow(kKindEventBuffer, kLoadModeStartup);
    Settle();
    EXPECT_NE(world.SettingsText().find("[TRACE_RAW_PLACEMENT]"), std::string::npos);
    EXPECT_EQ(EventBuffer()->normalGeometry().size(), QSize(600, 400));
    EXPECT_FALSE(app->Ended());
}

TEST_F(ChronoscopeAppTest, LiveWindowHearsTheEventBufferComeAndGo) {
    // The live window registers before Start so that it is on the bus when the startup
    // announcement goes out.
    const WindowBus bus;
    auto live = bus.RegisterWindow("Tracelens Live");
    ASSERT_TRUE(live);
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-2"}));
    EventBuffer()->close();
    Settle();
    const AppMessages& m = app->Messages();
    const auto got = live->ReadPending();
    ASSERT_EQ(got.size(), 2u);
    // Both messages carry the same two parameters, so the live window can match the shutdown to
    // the window whose startup it saw.
    EXPECT_EQ(got[0], (BusMessage{m.startingUp, 2, 119}));
    EXPECT_EQ(got[1], (BusMessage{m.shuttingDown, 2, 119}));
}

// The live window answers an announcement with a refresh to the window's
// title, so the window must be on the bus before the announcement leaves.
TEST_F(ChronoscopeAppTest, AnnouncementLeavesOnlyAfterTheWindowIsOnTheBus) {
    const WindowBus bus;
    auto live = bus.RegisterWindow("Tracelens Live");
    ASSERT_TRUE(live);
    // Announces its window before the window listens, and notes what the
    // live window has received by then.
    class EarlyAnnouncer final : public WindowOpener {
      public:
        // Posts the startup announcement first and only afterwards joins the bus, which is the
        // wrong order for the live window's reply.
        EarlyAnnouncer(BusWindow& live, std::size_t& seen) : live_(live), seen_(seen) {}
        QWidget* Open(ChronoscopeApp& a) override {
            auto* w = new QWidget;
            a.PostToLiveWindow(a.Messages().startingUp, kKindMemoryMap);
            seen_ = live_.ReadPending().size();
            a.ListenOnBus(w, WindowKindTitle(kKindMemoryMap), [](quint32, quint64, qint64) {});
            return w;
        }

      private:
        BusWindow& live_;
        std::size_t& seen_;
    };
    // Starts non-zero, so a reading of zero shows that Open ran and that nothing had reached the
    // live window when it looked.
    std::size_t seenBeforeListening = 99;
    app->SetOpener(kKindMemoryMap, std::make_unique<EarlyAnnouncer>(*live, seenBeforeListening));
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-5"}));
    EXPECT_EQ(seenBeforeListening, 0u);
    const auto got = live->ReadPending();
    ASSERT_EQ(got.size(), 1u);
    // The single message arrives only after Start, so the post made inside Open was held until the
    // window was listening.
    EXPECT_EQ(got[0], (BusMessage{app->Messages().startingUp, kKindMemoryMap, 119}));
    EXPECT_TRUE(bus.FindWindow(WindowKindTitle(kKindMemoryMap)).has_value());
}

TEST_F(ChronoscopeAppTest, RefreshMessageReopensTheWindow) {
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-2"}));
    QPointer<QWidget> first = app->Window(kKindEventBuffer);
    const WindowBus bus;
    // Both wParam values must reopen the window. QTRY_VERIFY keeps running the event loop until
    // the slot holds a different window, and the QPointer stays valid to compare even after the
    // old window is deleted.
    for (const uint64_t wParam : {uint64_t{0}, uint64_t{1}}) {
        ASSERT_TRUE(bus.PostToTitle("Tracelens Event Buffer",
                                    BusMessage{app->Messages().refresh, wParam, 0}));
        QTRY_VERIFY(app->Window(kKindEventBuffer) != first.data());
        first = app->Window(kKindEventBuffer);
        Settle();
        EXPECT_EQ(OpenEventBufferWindows(), 1);
        EXPECT_EQ(EventBuffer()->Log().Count(), 4 * kRounds);
    }
    EXPECT_FALSE(app->Ended());
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ChronoscopeAppTest, ShutdownMessageShowsItsText) {
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-2"}));
    // Calls the handler directly rather than going through the bus, so the notice is recorded
    // synchronously.
    EventBuffer()->HandleMessage(app->Messages().shutdown, 0, 0);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Rud event buf Win ShutDownMessage");
}

TEST_F(ChronoscopeAppTest, ModeFourOpensTheResourceUsageWindowAndEndsWithIt) {
    const WindowBus bus;
    auto live = bus.RegisterWindow("Tracelens Live");
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-4"}));
    auto* frame = qobject_cast<CMemUsageWindowFrame*>(app->Window(kKindResourceUsage));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(app->MainFrame()->isVisible());
    frame->close();
    Settle();
    EXPECT_TRUE(app->Ended());
    const auto got = live->ReadPending();
    // Closing the only window of mode 4 ends the app, and that close sends the shutdown
    // announcement.
    ASSERT_EQ(got.size(), 2u);  // announced once each way
    EXPECT_EQ(got[0].message, app->Messages().startingUp);
    EXPECT_EQ(got[1].message, app->Messages().shuttingDown);
}

TEST_F(ChronoscopeAppTest, MemoryMapOpensFromTheMenuOnce) {
    ASSERT_TRUE(app->Start({"chronoscope"}));
    // Only one answer is queued although the menu is triggered twice, so a second dialog would
    // find no answer.
    dialogs.answers.push_back(capturePath);
    app->MainFrame()->Action(kMainCmdMemoryMap)->trigger();
    app->MainFrame()->Action(kMainCmdMemoryMap)->trigger();
    Settle();
    auto* frame = qobject_cast<CMemMapWindowFrame*>(app->Window(kKindMemoryMap));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Memory Map Overview   (v5.2.0.035)");
    int maps = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        maps += (qobject_cast<CMemMapWindowFrame*>(w) && w->isVisible()) ? 1 : 0;
    EXPECT_EQ(maps, 1);
    frame->close();
    Settle();
    // The app does not end here, because the main window, which opened the map, is still the app's
    // window.
    EXPECT_NE(world.SettingsText().find("[MEMMAP_PLACEMENT]"), std::string::npos);
    EXPECT_FALSE(app->Ended());
}

TEST_F(ChronoscopeAppTest, ModeOneOpensTheTimelinesAndEndsWithThem) {
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-1"}));
    auto* frame = qobject_cast<CSplitWindowFrame*>(app->Window(kKindTimelines));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(app->MainFrame()->isVisible());
    frame->close();
    Settle();
    EXPECT_TRUE(app->Ended());
    EXPECT_TRUE(notifier.messages.empty());
}

// A load tells every step to the progress dialog, which is there from the
// first step to the last (showing itself once the load has taken half a
// second) and gone after it.
TEST_F(ChronoscopeAppTest, LoadingACaptureReportsItsSteps) {
    std::vector<LoadStep> steps;
    std::vector<QString> labels;
    const LoadProgress shown = app->Session().loadProgress;
    ASSERT_TRUE(shown);
    // Wraps the session's own callback and calls it first, so the dialog has been updated for this
    // step before its label is read. At kDone the dialog is already gone, which is why an empty
    // label is expected.
    app->Session().loadProgress = [&](LoadStep step) {
        shown(step);
        steps.push_back(step);
        QProgressDialog* dialog = app->LoadProgress().Dialog();
        labels.push_back(dialog != nullptr ? dialog->labelText() : QString());
        if (dialog != nullptr) {
            EXPECT_EQ(dialog->minimumDuration(), LoadProgressDialog::kShowAfterMs);
        }
    };
    // The capture path is given directly on the command line rather than named in the settings.
    ASSERT_TRUE(app->Start({"chronoscope", capturePath, "-1"}));
    EXPECT_EQ(steps, (std::vector<LoadStep>{LoadStep::kRead, LoadStep::kDecode, LoadStep::kLines,
                                            LoadStep::kDone}));
    EXPECT_EQ(labels, (std::vector<QString>{"Reading Data_test.kvo ...", "Decoding the events ...",
                                            "Building the timelines ...", QString()}));
    EXPECT_EQ(app->LoadProgress().Dialog(), nullptr);
}

// The session keeps one stack scanner for the timelines' stack display; with
// no live link a scan only logs and nothing runs.
TEST_F(ChronoscopeAppTest, SessionKeepsAStackScannerThatIdlesWithoutALink) {
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-1"}));
    StackScanner* scanner = app->Session().scanner();
    ASSERT_NE(scanner, nullptr);
    // Start is followed by Join, so the state is read only after the scan thread has finished.
    scanner->StartTheScanStacksThread();
    scanner->Join();
    EXPECT_NE(scanner->State(), StackScanner::kStateRunning);
    app->Window(kKindTimelines)->close();
    Settle();
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ChronoscopeAppTest, KindWithoutAWindowSaysSo) {
    // A null opener removes the kind. The menu entry is disabled and a direct open only reports
    // kNotAvailableText.
    app->SetOpener(kKindResourceUsage, nullptr);
    ASSERT_TRUE(app->Start({"chronoscope"}));
    EXPECT_FALSE(app->MainFrame()->Action(kMainCmdResourceUsage)->isEnabled());
    app->OpenAnalysisWindow(kKindResourceUsage, kLoadModeAsk);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], ChronoscopeApp::kNotAvailableText);
    EXPECT_EQ(app->Window(kKindResourceUsage), nullptr);
}

TEST_F(ChronoscopeAppTest, PluggedOpenerIsUsedForItsKind) {
    // A plain window of the memory map's kind, counted.
    class CountingOpener final : public WindowOpener {
      public:
        explicit CountingOpener(int& opened) : opened_(opened) {}
        QWidget* Open(ChronoscopeApp& a) override {
            ++opened_;
            auto* w = new QWidget;
            // Deleting the window on close and reporting its destruction lets the app clear its
            // slot, just as the built-in windows do.
            w->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(w, &QObject::destroyed, &a,
                             [&a] { a.AnalysisWindowClosed(kKindMemoryMap); });
            return w;
        }

      private:
        int& opened_;
    };
    int opened = 0;
    app->SetOpener(kKindMemoryMap, std::make_unique<CountingOpener>(opened));
    // Mode "-5" opens the memory-map kind, so the plugged opener is called once and no other
    // window opens.
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-5"}));
    EXPECT_EQ(opened, 1);
    ASSERT_NE(app->Window(kKindMemoryMap), nullptr);
    EXPECT_EQ(app->Window(kKindEventBuffer), nullptr);
    EXPECT_EQ(app->Session().modeText, capturePath);
}

TEST_F(ChronoscopeAppTest, MissingCaptureInModeTwoEndsAfterTheDialogIsCancelled) {
    // Constructed after the fixture's world, so it re-points the environment at an empty folder.
    // Its destructor, which runs after that of `one`, restores the fixture's values.
    AppWorld other;  // an empty data folder: no capture named
    ChronoscopeApp one(AppServices{&notifier, &dialogs, &clipboard, false});
    // No dialog answer is queued, so the single file request counts as cancelled and Start fails.
    EXPECT_FALSE(one.Start({"chronoscope", "doc", "-2"}));
    EXPECT_TRUE(one.Ended());
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(notifier.messages.size(), 1u);
}

TEST_F(ChronoscopeAppTest, ClosingTheMainWindowClosesTheAnalysisWindows) {
    ASSERT_TRUE(app->Start({"chronoscope"}));
    dialogs.answers.push_back(capturePath);
    app->OpenAnalysisWindow(kKindEventBuffer, kLoadModeAsk);
    QPointer<QWidget> frame = app->Window(kKindEventBuffer);
    ASSERT_TRUE(frame);
    app->MainFrame()->close();
    Settle();
    EXPECT_TRUE(app->Ended());
    // The frame may already be deleted, so the QPointer is checked for null before visibility is
    // read.
    EXPECT_TRUE(frame.isNull() || !frame->isVisible());
}

}  // namespace
}  // namespace kvo
