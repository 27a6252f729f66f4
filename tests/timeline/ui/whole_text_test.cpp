// Every text the timelines window paints is shown whole, in every display
// and at every width: header texts lose whole fields, time axis labels move
// inside the band at its edges or are left out, nothing is cut at the edge
// and no text covers another.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "tests/platform/text_layout_checks.h"
#include "timeline_ui_fixture.h"
#include "viewer/timeline/ui/open_timeline_window.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

using test::FakeTimelineSession;

class WholeTextTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.Load(test::DemoCapturePath()));
        session_.stackSource = &stacks_;
        frame_.reset(OpenTimelineWindow(session_));
        frame_->resize(GetParam(), 500);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        QApplication::processEvents();
    }
    void TearDown() override { frame_->close(); }

    // The pointer over the rows at a third of the width, with the reference
    // line set there on the timelines (the longest header text).
    void Point() {
        CTimelineSurface* surface = frame_->RightPane()->Surface();
        const QPoint at(surface->width() / 3, frame_->Graph().Metrics().RowTop(3));
        QTest::mouseMove(surface, at);
        if (frame_->Graph().displayMode() == kModeEventTimelines)
            QTest::mouseClick(surface, Qt::RightButton, {}, at);
        QTest::mouseMove(surface, at + QPoint(1, 0));
    }
    std::vector<std::string> GraphFaults() {
        RecordingCanvas canvas;
        frame_->RightPane()->PaintOn(canvas);
        const TimelineGraphPane& g = frame_->Graph();
        return test::TextLayoutFaults(
            canvas, Rect{0, 0, static_cast<int32_t>(g.clientWidth()), g.Metrics().clientHeight});
    }

    FakeTimelineSession session_;
    test::FixedStacks stacks_;
    std::unique_ptr<CSplitWindowFrame> frame_;
    const std::vector<std::string> none_;
};

TEST_P(WholeTextTest, TimelinesAtEveryScrollPosition) {
    Point();
    EXPECT_EQ(GraphFaults(), none_) << "whole capture";
    ASSERT_TRUE(test::ZoomInToTheMiddle(*frame_));
    frame_->Graph().ClearReference();
    Point();
    // Ticks fall on every place of the band, its edges too.
    for (int step = 0; step < 24; ++step) {
        EXPECT_EQ(GraphFaults(), none_) << "scrolled " << step;
        frame_->RightPane()->ScrollSideways(frame_->Graph().clientWidth() / 7.3);
    }
}

TEST_P(WholeTextTest, UsageDisplays) {
    frame_->Command(kTlCmdStackUsage);
    ASSERT_EQ(frame_->Graph().displayMode(), kModeStackUsage);
    Point();
    EXPECT_EQ(GraphFaults(), none_) << "stack usage";
    frame_->Command(kTlCmdScaleBytes);
    Point();
    EXPECT_EQ(GraphFaults(), none_) << "stack usage in bytes";
    frame_->Command(kTlCmdEventTimelines);
    session_.kernelVersionShown = 0x400;
    frame_->Command(kTlCmdCpuUsage);
    ASSERT_EQ(frame_->Graph().displayMode(), kModeCpuUsage);
    Point();
    EXPECT_EQ(GraphFaults(), none_) << "CPU usage";
}

INSTANTIATE_TEST_SUITE_P(Widths, WholeTextTest, ::testing::Values(1000, 640, 420));

}  // namespace
}  // namespace kvo
