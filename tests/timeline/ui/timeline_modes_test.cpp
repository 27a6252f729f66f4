// The timelines window's Profile and Stack Usage displays on the demo
// capture: what the graph and names panes paint, the profile commands with
// their button states, the wide table's scrolling, the no-profiles message,
// the way back to the timelines, and the start of every stack paint.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include "timeline_ui_fixture.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/platform/str_format.h"
#include "viewer/timeline/ui/open_timeline_window.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

using test::FakeTimelineSession;

// Fill colours the profile bars are searched for on the recording canvas; kTaskBlue is also the
// value the screen grab is checked against.
constexpr Color kTaskBlue{0, 0, 230};
constexpr Color kIsrRed{255, 0, 0};
constexpr Color kLsrGreen{0, 128, 0};

// SetUp loads the demo capture and attaches the fixed stacks before any window exists. Opening the
// window is a separate step so that a test can change the session first, as the test without
// profile frames does.
class ModesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.Load(test::DemoCapturePath()));
        session_.stackSource = &stacks_;
    }
    // The window is 1000 by 600 and is waited on until it is exposed, so that the sizes and bars
    // are set before painting.
    void Open() {
        frame_.reset(OpenTimelineWindow(session_));
        frame_->resize(1000, 600);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        QApplication::processEvents();
    }
    void TearDown() override {
        if (frame_)
            frame_->close();
    }
    QAction* A(TimelineCommand c) { return frame_->Action(c); }
    // Paints the right pane onto a canvas that only records the calls, so tests can inspect text,
    // fills and positions without reading pixels.
    RecordingCanvas PaintGraph() {
        RecordingCanvas canvas;
        frame_->RightPane()->PaintOn(canvas);
        return canvas;
    }
    RecordingCanvas PaintNames() {
        RecordingCanvas canvas;
        frame_->Names().Paint(canvas);
        return canvas;
    }
    // The CPU usage command is the way into the Profile display, and the assert stops the test if
    // the mode did not change.
    void ToProfile() {
        frame_->Command(kTlCmdCpuUsage);
        ASSERT_EQ(frame_->Graph().displayMode(), kModeProfile);
    }

    FakeTimelineSession session_;
    test::FixedStacks stacks_;
    std::unique_ptr<CSplitWindowFrame> frame_;
};

bool HasFillIn(const RecordingCanvas& canvas, Color color) {
    return !canvas.FillsWithColor(color).empty();
}

