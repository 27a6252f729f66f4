/*
 * Drives the timeline split window through a fake session loaded with the demo capture. It checks
 * what the toolbars, actions and panes show after commands, mouse input and window messages. Most
 * tests share FrameTest, which opens the window at 1000 by 600 and waits until it is on screen, so
 * pane sizes and hit tests are real; the others build their own frame and session. Results are
 * read back both from the window (its actions, graph pane and data) and from the counters and
 * configs the fake session records. The screenshots test writes pictures only when the run is
 * given a folder.
 */
#include "viewer/timeline/ui/split_window_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

#include <cstdio>

#include "timeline_ui_fixture.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/platform/ui/qt_canvas.h"
#include "viewer/timeline/ui/open_timeline_window.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

using test::FakeTimelineSession;

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.Load(test::DemoCapturePath()));
        // The sample error buffer gives the error window something to show, so its command starts
        // enabled.
        session_.errors = test::SampleErrorBuffer();
        frame_.reset(OpenTimelineWindow(session_));
        frame_->resize(1000, 600);
        // Waits until the window is shown, so widths, hit tests and grabs all see its real layout.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        QApplication::processEvents();
    }
    void TearDown() override {
        // frame_ is null when SetUp stopped before the window was opened.
        if (frame_)
            frame_->close();
    }
    QAction* A(TimelineCommand c) { return frame_->Action(c); }
    // Grabs only the graph surface of the right pane, not the whole frame.
    QImage Grab() { return frame_->RightPane()->Surface()->grab().toImage(); }

    FakeTimelineSession session_;
    std::unique_ptr<CSplitWindowFrame> frame_;
};

TEST_F(FrameTest, CreationToolbarsAndStatus) {
    EXPECT_EQ(frame_->windowTitle(), "Tracelens Graphical Analysis Tool");
    // Opening the window tells the session once, with 1.
    EXPECT_EQ(session_.created, (std::vector<int>{1}));
    EXPECT_TRUE(frame_->ToolBar(0)->isVisible());
    EXPECT_TRUE(frame_->ToolBar(1)->isVisible());
    // Toolbars 2 to 4 start hidden; ModeSwitchKeepsTheTimelineState shows toolbar 4 appearing in
    // the stack usage mode.
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(frame_->ToolBar(i)->isVisible()) << i;
    // The tooltip is compared character for character, spacing included.
    EXPECT_EQ(A(kTlCmdSortTime)->toolTip(), "Sort byTime, Right Click to set Time ");
    EXPECT_TRUE(A(kTlCmdSortTime)->isChecked());
    EXPECT_TRUE(A(kTlCmdEventTimelines)->isChecked());
    // At the start there is nothing to zoom out of.
    EXPECT_FALSE(A(kTlCmdZoomOut)->isEnabled());
    EXPECT_TRUE(A(kTlCmdErrorWindow)->isEnabled());
    EXPECT_EQ(frame_->PathPane()->text().toStdString(), test::DemoCapturePath());
    EXPECT_FALSE(A(kTlCmdPreviousDataFile)->isEnabled());
}

TEST_F(FrameTest, ZoomCommandsAndTheirStates) {
    frame_->Command(kTlCmdZoomIn);
    EXPECT_TRUE(A(kTlCmdZoomOut)->isEnabled());
    // One zoom step is enough to bring up the horizontal scroll bar.
    EXPECT_TRUE(frame_->RightPane()->HBar()->isVisible());
    frame_->Command(kTlCmdZoomInMax);
    // ZoomInMax jumps straight to a zoom level of 5000.
    EXPECT_DOUBLE_EQ(frame_->Graph().zoomLevel(), 5000);
    // Zooming in until refused disables both zoom-in buttons.
    for (int i = 0; i < 200 && frame_->Graph().canZoomIn(); ++i)
        frame_->Command(kTlCmdZoomIn);
    EXPECT_FALSE(A(kTlCmdZoomIn)->isEnabled());
    EXPECT_FALSE(A(kTlCmdZoomInMax)->isEnabled());
    // ZoomOutMax returns to the start, where zoom-in is offered again and zoom-out is not.
    frame_->Command(kTlCmdZoomOutMax);
    EXPECT_TRUE(A(kTlCmdZoomIn)->isEnabled());
    EXPECT_FALSE(A(kTlCmdZoomOut)->isEnabled());
}

