// The wheel over the timelines window: vertical turns zoom, sideways turns,
// touchpad swipes and Shift with the wheel scroll sideways.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "timeline_ui_fixture.h"
#include "viewer/timeline/ui/open_timeline_window.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

using test::FakeTimelineSession;

// Each test starts from the demo capture in a 1000 by 600 window, zoomed in and scrolled to the
// middle so a turn can move the view both earlier and later. SetUp fails when the horizontal bar
// does not show.
class WheelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.Load(test::DemoCapturePath()));
        frame_.reset(OpenTimelineWindow(session_));
        frame_->resize(1000, 600);
        // Waiting for the window to be exposed and then draining the event queue lets the resize
        // and the first layout take effect before the zoom reads the pane's sizes.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        QApplication::processEvents();
        ASSERT_TRUE(test::ZoomInToTheMiddle(*frame_));
    }
    // frame_ stays null when SetUp stops at the load assertion, hence the check.
    void TearDown() override {
        if (frame_)
            frame_->close();
    }
    // Sends one wheel event synchronously to the centre of `over`, so its effect is visible on
    // return. The angle is in eighths of a degree, so 120 is one notch; `pixels` carries a
    // touchpad's pixel delta and is left zero for a wheel.
    void Turn(QWidget* over, QPoint angle, QPoint pixels, Qt::KeyboardModifiers modifiers) {
        const QPoint at = over->rect().center();
        QWheelEvent event(at, over->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &event);
    }

    FakeTimelineSession session_;
    std::unique_ptr<CSplitWindowFrame> frame_;
};

TEST_F(WheelTest, SidewaysTurnsScrollAndKeepTheZoom) {
    const struct {
        const char* what;
        QPoint angle;
        QPoint pixels;
        Qt::KeyboardModifiers modifiers;
        double notches;  // > 0: later in time, in line steps; 0: by `pixels`
    } cases[] = {
        {"tilt left", {120, 0}, {}, Qt::NoModifier, -1},
        {"tilt right", {-120, 0}, {}, Qt::NoModifier, 1},
        {"two notches right", {-240, 0}, {}, Qt::NoModifier, 2},
        {"shift and wheel down", {0, -120}, {}, Qt::ShiftModifier, 1},
        {"shift and wheel up", {0, 120}, {}, Qt::ShiftModifier, -1},
        {"touchpad swipe", {-30, 4}, {-25, 3}, Qt::NoModifier, 0},
    };
    // The cases run in turn on one window, each starting where the last left the scroll. From the
    // middle there is room for their sum, two notches and 25 pixels later.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineGraphPane& g = frame_->Graph();
        const double zoom = g.zoomLevel();
        const double width = g.contentWidth();
        const double before = g.scrollX();
        Turn(frame_->RightPane()->Surface(), c.angle, c.pixels, c.modifiers);
        EXPECT_DOUBLE_EQ(g.zoomLevel(), zoom);
        EXPECT_DOUBLE_EQ(g.contentWidth(), width);
        const double moved = g.scrollX() - before;
        // One notch moves an eighth of the client width, so with 800 pixels a two-notch turn moves
        // 200. A swipe moves against its pixel x, so -25 moves 25 pixels later.
        if (c.notches != 0)
            EXPECT_NEAR(moved, c.notches * g.clientWidth() * 0.125, 1e-6);
        else
            EXPECT_NEAR(moved, -c.pixels.x(), 1e-6);
        // The bar follows.
        EXPECT_EQ(frame_->RightPane()->HBar()->value(), g.HBar().pos);
    }
}

// Without Shift a vertical turn changes the zoom: up raises zoomLevel, and down lowers it again.
TEST_F(WheelTest, VerticalTurnsStillZoom) {
    TimelineGraphPane& g = frame_->Graph();
    const double zoom = g.zoomLevel();
    Turn(frame_->RightPane()->Surface(), {0, 120}, {}, Qt::NoModifier);
    EXPECT_GT(g.zoomLevel(), zoom);
    const double in = g.zoomLevel();
    Turn(frame_->RightPane()->Surface(), {0, -120}, {}, Qt::NoModifier);
    EXPECT_LT(g.zoomLevel(), in);
}

TEST_F(WheelTest, SidewaysOverTheNamesLeavesTheTimeAxis) {
    TimelineGraphPane& g = frame_->Graph();
    const double before = g.scrollX();
    const double zoom = g.zoomLevel();
    Turn(frame_->LeftPane()->Surface(), {-120, 0}, {}, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(g.scrollX(), before);
    EXPECT_DOUBLE_EQ(g.zoomLevel(), zoom);
}

// The wide table has its own horizontal scroll. One notch right moves it one kWideLineStep, and
// Shift with two notches down moves two more, to three.
TEST_F(WheelTest, SidewaysMovesTheWideProfileTable) {
    session_.handleTableEmpty = false;
    frame_->Command(kTlCmdCpuUsage);
    if (frame_->Graph().displayMode() != kModeProfile)
        GTEST_SKIP() << "the demo capture's kernel has no profile display";
    frame_->Command(kTlCmdProfileWideTable);
    ProfileModeView& profile = frame_->Profile();
    ASSERT_EQ(profile.ScrollX(), 0);
    Turn(frame_->RightPane()->Surface(), {-120, 0}, {}, Qt::NoModifier);
    EXPECT_EQ(profile.ScrollX(), ProfileModeView::kWideLineStep);
    Turn(frame_->RightPane()->Surface(), {0, -240}, {}, Qt::ShiftModifier);
    EXPECT_EQ(profile.ScrollX(), 3 * ProfileModeView::kWideLineStep);
    EXPECT_EQ(frame_->RightPane()->HBar()->value(), profile.ScrollX());
}

}  // namespace
}  // namespace kvo
