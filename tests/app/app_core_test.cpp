/*
 * Tests the viewer's startup helpers: reading the mode from the command line, which modes open a
 * single window, titles carrying the version, drawing of the welcome page, lookup of the demo
 * file, and posting registered messages over a window bus kept in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "viewer/app/registered_messages.h"
#include "viewer/app/startup_mode.h"
#include "viewer/app/welcome_view.h"
#include "viewer/app/window_kinds.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/platform/window_bus.h"

namespace kvo {
namespace {

// Only the third argument counts, and only when it starts with '-'. So "-2" in second place, a
// bare "2" and "-x" all give 0.
TEST(StartupModeTest, SecondArgumentGivesTheMode) {
    const struct {
        std::vector<std::string> args;
        int mode;
    } cases[] = {
        {{"chronoscope"}, 0},
        {{"chronoscope", "doc.kvo"}, 0},
        {{"chronoscope", "-2"}, 0},  // the first argument is the document
        {{"chronoscope", "doc", "-2"}, 2},
        {{"chronoscope", "doc", "-5", "extra"}, 5},
        {{"chronoscope", "doc", "-3"}, 3},
        {{"chronoscope", "doc", "2"}, 0},
        {{"chronoscope", "doc", "-x"}, 0},
        {{"chronoscope", "doc", "-0x4"}, 4},  // "%i" reads hexadecimal too
    };
    // On failure the last argument is printed to show which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(ParseStartupMode(c.args), c.mode) << c.args.back();
}

// Modes -1 through 7 are checked, so negative values and every mode outside the four single-window
// ones must give false.
TEST(StartupModeTest, OnlyWindowKindsWithAWindowAreSingleWindowModes) {
    for (int mode = -1; mode <= 7; ++mode) {
        const bool single = mode == 1 || mode == 2 || mode == 4 || mode == 5;
        EXPECT_EQ(IsSingleWindowMode(mode), single) << mode;
    }
}

// Each title has three spaces before the bracketed version; kinds 0 and 6 give empty text.
TEST(WindowKindsTest, TitlesCarryTheVersion) {
    EXPECT_EQ(ProgramVersionText(), "5.2.0.035");
    EXPECT_EQ(WindowKindTitle(kKindEventBuffer), "Tracelens Event Buffer   (v5.2.0.035)");
    EXPECT_EQ(WindowKindTitle(kKindTimelines), "Tracelens Graphical Analysis Tool   (v5.2.0.035)");
    EXPECT_EQ(WindowKindTitle(kKindOptions), "Tracelens RUD Options   (v5.2.0.035)");
    EXPECT_EQ(WindowKindTitle(kKindResourceUsage), "Tracelens Resource Usage   (v5.2.0.035)");
    EXPECT_EQ(WindowKindTitle(kKindMemoryMap), "Memory Map Overview   (v5.2.0.035)");
    EXPECT_EQ(WindowTitle(kMainFrameTitleText),
              "Tracelens Graphical Analysis Toolset   (v5.2.0.035)");
    EXPECT_EQ(WindowTitleText(0), "");
    EXPECT_EQ(WindowTitleText(6), "");
}

TEST(WelcomeViewTest, DrawsTheLinesOnlyWithTheDemoFile) {
    RecordingCanvas without;
    PaintWelcome(without, false);
    EXPECT_TRUE(without.CallsOfKind(DrawKind::kTextInRect).empty());

    RecordingCanvas with;
    PaintWelcome(with, true);
    const auto texts = with.CallsOfKind(DrawKind::kTextInRect);
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(kWelcomeLineCount));
    EXPECT_EQ(texts[0]->text, "        Welcome to the Tracelens Graphical Analysis Tool Demo!");
    EXPECT_EQ(texts[0]->rect, (Rect{50, 40, 700, 60}));
    EXPECT_EQ(texts[1]->rect, (Rect{50, 60, 700, 80}));
    EXPECT_EQ(texts[18]->text, "Click on ? for a summary of features and operations.");
    EXPECT_EQ(texts[18]->rect, (Rect{50, 400, 700, 420}));
}

TEST(WelcomeViewTest, DemoFileIsLookedForInTheFolder) {
    const auto folder = std::filesystem::temp_directory_path() / "kvo-welcome-test";
    std::filesystem::create_directories(folder);
    // Any leftover demo file is removed first, so the false check does not depend on earlier runs.
    std::filesystem::remove(folder / kDemoFileName);
    EXPECT_FALSE(DemoFilePresent(folder.string()));
    std::ofstream(folder / kDemoFileName) << "x";
    EXPECT_TRUE(DemoFilePresent(folder.string()));
    std::filesystem::remove_all(folder);
}

TEST(RegisteredMessagesTest, LiveWindowGetsTheMessageWithLParam119) {
    const auto folder = std::filesystem::temp_directory_path() / "kvo-app-bus-test";
    // The bus folder starts empty, so no window left from an earlier run can receive the first
    // post.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const WindowBus bus((folder / "tracelens-windows").string());
    ASSERT_TRUE(bus.Open());
    const AppMessages m = RegisterAppMessages();
    EXPECT_NE(m.startingUp, 0u);
    EXPECT_NE(m.refresh, m.shutdown);

    // With no live window registered the message is dropped and the call gives false.
    EXPECT_FALSE(PostToLiveWindow(bus, m.startingUp, 2));  // nobody there: dropped
    auto live = bus.RegisterWindow("Tracelens Live - plug-in");
    ASSERT_TRUE(live);
    EXPECT_TRUE(PostToLiveWindow(bus, m.shuttingDown, 2));
    const auto got = live->ReadPending();
    ASSERT_EQ(got.size(), 1u);
    // The message and the value 2 arrive unchanged, with 119 added as the third field.
    EXPECT_EQ(got[0], (BusMessage{m.shuttingDown, 2, 119}));
    // The window is released before its folder is removed.
    live.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kvo
