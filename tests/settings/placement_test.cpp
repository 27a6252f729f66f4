/*
 * Tests window placement persistence. A ten-number WindowPlacement is turned into comma-separated
 * text by FormatPlacement and back by ParsePlacement. SavePlacement writes it under a
 * windowPlacement key in a per-window section of the settings file, and RestorePlacement reads it
 * back and applies it to a PlacementWindow. FakeWindow records the last placement and how many
 * times one was applied. The cases check that a restore applies exactly once in the normal state,
 * that it falls back to a default rectangle, that it tolerates partial text, that a window may
 * save from inside its own apply, and that sections stay apart under concurrent use.
 */
#include "viewer/settings/placement.h"
#include "viewer/settings/settings_file.h"

#include "settings/temp_home.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kvo {
namespace {

using kvo::settings_test::ReadTextFile;
using kvo::settings_test::TempHome;
using kvo::settings_test::WriteTextFile;

class FakeWindow : public PlacementWindow {
  public:
    WindowPlacement GetPlacement() const override { return placement; }
    void ApplyPlacement(const WindowPlacement& p) override {
        placement = p;
        ++applied;
    }
    // Starts minimised with normal rectangle {1, 2, 3, 4}, so a restore that takes nothing from
    // the file is recognisable by these values.
    WindowPlacement placement{0, kShowMinimized, -1, -1, -1, -1, {1, 2, 3, 4}};
    int applied = 0;
};

// Gives each test its own temporary home, its settings path, and the default rectangle used when
// nothing is saved.
class PlacementTest : public ::testing::Test {
  protected:
    TempHome home_;
    std::string path_ = home_.File("Tracelens.ini");
    const PlacementRect defaultRect_{10, 10, 700, 525};
};

TEST(PlacementText, FormatsTenNumbersAndParsesAsFarAsPossible) {
    const WindowPlacement p{2, kShowMaximized, -32000, -32000, -1, -1, {10, 20, 710, 545}};
    const std::string text = FormatPlacement(p);
    EXPECT_EQ(text, "2,3,-32000,-32000,-1,-1,10,20,710,545");
    WindowPlacement back;
    // The return value is the number of fields read, all ten here.
    EXPECT_EQ(ParsePlacement(text, back), 10);
    EXPECT_EQ(back, p);

    WindowPlacement partial{9, 9, 9, 9, 9, 9, {9, 9, 9, 9}};
    // Parsing stops at the first field that is not a number. Fields already read are stored and
    // the rest keep their earlier values, so "0,1,abc,4" sets only two.
    EXPECT_EQ(ParsePlacement("0,1,abc,4", partial), 2);
    EXPECT_EQ(partial, (WindowPlacement{0, 1, 9, 9, 9, 9, {9, 9, 9, 9}}));
    EXPECT_EQ(ParsePlacement("", partial), 0);
    EXPECT_EQ(ParsePlacement("1;2", partial), 1);  // separator must be ","
}

TEST_F(PlacementTest, SavedPlacementIsRestoredInTheNormalState) {
    FakeWindow saved;
    saved.placement = {0, kShowMaximized, -1, -1, -8, -8, {50, 60, 850, 660}};
    ASSERT_TRUE(SavePlacement(saved, path_, kTimelinePlacementSection));
    EXPECT_EQ(ReadTextFile(path_),
              "[TIMELINE_PLACEMENT]\nwindowPlacement = 0,3,-1,-1,-8,-8,50,60,850,660\n");

    FakeWindow restored;
    // The saved rectangle and positions are copied, but the show command is forced to normal, so a
    // window saved maximised comes back normal.
    RestorePlacement(restored, path_, kTimelinePlacementSection, defaultRect_);
    EXPECT_EQ(restored.applied, 1);
    EXPECT_EQ(restored.placement.normal, saved.placement.normal);
    EXPECT_EQ(restored.placement.maxX, -8);
    EXPECT_EQ(restored.placement.showCmd, kShowNormal);

    // Other windows' sections are separate.
    FakeWindow other;
    // The memmap section was never written, so this window gets the default rectangle.
    RestorePlacement(other, path_, kMemmapPlacementSection, defaultRect_);
    EXPECT_EQ(other.placement.normal, defaultRect_);
}

struct RestoreCase {
    const char* name;
    const char* file;  // nullptr: no settings file
    PlacementRect expected;
};

class RestoreCases : public PlacementTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreCases, PlacesTheWindow) {
    const RestoreCase& c = GetParam();
    if (c.file)
        WriteTextFile(path_, c.file);
    FakeWindow window;
    RestorePlacement(window, path_, kTraceRawPlacementSection, defaultRect_);
    EXPECT_EQ(window.applied, 1);
    EXPECT_EQ(window.placement.normal, c.expected);
    EXPECT_EQ(window.placement.showCmd, kShowNormal);
}

