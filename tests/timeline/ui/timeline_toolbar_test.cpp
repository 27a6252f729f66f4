// The timelines window's tool bar buttons: a picture of their own and a tool
// tip on every button.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolBar>

#include "timeline_ui_fixture.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_icons.h"

namespace kvo {
namespace {

using test::FakeTimelineSession;

// Every picture is drawn at 20x20 and converted to ARGB32, so pixel counts and image comparisons
// always work on the same format.
QImage Picture(const QIcon& icon) {
    return icon.pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Goes by the command id alone, through MakeTimelineIcon, without any window.
QImage Picture(int command) {
    return Picture(MakeTimelineIcon(command));
}

// Pixels of the grey tile drawn for a command without a picture.
int TilePixels(const QImage& image) {
    // Counts only exact, fully opaque matches of the tile grey, because qRgb sets alpha to 255.
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == qRgb(160, 160, 160) ? 1 : 0;
    }
    return n;
}

// Counts any pixel that is not fully transparent, so more than 20 means the picture is not empty.
int InkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return n;
}

// Builds the frame without showing it; the toolbar checks only read actions and icons.
class ToolbarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.Load(test::DemoCapturePath()));
        frame_ = std::make_unique<CSplitWindowFrame>(session_);
    }

    FakeTimelineSession session_;
    std::unique_ptr<CSplitWindowFrame> frame_;
};

TEST(TimelineIcons, TheFallbackTileIsRecognised) {
    // A command id with no picture gets the grey tile the checks look for.
    EXPECT_GT(TilePixels(Picture(1)), 50);
}

// Goes through the five tool bars and skips separators. Every button must have no tile grey, more
// than 20 inked pixels and a tip that is not blank. The expected 33 is the sum of the buttons on
// each bar.
TEST_F(ToolbarTest, EveryButtonHasItsOwnPictureAndATip) {
    int buttons = 0;
    for (int bar = 0; bar < 5; ++bar) {
        for (QAction* action : frame_->ToolBar(bar)->actions()) {
            if (action->isSeparator())
                continue;
            ++buttons;
            // The command id is read from the action's data only to name the failing button in the
            // messages.
            const int id = action->data().toInt();
            const QImage image = Picture(action->icon());
            EXPECT_EQ(TilePixels(image), 0) << "command " << id;
            EXPECT_GT(InkPixels(image), 20) << "command " << id;
            EXPECT_FALSE(action->toolTip().trimmed().isEmpty()) << "command " << id;
        }
    }
    // The Export button included.
    EXPECT_EQ(buttons, 14 + 1 + 6 + 2 + 6 + 4);
}

// Each unordered pair of the six profile ids is compared once (a < b), giving 15 pairs. QImage
// inequality compares pixels, so two buttons that draw the same picture fail.
TEST_F(ToolbarTest, ProfileButtonsAreTellableApart) {
    const int ids[] = {kTlCmdProfileAllFrames, kTlCmdProfilePreviousFrame, kTlCmdProfileNextFrame,
                       kTlCmdProfilePercent,   kTlCmdProfileSeconds,       kTlCmdProfileWideTable};
    for (int a : ids) {
        for (int b : ids) {
            if (a < b) {
                EXPECT_NE(Picture(a), Picture(b)) << a << " and " << b;
            }
        }
    }
    const struct {
        TimelineCommand id;
        const char* tip;
    } tips[] = {
        {kTlCmdProfileAllFrames, "All profile frames"},
        {kTlCmdProfilePreviousFrame, "Previous profile frame"},
        {kTlCmdProfileNextFrame, "Next profile frame"},
        {kTlCmdProfilePercent, "Show percent of the frame"},
        {kTlCmdProfileSeconds, "Show seconds"},
        {kTlCmdProfileWideTable, "Wide table, one column per frame"},
    };
    for (const auto& t : tips)
        EXPECT_EQ(frame_->Action(t.id)->toolTip().toStdString(), t.tip);
}

}  // namespace
}  // namespace kvo