// The profile lines start with Overhead, ISR total and LSR total. Each line gets one figure ending
// in '%', right-aligned at kFiguresRight. The task bars start at kBarLeft.
TEST_F(ModesTest, ProfilePaintsItsRowsHeaderAndNames) {
    ASSERT_GT(session_.Trace().profile().UsableFrameCount(), 1u);
    Open();
    ToProfile();
    EXPECT_TRUE(frame_->ToolBar(3)->isVisible());
    EXPECT_FALSE(frame_->ToolBar(1)->isVisible());
    EXPECT_TRUE(A(kTlCmdCpuUsage)->isChecked());

    const std::vector<ProfileLine> lines = frame_->Profile().DrawnLines();
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0].name, "Overhead");
    EXPECT_EQ(lines[1].name, "ISR total");
    EXPECT_EQ(lines[2].name, "LSR total");

    const RecordingCanvas graph = PaintGraph();
    const RowMetrics& m = frame_->Graph().Metrics();
    // One percentage per line, right-aligned before the bars.
    int figures = 0;
    // Counts only texts drawn with their right edge at the figures column, so header text that
    // also contains '%' elsewhere is not counted.
    for (const DrawCall* call : graph.CallsOfKind(DrawKind::kTextInRect)) {
        if (call->rect.right == ProfileView::kFiguresRight && !call->text.empty() &&
            call->text.back() == '%')
            ++figures;
    }
    EXPECT_EQ(figures, static_cast<int>(lines.size()));
    EXPECT_TRUE(HasFillIn(graph, kTaskBlue));
    EXPECT_TRUE(HasFillIn(graph, kIsrRed));
    EXPECT_TRUE(HasFillIn(graph, kLsrGreen));
    for (const DrawCall* bar : graph.FillsWithColor(kTaskBlue))
        EXPECT_EQ(bar->rect.left, ProfileView::kBarLeft);
    ASSERT_NE(graph.FindText(" Profile TimeFrame:    "), nullptr);
    ASSERT_NE(graph.FindText("All     "), nullptr);
    EXPECT_NE(graph.FindText(" Seconds"), nullptr);
    // No timeline header text in this mode.
    EXPECT_EQ(graph.FindText("Drag Me to ZOOM"), nullptr);
    // Content height is three extra lines plus 3 pixels over the drawn lines. For example, 10
    // lines with a line height of 16 give 13*16+3 = 211.
    EXPECT_EQ(frame_->Graph().contentHeight(),
              (static_cast<int32_t>(lines.size()) + 3) * m.lineHeight + 3);

    // The names pane names the same rows in their colours.
    const RecordingCanvas names = PaintNames();
    // Line i is named at row i+1, because row 0 is the header band. Each name is drawn in its
    // line's colour.
    for (size_t i = 0; i < lines.size(); ++i) {
        const DrawCall* name = names.FindText(lines[i].name);
        ASSERT_NE(name, nullptr) << lines[i].name;
        EXPECT_EQ(name->rect.top, m.RowTop(static_cast<int32_t>(i) + 1)) << lines[i].name;
        EXPECT_EQ(name->textColor, lines[i].color) << lines[i].name;
    }
    EXPECT_EQ(names.FindText("Overhead")->textColor, (Color{0, 0, 0}));

    // On screen too: the bars are there below the grey band.
    const QImage image = frame_->RightPane()->Surface()->grab().toImage();
    bool blue = false;
    for (int y = m.RowTop(4); y < image.height() && !blue; ++y)
        blue = image.pixelColor(ProfileView::kBarLeft + 1, y) == QColor(0, 0, 230);
    EXPECT_TRUE(blue);
}