// Cases with no file, no section, or the key twice get the default rectangle, so a duplicated key
// is ignored entirely. In "Malformed" the first eight fields parse: left and top become 40 and 41,
// while right and bottom stay 3 and 4 from FakeWindow. An empty value reads no field, so the
// window keeps its own {1, 2, 3, 4} rather than receiving the default.
INSTANTIATE_TEST_SUITE_P(
    Files,
    RestoreCases,
    ::testing::Values(
        RestoreCase{"NoFile", nullptr, {10, 10, 700, 525}},
        RestoreCase{"NoSection", "[CONFIGS]\n", {10, 10, 700, 525}},
        RestoreCase{"TwoSettings",
                    "[TRACE_RAW_PLACEMENT]\nwindowPlacement = 0,1,0,0,0,0,5,5,50,50\n"
                    "windowPlacement = 0,1,0,0,0,0,6,6,60,60\n",
                    {10, 10, 700, 525}},
        // Malformed: one setting all the same; the fields read are used, the
        // rest keep the window's own values.
        RestoreCase{"Malformed",
                    "[TRACE_RAW_PLACEMENT]\nwindowPlacement = 0,1,0,0,0,0,40,41,x\n",
                    {40, 41, 3, 4}},
        RestoreCase{"Empty", "[TRACE_RAW_PLACEMENT]\nwindowPlacement =\n", {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlacementTest, SetPlacementLeavesTheFileAlone) {
    WriteTextFile(path_, "[X]\n");
    FakeWindow window;
    // SetPlacement applies the rectangle in the normal state without reading or writing any
    // settings file.
    SetPlacement(window, {1, 1, 101, 101});
    EXPECT_EQ(window.placement.normal, (PlacementRect{1, 1, 101, 101}));
    EXPECT_EQ(window.placement.showCmd, kShowNormal);
    EXPECT_EQ(ReadTextFile(path_), "[X]\n");
}

// A window that saves itself whenever it is moved (as a move handler may).
class SelfSavingWindow : public FakeWindow {
  public:
    SelfSavingWindow(std::string path) : path_(std::move(path)) {}
    void ApplyPlacement(const WindowPlacement& p) override {
        FakeWindow::ApplyPlacement(p);
        // SavePlacement runs here while RestorePlacement is still in progress on the same file, so
        // the restore must not block a save made from within it.
        saved = SavePlacement(*this, path_, kTimelinePlacementSection);
    }
    bool saved = false;

  private:
    std::string path_;
};

TEST_F(PlacementTest, WindowMaySaveWhileBeingPlaced) {
    SelfSavingWindow window(path_);
    RestorePlacement(window, path_, kTimelinePlacementSection, defaultRect_);
    EXPECT_TRUE(window.saved);
    // The second restore passes a different default. Getting defaultRect_ back proves the first
    // restore saved the default rectangle to the file.
    RestorePlacement(window, path_, kTimelinePlacementSection, {0, 0, 1, 1});
    EXPECT_EQ(window.placement.normal, defaultRect_);  // read back what the first one saved
}

TEST_F(PlacementTest, ConcurrentSavesAndRestoresKeepTheirOwnTexts) {
    const std::vector<const char*> sections = {
        kTraceRawPlacementSection,  kTimelinePlacementSection, kTraceErrorPlacementSection,
        kTraceDataPlacementSection, kMemUsagePlacementSection, kMemmapPlacementSection};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sections.size(); ++i) {
        // Each thread uses its own section and rectangle, based on i * 100, so a restore that
        // returns another thread's rectangle shows saves overwriting one another.
        threads.emplace_back([&, i] {
            const int32_t v = static_cast<int32_t>(i) * 100;
            for (int round = 0; round < 10; ++round) {
                FakeWindow window;
                window.placement.normal = {v, v, v + 50, v + 50};
                SavePlacement(window, path_, sections[i]);
                FakeWindow restored;
                RestorePlacement(restored, path_, sections[i], defaultRect_);
                EXPECT_EQ(restored.placement.normal, window.placement.normal) << sections[i];
            }
        });
    }
    for (auto& t : threads)
        t.join();
}

}  // namespace
}  // namespace kvo
