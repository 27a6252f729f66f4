// The Resource Usage window: announcements, placement, drawing, scrolling,
// refresh, messages and the one-window rule.

#include "viewer/timeline/ui/mem_usage_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <tuple>

#include "mem_usage_session_double.h"
#include "settings/temp_home.h"
#include "viewer/platform/byte_order.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/ui/qt_placement_window.h"

namespace kvo {
namespace {

using Post = test::RecordingMemUsageSession::Post;

// A 480-byte resource block in which only record 3 is filled. Each record is 24 bytes, and its
// three values sit at bytes 12, 16 and 20.
std::vector<uint8_t> Block() {
    std::vector<uint8_t> block(480, 0);
    // Heap: 1000 bytes, 500 in use, peak 800.
    StoreLe32(block.data() + 3 * 24 + 12, 1000);
    StoreLe32(block.data() + 3 * 24 + 16, 500);
    StoreLe32(block.data() + 3 * 24 + 20, 800);
    return block;
}

class MemUsageWindowTest : public ::testing::Test {
  protected:
    // TRACELENS_HOME points at a fresh temporary folder for each test, and the session's settings
    // path names an ini file inside that folder. Settings written by one test therefore land in
    // its own folder.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        env = std::make_unique<settings_test::ScopedEnv>("TRACELENS_HOME",
                                                         home.path().toUtf8().constData());
        settingsPath = home.filePath("Tracelens.ini").toStdString();
        session.block = Block();
    }
    void TearDown() override {
        // Deletes whatever window is still open, which deletes nothing when none is, then lets
        // queued events run before the fixture is destroyed.
        delete CurrentMemUsageWindow();
        QApplication::processEvents();
    }
    std::string SettingsText() {
        std::ifstream in(settingsPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    QTemporaryDir home;
    std::unique_ptr<settings_test::ScopedEnv> env;
    test::RecordingMemUsageSession session;
    // These references alias the session's fields so the tests can read and set them directly.
    // They are declared after session, so they bind to an object that is already constructed.
    std::string& settingsPath = session.settingsPath;
    uint32_t& version = session.version;
    int& tableUpdates = session.tableUpdates;
    int& configSaves = session.configSaves;
    int& closed = session.closed;
    std::vector<Post>& posts = session.posts;
    std::vector<bool>& recreations = session.recreations;
    std::vector<std::string>& messages = session.messages;
};

TEST_F(MemUsageWindowTest, OpensPlacedAnnouncedAndDrawn) {
    CMemUsageWindowFrame* frame = OpenMemUsageWindow(session);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Tracelens Resource Usage");
    // Opening posts exactly one start-up announcement to the live window.
    EXPECT_EQ(posts, (std::vector<Post>{{"UWM_STARTINGUP", 6, 119}}));
    const WindowPlacement placement = QtPlacementWindow(frame).GetPlacement();
    // With no saved placement, the window opens at this default rectangle.
    EXPECT_EQ(placement.normal, (PlacementRect{10, 10, 700, 525}));
    // The session's default kernel version, 0x520, gives 18 rows; RefreshAndMessages shows that
    // 0x410 gives 16.
    EXPECT_EQ(frame->View().rows().size(), 18u);

    // The heap bar (row 2) is drawn in the bar colour, its peak line in red.
    CMemUsageRightPane* right = frame->RightPane();
    right->resize(700, 500);
    QApplication::processEvents();
    const QImage image = right->viewport()->grab().toImage();
    const int y = frame->View().RowTop(2) + 9;
    EXPECT_EQ(image.pixelColor(130, y), QColor(0, 0, 230));
    // The bars use the area to the right of a 125-pixel column, with 100 percent at 100/115 of
    // that area. The peak of 800 out of 1000 sits at 80 percent and must be red. 60 percent lies
    // past the 500 in use (50 percent) and short of the peak, so it stays white.
    const int w100 = (right->viewport()->width() - 125) * 100 / 115;
    EXPECT_EQ(image.pixelColor(125 + w100 * 80 / 100, y), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(125 + w100 * 60 / 100, y), QColor(255, 255, 255));
}

TEST_F(MemUsageWindowTest, CloseSavesAndTellsTheLiveWindow) {
    CMemUsageWindowFrame* frame = OpenMemUsageWindow(session);
    QtPlacementWindow(frame).ApplyPlacement(
        WindowPlacement{0, kShowNormal, -1, -1, -1, -1, PlacementRect{40, 50, 640, 450}});
    // Clears the start-up post so that only what closing sends is compared.
    posts.clear();
    frame->close();
    QApplication::processEvents();
    EXPECT_EQ(configSaves, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(posts, (std::vector<Post>{{"UWM_SHUTTINGDOWN", 4, 119}}));
    // Closing writes the placement into the settings file, and the next window opened reads it
    // back.
    EXPECT_NE(SettingsText().find("[MEM_USAGE_PLACEMENT]"), std::string::npos);
    EXPECT_EQ(CurrentMemUsageWindow(), nullptr);

    // The next window comes back where the last one was.
    CMemUsageWindowFrame* again = OpenMemUsageWindow(session);
    EXPECT_EQ(QtPlacementWindow(again).GetPlacement().normal, (PlacementRect{40, 50, 640, 450}));
}

TEST_F(MemUsageWindowTest, AtMostOneWindow) {
    CMemUsageWindowFrame* first = OpenMemUsageWindow(session);
    QPointer<CMemUsageWindowFrame> watch(first);
    // Opening a second window deletes the first, which the QPointer shows by turning null.
    CMemUsageWindowFrame* second = OpenMemUsageWindow(session);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(CurrentMemUsageWindow(), second);
    // Replacing saves the old one but does not count as closing it.
    EXPECT_EQ(configSaves, 1);
    EXPECT_EQ(closed, 0);
}

TEST_F(MemUsageWindowTest, RefreshAndMessages) {
    CMemUsageWindowFrame* frame = OpenMemUsageWindow(session);
    version = 0x410;
    // Refresh reads the kernel version again through the session and updates the tables once.
    frame->Refresh();
    EXPECT_EQ(tableUpdates, 1);
    EXPECT_EQ(frame->View().kernelVersion(), 0x410u);
    EXPECT_EQ(frame->View().rows().size(), 16u);

    // A refresh message with 1 and then with 0 asks for recreation with the data changed, then
    // unchanged.
    frame->OnRefreshMessage(1);
    frame->OnRefreshMessage(0);
    EXPECT_EQ(recreations, (std::vector<bool>{true, false}));
    frame->OnShutdownMessage();
    EXPECT_EQ(messages, std::vector<std::string>{"Mem Win ShutDownMessage"});
}

TEST_F(MemUsageWindowTest, ScrollBarMovesBothPanes) {
    CMemUsageWindowFrame* frame = OpenMemUsageWindow(session);
    CMemUsageRightPane* right = frame->RightPane();
    frame->resize(600, 200);
    QApplication::processEvents();
    QScrollBar* bar = right->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->singleStep(), 18);
    bar->setValue(40);
    QApplication::processEvents();
    EXPECT_EQ(frame->View().metrics().scrollY, 40);
    // At the bar's maximum, the view is scrolled by the content height less the visible height.
    bar->setValue(bar->maximum());
    EXPECT_EQ(frame->View().metrics().scrollY,
              frame->View().ContentHeight() - frame->View().metrics().clientHeight);
}

}  // namespace
}  // namespace kvo