// Checks the profile buttons' checked and enabled states as the frame, unit and table commands are
// used, and checks that a fresh window goes back to showing all frames.
TEST_F(ModesTest, ProfileCommandsChangeTheDisplayAndTheirStates) {
    Open();
    ToProfile();
    const int frames = static_cast<int>(session_.Trace().profile().UsableFrameCount());
    ASSERT_GT(frames, 1);
    EXPECT_TRUE(A(kTlCmdProfileAllFrames)->isChecked());
    EXPECT_FALSE(A(kTlCmdProfilePreviousFrame)->isEnabled());
    EXPECT_TRUE(A(kTlCmdProfileNextFrame)->isEnabled());
    EXPECT_TRUE(A(kTlCmdProfilePercent)->isChecked());
    EXPECT_FALSE(A(kTlCmdProfileSeconds)->isChecked());
    EXPECT_FALSE(A(kTlCmdProfileWideTable)->isChecked());

    // Next from all frames shows the first frame.
    frame_->Command(kTlCmdProfileNextFrame);
    EXPECT_NE(PaintGraph().FindText(kvo::StrFormat("1 of %i   ", frames)), nullptr);
    EXPECT_FALSE(A(kTlCmdProfileAllFrames)->isChecked());
    EXPECT_FALSE(A(kTlCmdProfilePreviousFrame)->isEnabled());
    frame_->Command(kTlCmdProfileNextFrame);
    EXPECT_NE(PaintGraph().FindText(kvo::StrFormat("2 of %i   ", frames)), nullptr);
    EXPECT_TRUE(A(kTlCmdProfilePreviousFrame)->isEnabled());
    // Starting at frame 2, this many more Next commands are enough to reach the last frame, where
    // Next is disabled.
    for (int i = 0; i < frames; ++i)
        frame_->Command(kTlCmdProfileNextFrame);
    EXPECT_FALSE(A(kTlCmdProfileNextFrame)->isEnabled());
    frame_->Command(kTlCmdProfilePreviousFrame);
    EXPECT_TRUE(A(kTlCmdProfileNextFrame)->isEnabled());
    frame_->Command(kTlCmdProfileAllFrames);
    EXPECT_TRUE(A(kTlCmdProfileAllFrames)->isChecked());
    EXPECT_NE(PaintGraph().FindText("All     "), nullptr);

    // Seconds: six decimals, no percent sign.
    frame_->Command(kTlCmdProfileSeconds);
    EXPECT_TRUE(A(kTlCmdProfileSeconds)->isChecked());
    EXPECT_FALSE(A(kTlCmdProfilePercent)->isChecked());
    {
        const RecordingCanvas graph = PaintGraph();
        const DrawCall* overhead = nullptr;
        // The first figure drawn at the figures column belongs to the Overhead line.
        for (const DrawCall* call : graph.CallsOfKind(DrawKind::kTextInRect)) {
            if (call->rect.right == ProfileView::kFiguresRight) {
                overhead = call;
                break;
            }
        }
        ASSERT_NE(overhead, nullptr);
        EXPECT_EQ(overhead->text.find('%'), std::string::npos);
        // Six decimals means the text from the '.' to the end is 7 characters: "0.012345" has
        // length 8 with the '.' at index 1, and 8-1 = 7.
        EXPECT_EQ(overhead->text.size() - overhead->text.find('.'), 7u) << overhead->text;
    }
    frame_->Command(kTlCmdProfilePercent);
    EXPECT_TRUE(A(kTlCmdProfilePercent)->isChecked());

    // A new window starts with all frames again.
    frame_->Command(kTlCmdProfileNextFrame);
    frame_->close();
    Open();
    ToProfile();
    EXPECT_TRUE(A(kTlCmdProfileAllFrames)->isChecked());
    EXPECT_EQ(frame_->Profile().View().selectedFrame(), -1);
}

// The horizontal bar is shown only for the wide table. Each single step moves the content 10
// pixels, so two steps give 20. The text origin and the header band fill both move by that amount.
TEST_F(ModesTest, WideTableScrollsHorizontally) {
    Open();
    ToProfile();
    QScrollBar* bar = frame_->RightPane()->HBar();
    EXPECT_FALSE(bar->isVisible());
    frame_->Command(kTlCmdProfileWideTable);
    EXPECT_TRUE(A(kTlCmdProfileWideTable)->isChecked());
    EXPECT_TRUE(bar->isVisible());
    const int frames = static_cast<int>(session_.Trace().profile().UsableFrameCount());
    {
        const RecordingCanvas graph = PaintGraph();
        // One column per frame on every line: "  dd.dd%" then " dd.dd%".
        const DrawCall* row = graph.FindText("%");
        ASSERT_NE(row, nullptr);
        // One column per frame means the first line's text has as many '%' signs as there are
        // usable frames.
        EXPECT_EQ(static_cast<int>(std::count(row->text.begin(), row->text.end(), '%')), frames);
        EXPECT_EQ(row->origin.x, 0);
    }
    // Ten pixels per line step; the whole content moves, the band stays.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(frame_->Profile().ScrollX(), 20);
    {
        const RecordingCanvas graph = PaintGraph();
        EXPECT_EQ(graph.FindText("%")->origin.x, 20);
        // The band is found as a fill starting at x=20 and as wide as the client area, so it
        // covers the visible part at the scrolled offset.
        const DrawCall* band =
            graph.FindFill(Rect{20, 0, 20 + static_cast<int32_t>(frame_->Graph().clientWidth()),
                                frame_->Graph().Metrics().HeaderHeight()});
        EXPECT_NE(band, nullptr);
    }
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(frame_->Profile().ScrollX(), 10);
    // Back to bars: no bar, no shift.
    frame_->Command(kTlCmdProfileWideTable);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(PaintGraph().FindText("%")->origin.x, 0);
}

