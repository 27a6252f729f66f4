// The Export command of the event buffer and timelines windows, run in the
// real program on the simulator's capture of each kernel release: the save
// dialog's offer, the output in both formats, a failure and a cancel.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QStatusBar>

#include <filesystem>
#include <memory>
#include <string>

#include "app_fixture.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/eventbuffer/ui/log_frame.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"
#include "viewer/timeline/ui/split_window_frame.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

class ExportCommandApp : public ::testing::TestWithParam<uint32_t> {
  protected:
    void SetUp() override {
        const sim::GenResult made =
            app_test::InstallSimulatedCapture(world_, GetParam(), 1500, path_);
        ASSERT_TRUE(made.ok) << made.error;
        folder_ = fs::path(path_).parent_path();
    }
    void TearDown() override {
        // TearDown also runs by hand at the end of each loop pass in the first test, and gtest
        // calls it again afterwards, so it must cope with app_ already being null.
        if (app_)
            app_->CloseAllWindows();
        // Five rounds of event processing let the events queued by closing the windows run while
        // the application still exists.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        app_.reset();
    }

    QMainWindow* Open(int kind) {
        // Each call builds a new application. The first test calls TearDown before the next Open,
        // so the earlier application's windows are closed before it is replaced.
        app_ = std::make_unique<ChronoscopeApp>(
            AppServices{&notifier_, &dialogs_, &clipboard_, false});
        // The window kind goes on the command line as a dash option, so a kind of 5 gives "-5".
        if (!app_->Start({"chronoscope", path_, StrFormat("-%d", kind)}))
            return nullptr;
        QApplication::processEvents();
        return qobject_cast<QMainWindow*>(app_->Window(kind));
    }
    // Chooses `output` in the save dialog and runs the menu entry.
    std::string Run(QMainWindow& window, QAction& action, const fs::path& output) {
        // The scripted dialog hands out queued answers in order, and the status bar is read
        // straight after trigger(), so the export must finish within the trigger call.
        dialogs_.answers.push_back(output.string());
        action.trigger();
        return window.statusBar()->currentMessage().toStdString();
    }

    app_test::AppWorld world_;
    std::string path_;
    fs::path folder_;
    RecordingNotifier notifier_;
    ScriptedFileDialogs dialogs_;
    RecordingClipboard clipboard_;
    std::unique_ptr<ChronoscopeApp> app_;
};

// The number in "Exported N events to PATH".
long EventsIn(const std::string& status) {
    // Skips the nine characters of "Exported " and reads the digits after them, so "Exported 42
    // events to /tmp/x" gives 42.
    return std::strtol(status.c_str() + std::string("Exported ").size(), nullptr, 10);
}

TEST_P(ExportCommandApp, BothWindowsExportBothFormatsOfTheLoadedCapture) {
    // A value of -1 means no window has exported yet. From the second window on, its count must
    // equal the first one's.
    long listed = -1;
    for (const int kind : {CSplitWindowFrame::kWindowKind, CLogFrame::kWindowKind}) {
        SCOPED_TRACE(kind);
        QMainWindow* window = Open(kind);
        ASSERT_NE(window, nullptr);
        const ExportActions actions = kind == CLogFrame::kWindowKind
                                          ? static_cast<CLogFrame*>(window)->Export()
                                          : static_cast<CSplitWindowFrame*>(window)->Export();
        ASSERT_NE(actions.ctf, nullptr);
        ASSERT_NE(actions.json, nullptr);

        const fs::path ctf = folder_ / StrFormat("out%d-ctf", kind);
        const std::string ctfStatus = Run(*window, *actions.ctf, ctf);
        // rfind with start 0 only matches at position 0, so this is a prefix test.
        EXPECT_EQ(ctfStatus.rfind("Exported ", 0), 0u) << ctfStatus;
        EXPECT_NE(ctfStatus.find(ctf.string()), std::string::npos);
        // The CTF export is a folder holding a metadata file and one stream file.
        EXPECT_TRUE(fs::is_regular_file(ctf / "metadata"));
        EXPECT_TRUE(fs::is_regular_file(ctf / "stream_0"));

        const fs::path json = folder_ / StrFormat("out%d.json", kind);
        const std::string jsonStatus = Run(*window, *actions.json, json);
        QFile file(QString::fromStdString(json.string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        ASSERT_TRUE(document.isObject());
        EXPECT_FALSE(document.object().value("traceEvents").toArray().isEmpty());

        // The same capture gives the same listing whichever window exports it.
        const long events = EventsIn(ctfStatus);
        EXPECT_GT(events, 0);
        EXPECT_EQ(EventsIn(jsonStatus), events);
        if (listed >= 0) {
            EXPECT_EQ(events, listed);
        }
        listed = events;

        // The dialog offered names beside the capture.
        ASSERT_GE(dialogs_.asked.size(), 2u);
        const auto& asked = dialogs_.asked;
        // The last two dialog requests are the CTF offer and then the JSON offer. Both suggest the
        // same fixed names in the capture's folder, whichever window asked.
        EXPECT_EQ(asked[asked.size() - 2].request.initialFile, (folder_ / "c-ctf").string());
        EXPECT_EQ(asked.back().request.initialFile, (folder_ / "c.json").string());
        // Closes this window's application so the next pass opens the other kind in a new one.
        TearDown();
    }
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_P(ExportCommandApp, FailureNamesTheFileAndCancelWritesNothing) {
    auto* window = static_cast<CLogFrame*>(Open(CLogFrame::kWindowKind));
    ASSERT_NE(window, nullptr);

    const fs::path missing = folder_ / "no-such-folder" / "out.json";
    // The JSON export is aimed into a folder that does not exist, so it must fail with one message
    // that starts with the path and ": ".
    Run(*window, *window->Export().json, missing);
    ASSERT_EQ(notifier_.messages.size(), 1u);
    EXPECT_EQ(notifier_.messages[0].rfind(missing.string() + ": ", 0), 0u) << notifier_.messages[0];
    // A failed export must not create the missing folder.
    EXPECT_FALSE(fs::exists(missing.parent_path()));

    // No answer: the dialog is cancelled.
    const auto before = fs::directory_iterator(folder_);
    // No answer is queued, so the next dialog is cancelled. The folder's entry count before and
    // after shows that nothing was written. The dialog count of 2 is the failed JSON request plus
    // this one.
    const std::size_t entries = std::distance(fs::begin(before), fs::end(before));
    window->Export().ctf->trigger();
    EXPECT_EQ(dialogs_.asked.size(), 2u);
    EXPECT_EQ(notifier_.messages.size(), 1u);
    const auto after = fs::directory_iterator(folder_);
    EXPECT_EQ(std::distance(fs::begin(after), fs::end(after)), static_cast<long>(entries));
}

// The name formats the release in hex padded to three digits, so 0x430 gives "K430" and 0x52 gives
// "K052".
INSTANTIATE_TEST_SUITE_P(EverySimulatedRelease,
                         ExportCommandApp,
                         ::testing::ValuesIn(app_test::kSimulatedReleases),
                         [](const auto& info) { return StrFormat("K%03x", info.param); });

}  // namespace
}  // namespace kvo