TEST_F(FrameTest, WheelZoomsOnlyOverTheGraphPane) {
    CTimelineSurface* graph = frame_->RightPane()->Surface();
    const QPoint centre = graph->rect().center();
    // One wheel notch forward (an angle delta of 120) at the centre of the graph surface.
    QWheelEvent in(centre, graph->mapToGlobal(centre), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(graph, &in);
    EXPECT_GT(frame_->Graph().zoomLevel(), 0);
    CTimelineSurface* names = frame_->LeftPane()->Surface();
    const double level = frame_->Graph().zoomLevel();
    const QPoint n = names->rect().center();
    QWheelEvent over(n, names->mapToGlobal(n), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    // The same notch over the names surface must leave the zoom level unchanged.
    QApplication::sendEvent(names, &over);
    EXPECT_DOUBLE_EQ(frame_->Graph().zoomLevel(), level);
}

TEST_F(FrameTest, DetailWindowFollowsTheHitTest) {
    // Turns detail tracking on. The window is created and its action checked, and it shows without
    // taking focus from the frame.
    frame_->Command(kTlCmdDetailWindow);
    ASSERT_NE(frame_->DetailWindow(), nullptr);
    EXPECT_TRUE(A(kTlCmdDetailWindow)->isChecked());
    EXPECT_TRUE(frame_->DetailWindow()->testAttribute(Qt::WA_ShowWithoutActivating));
    // Zooming in to the maximum spreads the events out so the pointer can land on one.
    frame_->Command(kTlCmdZoomInMax);
    // Sweep the first row until an event is under the pointer.
    TimelineGraphPane& g = frame_->Graph();
    CTimelineSurface* s = frame_->RightPane()->Surface();
    const int y = g.Metrics().RowTop(1) + g.Metrics().lineHeight / 2 - g.Metrics().scrollY;
    bool shown = false;
    // Tries each row in turn, four pixels below its top and corrected for vertical scroll,
    // stepping 3 pixels across until the detail window appears.
    for (int row = 1; row <= g.RowCount() && !shown; ++row) {
        const int ry = g.Metrics().RowTop(row) + 4 - g.Metrics().scrollY;
        for (int x = 2; x < s->width() && !shown; x += 3) {
            QTest::mouseMove(s, QPoint(x, ry));
            shown = frame_->DetailWindow()->isVisible();
        }
    }
    (void)y;
    ASSERT_TRUE(shown);
    // Once shown, the window points at a record and has replaced its placeholder first line.
    EXPECT_GE(frame_->DetailWindow()->RecordIndex(), 0);
    EXPECT_NE(frame_->DetailWindow()->Lines()[0], "    Detail Window");
    // Leaving the pane hides it.
    QEvent leave(QEvent::Leave);
    // A Leave event sent straight to the surface stands in for the pointer leaving the pane.
    QApplication::sendEvent(s, &leave);
    EXPECT_FALSE(frame_->DetailWindow()->isVisible());
    // Closed by the user: tracking and its setting are cleared.
    frame_->DetailWindow()->close();
    QApplication::processEvents();
    EXPECT_FALSE(frame_->Graph().detailTracking());
    EXPECT_EQ(session_.configs.dataButtonEnabled, 0);
}

TEST_F(FrameTest, ErrorWindowOpensAndCloses) {
    // The command opens the error window and checks its action; closing the window by hand clears
    // the graph's flag and unchecks the action again.
    frame_->Command(kTlCmdErrorWindow);
    ASSERT_NE(frame_->ErrorWindow(), nullptr);
    EXPECT_EQ(frame_->ErrorWindow()->windowTitle(), "Event Error Window");
    EXPECT_TRUE(A(kTlCmdErrorWindow)->isChecked());
    frame_->ErrorWindow()->close();
    QApplication::processEvents();
    EXPECT_FALSE(frame_->Graph().errorWindowOpen());
    EXPECT_FALSE(A(kTlCmdErrorWindow)->isChecked());
    // With an empty error buffer, refreshing the command states disables the command.
    session_.errors = ErrorBufferInfo{};
    frame_->UpdateCommandStates();
    EXPECT_FALSE(A(kTlCmdErrorWindow)->isEnabled());
}

TEST_F(FrameTest, ModeSwitchKeepsTheTimelineState) {
    frame_->Command(kTlCmdDetailWindow);
    frame_->Command(kTlCmdZoomIn);
    // Content width after one zoom step, compared again after the round trip through stack usage.
    const double width = frame_->Graph().contentWidth();
    // Stack usage swaps toolbar 1 for toolbar 4 and disables the detail window command. Detail
    // tracking is kept and is back on when the event timelines return.
    frame_->Command(kTlCmdStackUsage);
    EXPECT_EQ(frame_->Graph().displayMode(), kModeStackUsage);
    EXPECT_TRUE(frame_->ToolBar(4)->isVisible());
    EXPECT_FALSE(frame_->ToolBar(1)->isVisible());
    EXPECT_FALSE(A(kTlCmdDetailWindow)->isEnabled());
    frame_->Command(kTlCmdEventTimelines);
    EXPECT_DOUBLE_EQ(frame_->Graph().contentWidth(), width);
    EXPECT_TRUE(frame_->Graph().detailTracking());
    EXPECT_TRUE(A(kTlCmdDetailWindow)->isChecked());
    // CPU Usage with a kernel of 4.1.0 or later shows the profile display.
    session_.handleTableEmpty = false;
    // Which mode CPU usage picks depends on the session's kernel version, so the expectation works
    // it out the same way. In neither mode does the detail window command stay checked.
    frame_->Command(kTlCmdCpuUsage);
    EXPECT_EQ(frame_->Graph().displayMode(),
              session_.KernelVersion() >= 0x410 ? kModeProfile : kModeCpuUsage);
    EXPECT_FALSE(A(kTlCmdDetailWindow)->isChecked());
    frame_->Command(kTlCmdEventTimelines);
    session_.taskTable = false;
    // Without a task table, stack usage is refused: the mode stays on event timelines and the
    // notifier gets the error text.
    frame_->Command(kTlCmdStackUsage);
    EXPECT_EQ(frame_->Graph().displayMode(), kModeEventTimelines);
    EXPECT_EQ(session_.notifier.messages.back(),
              "TracelensError: Stack functions have not been implemented in Tracelens Live yet.");
}

TEST_F(FrameTest, MessagesAndClose) {
    // The default refresh-tables message number reaches the session's table update.
    frame_->HandleMessage(kRefreshTablesMessage, 0, 0);
    EXPECT_EQ(session_.tableUpdates, 1);
    // A second frame built with its own message numbers; 0xC123 acts as refresh and 0xC124 as
    // shutdown.
    TimelineMessages numbers{0xC123, 0xC124};
    FakeTimelineSession other;
    ASSERT_TRUE(other.Load(test::DemoCapturePath()));
    CSplitWindowFrame second(other, numbers);
    // Of the two refresh messages, only one clears the data. The reopen calls come in order, with
    // 3 and then 2.
    second.HandleMessage(0xC123, 1, 0);
    second.HandleMessage(0xC123, 0, 0);
    EXPECT_EQ(other.dataCleared, 1);
    EXPECT_EQ(other.reopened, (std::vector<int>{3, 2}));
    second.HandleMessage(0xC124, 0, 0);
    EXPECT_EQ(other.notifier.messages.back(), "Rud Win ShutDownMessage");
    // Closing after toggling the crosshair writes the configs once, with the crosshair enabled.
    second.Command(kTlCmdCrosshair);
    second.close();
    EXPECT_EQ(other.closed, 1);
    EXPECT_EQ(other.configs.crosshairButtonEnabled, 1);
    EXPECT_EQ(other.configWrites, 1);
}

// The widest of the header and the line labels as the screen draws them.
int WidestNamesText(CSplitWindowFrame& frame) {
    // The 1x1 image only gives the painter a device to measure text with; nothing is drawn on it.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    QtCanvas canvas(painter);
    canvas.SetFont(frame.Graph().Metrics().boldFont);
    // The header is measured in the bold font and each line label in the normal font, as the names
    // pane draws them.
    int widest = canvas.TextExtent(TimelineData::kLineLabelHeader).width;
    canvas.SetFont(frame.Graph().Metrics().normalFont);
    for (int32_t i = 0; i < frame.Data().LineCount(); ++i)
        widest = std::max(widest,
                          canvas.TextExtent(TimelineData::LineLabel(*frame.Data().Line(i))).width);
    return widest;
}

void ResizeAndSettle(QWidget& window, QSize size) {
    window.resize(size);
    QApplication::processEvents();  // the splitter is sized after the layout
    QApplication::processEvents();
}

// The names pane opens wide enough for its header and every name and handle;
// resizing the window never changes the stored width (a narrow window only
// lends the pane half its width), dragging the splitter does.
TEST(FrameSizing, NamesPaneFitsItsTextAndOnlyADragStoresItsWidth) {
    FakeTimelineSession session;
    ASSERT_TRUE(session.Load(test::DemoCapturePath()));
    // The width stored in the configs before the window opens; the fitted pane comes out wider
    // than this.
    const int stored = session.configs.leftTimeLinePaneWidth;
    CSplitWindowFrame frame(session);
    frame.resize(1000, 500);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QApplication::processEvents();
    const int fit = frame.LeftPane()->width();
    // The surface has at least 2 pixels beyond the widest text.
    EXPECT_GE(frame.LeftPane()->Surface()->width(), 2 + WidestNamesText(frame));
    EXPECT_GT(fit, stored);

    // A small growth, a shrink in both directions and a 300-pixel window. None of these may change
    // the stored width.
    for (const QSize size : {QSize(990, 500), QSize(1005, 480), QSize(300, 400)}) {
        ResizeAndSettle(frame, size);
        EXPECT_EQ(session.configs.leftTimeLinePaneWidth, stored) << size.width();
    }
    // In the 300-pixel window, the pane gets half of the splitter.
    EXPECT_EQ(frame.LeftPane()->width(), frame.Splitter()->width() / 2);
    ResizeAndSettle(frame, QSize(1000, 500));
    // Back at 1000 pixels, the pane returns to its fitted width.
    EXPECT_EQ(frame.LeftPane()->width(), fit);
    EXPECT_EQ(session.configs.leftTimeLinePaneWidth, stored);

    // The user's drag of the splitter is kept, also through a resize.
    QWidget* handle = frame.Splitter()->handle(1);
    // Presses in the middle of the splitter handle and drags 80 pixels to the right.
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(80, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(80, 0));
    QApplication::processEvents();
    const int dragged = frame.LeftPane()->width();
    EXPECT_GT(dragged, fit);
    // A drag does change the stored width, to the pane's new width, and a later resize keeps both.
    EXPECT_EQ(session.configs.leftTimeLinePaneWidth, dragged);
    ResizeAndSettle(frame, QSize(1010, 500));
    EXPECT_EQ(frame.LeftPane()->width(), dragged);
    EXPECT_EQ(session.configs.leftTimeLinePaneWidth, dragged);
    frame.close();
}

TEST_F(FrameTest, DragOnANameReordersTheLines) {
    CTimelineSurface* names = frame_->LeftPane()->Surface();
    const RowMetrics& m = frame_->Graph().Metrics();
    // Line keys 1 and 3 name the first and third rows before the drag.
    const std::string first = frame_->Data().FindLineByKey(1)->name;
    const std::string third = frame_->Data().FindLineByKey(3)->name;
    QTest::mousePress(names, Qt::LeftButton, {}, QPoint(20, m.RowTop(3) + 4));
    // The move is built by hand so that it carries the held left button and lands on row 1.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, m.RowTop(1) + 4),
                     names->mapToGlobal(QPointF(20, m.RowTop(1) + 4)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(names, &move);
    // Paints the names pane into a recording canvas and returns the texts drawn opaque on a black
    // background, which is how a pressed name shows.
    const auto inverted = [this] {
        RecordingCanvas canvas;
        frame_->Names().Paint(canvas);
        std::vector<std::string> rows;
        for (const DrawCall* call : canvas.CallsOfKind(DrawKind::kTextInRect)) {
            if (call->backgroundMode == BackgroundMode::kOpaque &&
                call->textBackground == colors::kBlack)
                rows.push_back(call->text);
        }
        return rows;
    };
    // The pressed name shows white on black while the button is held...
    ASSERT_EQ(inverted().size(), 1u);
    EXPECT_NE(inverted().front().find(third), std::string::npos);
    QTest::mouseRelease(names, Qt::LeftButton, {}, QPoint(20, m.RowTop(1) + 4));
    // Grabbing paints the surface, so the reordered rows are drawn before the check.
    QImage image = names->grab().toImage();  // paint gives the new rows
    // Dragging row 3 onto row 1 puts the third line first and moves the first line down to key 2.
    EXPECT_EQ(frame_->Data().FindLineByKey(1)->name, third);
    EXPECT_EQ(frame_->Data().FindLineByKey(2)->name, first);
    // ...and no row stays so once it is released.
    EXPECT_TRUE(inverted().empty());
}

TEST_F(FrameTest, PaintsRowsAndHeader) {
    const QImage image = Grab();
    const RowMetrics& m = frame_->Graph().Metrics();
    // The header band is grey, the body has task blue somewhere.
    EXPECT_EQ(image.pixelColor(image.width() / 2, m.lineHeight / 2 + 2), QColor(192, 192, 192));
    bool blue = false;
    // Scans the body below the header for the task blue and stops at the first match.
    for (int y = m.RowTop(1); y < image.height() && !blue; ++y)
        for (int x = 0; x < image.width() && !blue; ++x)
            blue = image.pixelColor(x, y) == QColor(0, 0, 230);
    EXPECT_TRUE(blue);
}

// Writes PNGs of the window on the demo capture when the test run is given
// --screenshots=FOLDER; does nothing otherwise.
TEST(TimelineScreenshots, DemoCapture) {
    QString folder;
    // The folder comes from the last --screenshots= argument given.
    for (const QString& arg : QCoreApplication::arguments()) {
        if (arg.startsWith("--screenshots="))
            folder = arg.mid(static_cast<int>(strlen("--screenshots=")));
    }
    if (folder.isEmpty())
        GTEST_SKIP() << "no --screenshots=FOLDER given";
    QDir().mkpath(folder);
    FakeTimelineSession session;
    ASSERT_TRUE(session.Load(test::DemoCapturePath()));
    session.errors = test::SampleErrorBuffer();
    // Horizontal guide lines are turned on for the pictures.
    session.configs.displayHorizGuideLines = 1;
    std::unique_ptr<CSplitWindowFrame> frame(OpenTimelineWindow(session));
    frame->resize(1100, 620);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QApplication::processEvents();
    ASSERT_TRUE(frame->grab().save(folder + "/timeline_full.png"));

    // The CPU Usage display, which kernels before 4.1.0 show.
    session.kernelVersionShown = 0x400;
    frame->Command(kTlCmdCpuUsage);
    ASSERT_EQ(frame->Graph().displayMode(), kModeCpuUsage);
    QApplication::processEvents();
    ASSERT_TRUE(frame->grab().save(folder + "/timeline_cpu_usage.png"));
    frame->Command(kTlCmdEventTimelines);
    session.kernelVersionShown = 0;

    // Zoomed in around a reference line, with the detail window at an event.
    frame->Command(kTlCmdDetailWindow);
    CTimelineSurface* s = frame->RightPane()->Surface();
    TimelineGraphPane& g = frame->Graph();
    QTest::mouseMove(s, QPoint(s->width() / 2, g.Metrics().RowTop(2)));
    // Right-clicks mid-surface at row 2's top to set the reference, then zooms in twelve steps
    // around it.
    QTest::mouseClick(s, Qt::RightButton, {}, QPoint(s->width() / 2, g.Metrics().RowTop(2)));
    for (int i = 0; i < 12; ++i)
        frame->Command(kTlCmdZoomIn);
    QApplication::processEvents();
    CTimelineDataWindowFrame* detail = frame->DetailWindow();
    QPoint hit;
    for (int row = 1; row <= g.RowCount() && hit.isNull(); ++row) {
        const int y = g.Metrics().RowTop(row) + 4 - g.Metrics().scrollY;
        // Starts a third of the way across and steps 2 pixels until the detail window shows a
        // record.
        for (int x = s->width() / 3; x < s->width() && hit.isNull(); x += 2) {
            QTest::mouseMove(s, QPoint(x, y));
            if (detail->isVisible() && detail->RecordIndex() >= 0)
                hit = QPoint(x, y);
        }
    }
    QApplication::processEvents();
    QImage shot = frame->grab().toImage();
    if (!hit.isNull()) {
        QPainter p(&shot);
        // The detail window is a window of its own and is not part of the frame's grab. Its
        // picture is therefore painted onto the shot at its position in the frame's coordinates.
        p.drawPixmap(frame->mapFromGlobal(detail->pos()), detail->grab());
    }
    ASSERT_TRUE(shot.save(folder + "/timeline_zoomed_detail.png"));

    // The error window beside the window.
    frame->Command(kTlCmdErrorWindow);
    QApplication::processEvents();
    ASSERT_NE(frame->ErrorWindow(), nullptr);
    ASSERT_TRUE(frame->ErrorWindow()->grab().save(folder + "/timeline_error_window.png"));
    frame->close();

    // A capture without events in a narrow window: the message in whole words.
    CaptureBuilder empty;
    empty.AddHandle(0x1001, 0x3000, "Idle");
    empty.AddTask(0x1001, "Idle");
    const std::string emptyPath = (folder + "/no_events.kvo").toStdString();
    ASSERT_TRUE(empty.WriteTo(emptyPath));
    FakeTimelineSession none;
    ASSERT_TRUE(none.Load(emptyPath));
    // The file is removed once it is loaded, so only the pictures stay in the folder.
    std::remove(emptyPath.c_str());
    std::unique_ptr<CSplitWindowFrame> narrow(OpenTimelineWindow(none));
    // The narrow size shows how the no-events message wraps.
    narrow->resize(520, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(narrow.get()));
    QApplication::processEvents();
    ASSERT_TRUE(narrow->grab().save(folder + "/timeline_no_events.png"));
    narrow->close();
}

}  // namespace
}  // namespace kvo