// The frame count is set to zero before Open, so the window starts with no frames. The two-line
// message is drawn at (30,50) and (30,64), 14 pixels apart, and its second line depends on which
// display command was used. The Profile TimeFrame header is not painted in this case.
TEST_F(ModesTest, CaptureWithoutProfileFramesSaysSo) {
    session_.Trace().LiveProfile().frameCount = 0;
    Open();
    ToProfile();
    struct Case {
        TimelineCommand command;
        const char* secondLine;
    };
    const Case cases[] = {
        {kTlCmdProfilePercent, "and the target has captured at least one whole profile frame."},
        {kTlCmdProfileSeconds, "and you run the target for at least 20 seconds."},
        {kTlCmdProfileWideTable, "and you run the target for at least 20 seconds."},
    };
    for (const Case& c : cases) {
        frame_->Command(c.command);
        const RecordingCanvas graph = PaintGraph();
        const DrawCall* first =
            graph.FindText("No Profiles to Display. Make sure KVO_CFG_PROFILE is 1,");
        ASSERT_NE(first, nullptr) << c.command;
        EXPECT_EQ(first->from, (Point{30, 50}));
        const DrawCall* second = graph.FindText(c.secondLine);
        ASSERT_NE(second, nullptr) << c.command;
        EXPECT_EQ(second->from, (Point{30, 64}));
        EXPECT_EQ(graph.FindText(" Profile TimeFrame:    "), nullptr);
    }
    // Without frames the frame buttons have nowhere to go.
    EXPECT_FALSE(A(kTlCmdProfileNextFrame)->isEnabled());
    EXPECT_FALSE(A(kTlCmdProfilePreviousFrame)->isEnabled());
}

// The first line whose name is not a system stack, and the row count, are taken before entering
// the profile display. They are compared after returning, together with the tool bars, the hidden
// horizontal bar and fills that are back at x=0.
TEST_F(ModesTest, BackToTimelinesRestoresTheTimelines) {
    Open();
    // The first named row ("System Stack" shows no name here).
    int32_t key = 1;
    // Starts at key 1 and skips lines with a system stack name, since those rows show no name.
    while (TimelineData::IsSystemStack(frame_->Data().FindLineByKey(key)->name))
        ++key;
    const std::string firstName = frame_->Data().FindLineByKey(key)->name;
    const int32_t rows = frame_->Graph().RowCount();
    ToProfile();
    // The wide table with a scroll bar and a paint of both panes makes sure that profile state
    // really exists before leaving, so the checks show that it was cleared.
    frame_->Command(kTlCmdProfileWideTable);
    PaintGraph();
    PaintNames();
    frame_->Command(kTlCmdEventTimelines);
    EXPECT_FALSE(frame_->ToolBar(3)->isVisible());
    EXPECT_TRUE(frame_->ToolBar(1)->isVisible());
    EXPECT_FALSE(frame_->RightPane()->HBar()->isVisible());
    const RecordingCanvas graph = PaintGraph();
    EXPECT_EQ(graph.FindText(" Profile TimeFrame:    "), nullptr);
    EXPECT_EQ(frame_->Graph().RowCount(), rows);
    const RecordingCanvas names = PaintNames();
    EXPECT_EQ(names.FindText("Overhead"), nullptr);
    EXPECT_NE(names.FindText(firstName), nullptr);
    EXPECT_EQ(frame_->Data().FindLineByKey(key)->name, firstName);
    for (const DrawCall* call : graph.CallsOfKind(DrawKind::kFillRect))
        EXPECT_EQ(call->origin.x, 0);
}

