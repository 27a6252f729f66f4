// Keys of the timelines window: scrolling, start and end, zoom and opening a
// capture, and the tool tips that name them.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <cmath>

#include "timeline_ui_fixture.h"
#include "viewer/timeline/ui/open_timeline_window.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

using test::FakeTimelineSession;

// Opens the window on the demo capture, waits until it is the active window so key clicks are
// delivered, and zooms in to the middle of the time axis so scrolling has room to go both ways.
// The graph surface gets the focus last.
class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.Load(test::DemoCapturePath()));
        // The window is created only after Load succeeds, so when the load assertion fails frame_
        // stays null and TearDown skips the close.
        frame_.reset(OpenTimelineWindow(session_));
        // Short, so that the rows need the vertical bar.
        frame_->resize(1000, 220);
        frame_->show();
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
        QApplication::processEvents();
        // ZoomInToTheMiddle returns false when no horizontal bar is shown, and then no scroll
        // expectation below would mean anything.
        ASSERT_TRUE(test::ZoomInToTheMiddle(*frame_));
        frame_->RightPane()->Surface()->setFocus();
    }
    void TearDown() override {
        if (frame_)
            frame_->close();
    }
    // This is the surface widget that key clicks are sent to, which is not the same object as the
    // pane that frame_->Graph() returns.
    QWidget* Graph() { return frame_->RightPane()->Surface(); }

    FakeTimelineSession session_;
    std::unique_ptr<CSplitWindowFrame> frame_;
};

// The cases run one after another on one window, so each expected value depends on the cases
// before it. For example, with a client width of 800 one line is 100 pixels: Right goes to
// middle+100, Left goes back to middle, and Left again goes to middle-100.
TEST_F(KeysTest, ArrowsHomeAndEndScrollTheTimeAxis) {
    TimelineGraphPane& g = frame_->Graph();
    const double line = g.clientWidth() * 0.125;
    const double middle = g.scrollX();
    // A scroll position is never negative here (Home gives 0 and Left at 0 stays at 0), so -1
    // cannot be confused with a real position.
    constexpr double kEnd = -1;  // the right edge of the content in view
    const struct {
        Qt::Key key;
        double expected;
    } cases[] = {
        {Qt::Key_Right, middle + line},
        {Qt::Key_Left, middle},
        {Qt::Key_Left, middle - line},
        {Qt::Key_End, kEnd},
        {Qt::Key_Right, kEnd},
        {Qt::Key_Home, 0},
        {Qt::Key_Left, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        const double zoom = g.zoomLevel();
        QTest::keyClick(Graph(), c.key);
        // At the end, the only check is that the view reaches the right edge. The content width is
        // a double, so it is floored before the compare.
        if (c.expected == kEnd)
            EXPECT_GE(g.scrollX() + g.clientWidth(), std::floor(g.contentWidth()));
        else
            EXPECT_NEAR(g.scrollX(), c.expected, 1e-6);
        // The scroll keys must leave the zoom alone.
        EXPECT_DOUBLE_EQ(g.zoomLevel(), zoom);
        QScrollBar* bar = frame_->RightPane()->HBar();
        // The Qt scroll bar shows the pane's own bar position, clamped to the Qt bar's maximum.
        EXPECT_EQ(bar->value(), std::min(g.HBar().pos, bar->maximum()));
    }
}

// Home sent to the names pane and End sent to a tool bar still move the graph, which shows that
// the key handling does not depend on the graph having the focus.
TEST_F(KeysTest, KeysWorkWhereverTheFocusIsInTheWindow) {
    TimelineGraphPane& g = frame_->Graph();
    frame_->LeftPane()->Surface()->setFocus();
    QTest::keyClick(frame_->LeftPane()->Surface(), Qt::Key_Home);
    EXPECT_EQ(g.scrollX(), 0);
    frame_->ToolBar(0)->setFocus();
    QTest::keyClick(frame_->ToolBar(0), Qt::Key_End);
    EXPECT_GT(g.scrollX(), 0);
}

// PageDown moves by one client height but stops where the last page fits. With a client height of
// 150 and content of 400 it moves 150; with content of 250 it moves only 100. Up and Down step by
// one line height, and both panes follow the same bar.
TEST_F(KeysTest, PageKeysScrollTheRowsOfBothPanes) {
    TimelineGraphPane& g = frame_->Graph();
    ASSERT_TRUE(g.VBar().Shown()) << "the window is tall enough for every row";
    const int page = g.ClientHeight();
    QTest::keyClick(Graph(), Qt::Key_PageDown);
    const int down = g.Metrics().scrollY;
    EXPECT_EQ(down, std::min(page, g.contentHeight() - page));
    EXPECT_EQ(frame_->RightPane()->VBar()->value(), down);
    QTest::keyClick(Graph(), Qt::Key_PageUp);
    EXPECT_EQ(g.Metrics().scrollY, 0);
    QTest::keyClick(Graph(), Qt::Key_Down);
    EXPECT_EQ(g.Metrics().scrollY, g.Metrics().lineHeight);
    QTest::keyClick(Graph(), Qt::Key_Up);
    EXPECT_EQ(g.Metrics().scrollY, 0);
}

// Plus and Equal both zoom in one step, and two Minus clicks go below the level after the first
// Plus.
TEST_F(KeysTest, PlusAndMinusZoomAsTheButtons) {
    TimelineGraphPane& g = frame_->Graph();
    const double before = g.zoomLevel();
    QTest::keyClick(Graph(), Qt::Key_Plus);
    const double in = g.zoomLevel();
    EXPECT_GT(in, before);
    QTest::keyClick(Graph(), Qt::Key_Equal);
    EXPECT_GT(g.zoomLevel(), in);
    QTest::keyClick(Graph(), Qt::Key_Minus);
    QTest::keyClick(Graph(), Qt::Key_Minus);
    EXPECT_LT(g.zoomLevel(), in);
    // As far out as it goes: the zoom-out key is off with its button.
    frame_->Command(kTlCmdZoomOutMax);
    const double out = g.zoomLevel();
    // At the widest zoom, Minus leaves the zoom exactly where it was.
    QTest::keyClick(Graph(), Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(g.zoomLevel(), out);
}

// The fake LoadDataFile only records its argument, so Ctrl+O shows up as one entry, 0, in loads,
// and no capture is replaced.
TEST_F(KeysTest, CtrlOOpensACapture) {
    QTest::keyClick(Graph(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(session_.loads, (std::vector<int>{0}));
}

// Each tip is the action text followed by its shortcut in the platform's native form, in brackets.
// The Open entry uses the platform's standard Open sequence, not a fixed key. Help has a plain tip
// with no key.
TEST_F(KeysTest, TipsNameTheKeys) {
    const struct {
        TimelineCommand id;
        QKeySequence key;
        const char* text;
    } cases[] = {
        {kTlCmdOpenDataFile, QKeySequence(QKeySequence::Open), "Open another data file"},
        {kTlCmdZoomIn, QKeySequence(Qt::Key_Plus), "Zoom in"},
        {kTlCmdZoomOut, QKeySequence(Qt::Key_Minus), "Zoom out"},
    };
    for (const auto& c : cases) {
        QAction* action = frame_->Action(c.id);
        EXPECT_EQ(action->toolTip(),
                  QStringLiteral("%1 (%2)").arg(c.text, c.key.toString(QKeySequence::NativeText)));
        EXPECT_EQ(action->text(), c.text);
        EXPECT_TRUE(action->shortcuts().contains(c.key));
    }
    EXPECT_EQ(frame_->Action(kTlCmdHelp)->toolTip(), "Help");
}

}  // namespace
}  // namespace kvo
