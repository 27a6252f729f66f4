// The capture named on chronoscope's command line: it is the one the
// windows show for this run (the settings keep naming theirs), in a single
// window's mode and in the main window's; one that cannot be opened is
// reported by name and nothing starts.

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <memory>

#include "app_fixture.h"
#include "viewer/app/chronoscope_command_line.h"
#include "viewer/app/startup_mode.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/command_line_start.h"
#include "viewer/app/ui/main_frame.h"
#include "viewer/eventbuffer/ui/log_frame.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/settings/data_folder.h"

namespace kvo {
namespace {

// The settings capture has 3 rounds and the given capture 7, so a log count of 12 or 28 shows
// which of the two was loaded.
class CommandLineStartTest : public ::testing::Test {
  protected:
    CommandLineStartTest() {
        // The settings name a capture of 3 rounds; the command line names
        // another of 7 in a folder of its own.
        settingsCapture = world.InstallCapture(app_test::SmallCapture(3));
        const std::string other = JoinPath(world.home(), "elsewhere");
        // The folder must exist before the capture is written into it. It is also reused as the
        // folder case of the failing-start test.
        std::filesystem::create_directory(other);
        givenCapture = JoinPath(other, "Given.kvo");
        app_test::SmallCapture(7).WriteTo(givenCapture);
        app = std::make_unique<ChronoscopeApp>(AppServices{&notifier, &dialogs, &clipboard, false});
    }
    ~CommandLineStartTest() override {
        app.reset();
        QApplication::processEvents();
    }

    // Goes through parsing and StartFromCommandLine rather than ChronoscopeApp::Start, so a path
    // given on the command line takes effect.
    bool Start(const std::vector<std::string>& argv) {
        return StartFromCommandLine(*app, ParseChronoscopeCommandLine(argv));
    }

    app_test::AppWorld world;
    std::string settingsCapture;
    std::string givenCapture;
    RecordingNotifier notifier;
    ScriptedFileDialogs dialogs;
    RecordingClipboard clipboard;
    std::unique_ptr<ChronoscopeApp> app;
};

TEST_F(CommandLineStartTest, TheGivenCaptureIsShownInTheModesWindow) {
    // The settings text is taken before Start so the test can show that a given capture is not
    // written back into the settings.
    const std::string settingsBefore = world.SettingsText();
    ASSERT_TRUE(Start({"chronoscope", givenCapture, "-2"}));
    auto* frame = qobject_cast<CLogFrame*>(app->Window(kKindEventBuffer));
    ASSERT_NE(frame, nullptr);
    // 7 rounds of four records give 28 lines, so this is the given capture and not the settings
    // capture of 3 rounds.
    EXPECT_EQ(frame->Log().Count(), 4 * 7);
    EXPECT_EQ(app->Session().files()->path(), givenCapture);
    EXPECT_EQ(app->Session().modeText, givenCapture);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(world.SettingsText(), settingsBefore);
    frame->close();
}

TEST_F(CommandLineStartTest, WithoutAModeTheMainWindowHasTheGivenCapture) {
    ASSERT_TRUE(Start({"chronoscope", givenCapture}));
    EXPECT_TRUE(app->MainFrame()->isVisible());
    EXPECT_EQ(app->Session().modeText, kModeTextNoActiveFile);
    // Without a mode the session is still prepared from the given path, and the main window's
    // status pane names it.
    ASSERT_TRUE(app->Session().Prepared());
    EXPECT_EQ(app->Session().trace()->currentDataFile(), givenCapture);
    EXPECT_EQ(app->MainFrame()->StatusPane(1)->text().toStdString(), givenCapture);
    // The menu's first window shows it without asking for a file.
    app->OpenAnalysisWindow(kKindEventBuffer, kLoadModeAsk);
    auto* frame = qobject_cast<CLogFrame*>(app->Window(kKindEventBuffer));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Log().Count(), 4 * 7);
    EXPECT_TRUE(dialogs.asked.empty());
    frame->close();
}

TEST_F(CommandLineStartTest, WithoutACaptureTheSettingsNameIt) {
    ASSERT_TRUE(Start({"chronoscope", "-2"}));
    auto* frame = qobject_cast<CLogFrame*>(app->Window(kKindEventBuffer));
    ASSERT_NE(frame, nullptr);
    // With no path given, the 3-round capture that the settings name is loaded: 4 * 3 = 12 lines.
    EXPECT_EQ(frame->Log().Count(), 4 * 3);
    EXPECT_EQ(app->Session().files()->path(), settingsCapture);
    frame->close();
}

TEST_F(CommandLineStartTest, ACaptureThatCannotBeOpenedIsNamedAndNothingStarts) {
    const std::string missing = JoinPath(world.home(), "Missing.kvo");
    const std::string folder = JoinPath(world.home(), "elsewhere");
    // One path that does not exist and one that is a folder. Each must produce exactly one message
    // naming both the path and its reason.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{missing, "(no such file)"}, {folder, "(it is a folder)"}};
    for (const auto& c : cases) {
        // The messages are cleared and a new app is built for each case, so the count of one
        // message belongs to that case alone.
        notifier.messages.clear();
        ChronoscopeApp one(AppServices{&notifier, &dialogs, &clipboard, false});
        EXPECT_FALSE(
            StartFromCommandLine(one, ParseChronoscopeCommandLine({"chronoscope", c.path, "-2"})));
        ASSERT_EQ(notifier.messages.size(), 1u);
        EXPECT_NE(notifier.messages[0].find(c.path), std::string::npos) << notifier.messages[0];
        EXPECT_NE(notifier.messages[0].find(c.reason), std::string::npos) << notifier.messages[0];
        EXPECT_FALSE(one.Session().Prepared());
        EXPECT_FALSE(one.MainFrame()->isVisible());
        for (int kind = kFirstWindowKind; kind <= kLastWindowKind; ++kind)
            EXPECT_EQ(one.Window(kind), nullptr);
    }
}

}  // namespace
}  // namespace kvo