// The header text belongs to the display that wrote it: back on the
// timelines nothing of the stack display's text is painted, before and
// after the pointer moves again.
TEST_F(ModesTest, BackFromStackUsageTheHeaderShowsNoStackText) {
    Open();
    CTimelineSurface* surface = frame_->RightPane()->Surface();
    // A point in the middle of row 3. Moving the pointer there makes the stack display write its
    // header text.
    const QPoint body(surface->width() / 2, frame_->Graph().Metrics().RowTop(3));
    frame_->Command(kTlCmdStackUsage);
    QTest::mouseMove(surface, body);
    ASSERT_NE(PaintGraph().FindText("Stack Usage"), nullptr);
    frame_->Command(kTlCmdEventTimelines);
    const auto stackText = [](const RecordingCanvas& canvas) {
        for (const std::string& text : canvas.Texts()) {
            if (text.find("Stack Usage") != std::string::npos ||
                text.find("HWMs") != std::string::npos)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(stackText(PaintGraph()));
    // A second pointer move would rewrite the header, so the check is repeated after it.
    QTest::mouseMove(surface, body + QPoint(5, 0));
    const RecordingCanvas graph = PaintGraph();
    EXPECT_FALSE(stackText(graph));
    EXPECT_NE(graph.FindText("Drag Me to ZOOM"), nullptr);
}

// Dragging a name from row 3 to row 1 in the profile display must leave the session's line order
// unchanged. After the window shrinks and a refresh message arrives, the content height still
// follows the profile formula, and the vertical bar's range ends at content height minus one.
TEST_F(ModesTest, ProfileNamesCannotBeDraggedAndARefreshKeepsTheirBar) {
    Open();
    ToProfile();
    PaintNames();
    std::vector<std::string> order;
    for (const EVENT_LIST_TYPE& line : session_.Trace().lines())
        order.push_back(line.name);
    CTimelineSurface* names = frame_->LeftPane()->Surface();
    const RowMetrics& m = frame_->Graph().Metrics();
    QTest::mousePress(names, Qt::LeftButton, {}, QPoint(20, m.RowTop(3) + 4));
    // The move event is built by hand so that it carries the held left button, as a real drag
    // would.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, m.RowTop(1) + 4),
                     names->mapToGlobal(QPointF(20, m.RowTop(1) + 4)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(names, &move);
    QTest::mouseRelease(names, Qt::LeftButton, {}, QPoint(20, m.RowTop(1) + 4));
    std::vector<std::string> after;
    for (const EVENT_LIST_TYPE& line : session_.Trace().lines())
        after.push_back(line.name);
    EXPECT_EQ(after, order);

    // The window made small enough for a vertical bar, then refreshed.
    frame_->resize(1000, 300);
    QApplication::processEvents();
    // The refresh message is sent only after the events from the resize have been handled, so the
    // bar is worked out at the smaller client height.
    frame_->HandleMessage(kRefreshTablesMessage, 0, 0);
    PaintGraph();
    const TimelineGraphPane& g = frame_->Graph();
    const int32_t rows = static_cast<int32_t>(frame_->Profile().DrawnLines().size());
    EXPECT_EQ(g.contentHeight(), (rows + 3) * m.lineHeight + 3);
    EXPECT_EQ(g.VBar().Shown(), m.clientHeight < g.contentHeight());
    ASSERT_TRUE(g.VBar().Shown());
    EXPECT_EQ(g.VBar().max, g.contentHeight() - 1);
}

// Each graph paint in the stack display increases the session's stackPaints by exactly one, three
// paints giving three. The "   300/1000" text comes from the fixed stacks. A paint in the
// timelines display adds nothing.
TEST_F(ModesTest, EveryStackPaintBeginsWithAStackPaintStart) {
    Open();
    frame_->Command(kTlCmdStackUsage);
    ASSERT_EQ(frame_->Graph().displayMode(), kModeStackUsage);
    const int before = session_.stackPaints;
    const RecordingCanvas first = PaintGraph();
    EXPECT_EQ(session_.stackPaints, before + 1);
    EXPECT_NE(first.FindText("   300/1000"), nullptr);
    PaintGraph();
    PaintGraph();
    EXPECT_EQ(session_.stackPaints, before + 3);
    // Other displays do not start one.
    frame_->Command(kTlCmdEventTimelines);
    PaintGraph();
    EXPECT_EQ(session_.stackPaints, before + 3);
}

}  // namespace
}  // namespace kvo
