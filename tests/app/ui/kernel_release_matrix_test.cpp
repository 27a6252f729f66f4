// Every window kind, and every display of the timelines window, opened by the
// real program on the simulator's capture of each kernel release it writes:
// each must stay up and show the capture's data.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app_fixture.h"
#include "tests/platform/text_layout_checks.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/eventbuffer/ui/log_frame.h"
#include "viewer/memmap/ui/memmap_window_frame.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/platform/str_format.h"
#include "viewer/timeline/ui/mem_usage_window.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

// The graph checks count fills of exactly this RGB value as drawn task runs. A change to the
// graph's task colour must be mirrored here.
constexpr Color kTaskColour{0, 0, 230};

// Each parameter is a kernel release for which SetUp installs a 2000-record simulated capture.
// Open keeps at most one application alive by closing the previous one first. TearDown closes
// whatever is left.
class KernelReleaseMatrix : public ::testing::TestWithParam<uint32_t> {
  protected:
    void SetUp() override {
        const sim::GenResult made =
            app_test::InstallSimulatedCapture(world_, GetParam(), 2000, path_);
        ASSERT_TRUE(made.ok) << made.error;
    }
    void TearDown() override { Close(); }

    // Starts the program as the plug-in does for one window kind.
    QWidget* Open(int kind) {
        // Closing first lets a test open several kinds in turn. Window pointers from an earlier
        // Open are no longer valid after this.
        Close();
        app_ = std::make_unique<ChronoscopeApp>(
            AppServices{&notifier_, &dialogs_, &clipboard_, false});
        if (!app_->Start({"chronoscope", path_, StrFormat("-%d", kind)}))
            return nullptr;
        QApplication::processEvents();
        return app_->Window(kind);
    }
    void Close() {
        if (app_)
            app_->CloseAllWindows();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        app_.reset();
    }

    app_test::AppWorld world_;
    std::string path_;
    RecordingNotifier notifier_;
    ScriptedFileDialogs dialogs_;
    RecordingClipboard clipboard_;
    std::unique_ptr<ChronoscopeApp> app_;
};

// The graph pane's drawing as the running window makes it.
RecordingCanvas PaintGraph(CSplitWindowFrame& frame) {
    // Repaints the right pane into a new recording each time, so the result reflects the display
    // mode at the moment of the call.
    RecordingCanvas canvas;
    frame.RightPane()->PaintOn(canvas);
    return canvas;
}

TEST_P(KernelReleaseMatrix, TimelinesShowEveryDisplay) {
    auto* frame = qobject_cast<CSplitWindowFrame*>(Open(kKindTimelines));
    ASSERT_NE(frame, nullptr);
    const uint32_t version = GetParam();

    // Event timelines: a line per task, LSR and ISR, with task runs drawn.
    ASSERT_GT(frame->Data().LineCount(), 3);
    EXPECT_FALSE(PaintGraph(*frame).FillsWithColor(kTaskColour).empty());

    // The error window lists the kernel's error buffer.
    ASSERT_TRUE(frame->Action(kTlCmdErrorWindow)->isEnabled());
    frame->Command(kTlCmdErrorWindow);
    ASSERT_NE(frame->ErrorWindow(), nullptr);
    const KernelConfigRecord& record = app_->Session().trace()->config();
    const uint32_t logged = record.ErrorCounter().value;
    const uint32_t size = record.ErrorBufferEntries();
    ASSERT_GT(logged, 0u);
    // The error window lists one extra row when more errors were logged than the buffer holds, one
    // fixed row, and at most `size` entries. For example, 12 logged with 8 slots gives 1+1+8=10
    // rows, while 5 logged gives 0+1+5=6 rows.
    const std::size_t overflow = logged > size ? 1 : 0;
    EXPECT_EQ(frame->ErrorWindow()->Rows().size(), overflow + 1 + std::min(logged, size));
    // The same command again toggles the error window off.
    frame->Command(kTlCmdErrorWindow);

    // The detail popup follows the pointer over the events.
    frame->Command(kTlCmdDetailWindow);
    CTimelineDataWindowFrame* detail = frame->DetailWindow();
    ASSERT_NE(detail, nullptr);
    CTimelineSurface* surface = frame->RightPane()->Surface();
    const TimelineGraphPane& g = frame->Graph();
    bool hit = false;
    // Moves the pointer 4 pixels below the top of each of the first six rows, corrected for
    // vertical scroll, stepping 3 pixels across. It stops at the first spot where the popup is
    // visible and shows a record.
    for (int row = 1; row <= std::min(g.RowCount(), 6) && !hit; ++row) {
        const int y = g.Metrics().RowTop(row) + 4 - g.Metrics().scrollY;
        for (int x = 4; x < surface->width() && !hit; x += 3) {
            QTest::mouseMove(surface, QPoint(x, y));
            hit = detail->isVisible() && detail->RecordIndex() >= 0;
        }
    }
    ASSERT_TRUE(hit);
    ASSERT_FALSE(detail->Lines().empty());
    EXPECT_NE(detail->Lines()[0].find_first_not_of(' '), std::string::npos);

    // CPU usage (before 4.1.0) or the profile table.
    frame->Command(kTlCmdCpuUsage);
    // 0x410 is release 4.1.0. From there on the same command opens the profile table instead of
    // CPU usage.
    if (version < 0x410) {
        ASSERT_EQ(frame->Graph().displayMode(), kModeCpuUsage);
        EXPECT_FALSE(PaintGraph(*frame).FillsWithColor(kTaskColour).empty());
    } else {
        ASSERT_EQ(frame->Graph().displayMode(), kModeProfile);
        EXPECT_GT(frame->Profile().DrawnLines().size(), 3u);
        EXPECT_NE(PaintGraph(*frame).FindText(" Profile TimeFrame:    "), nullptr);
    }

    // Stack usage: the tasks' recorded high-water marks.
    frame->Command(kTlCmdEventTimelines);
    frame->Command(kTlCmdStackUsage);
    ASSERT_EQ(frame->Graph().displayMode(), kModeStackUsage);
    frame->Command(kTlCmdSortStack);
    uint32_t deepest = 0;
    for (const TaskRecord& task : app_->Session().kernel()->handleTable().taskRecords())
        deepest = std::max(deepest, task.highWater());
    ASSERT_GT(deepest, 0u);
    // The figure is printed right-aligned in six places before the slash, so a high-water mark of
    // 512 must appear as "   512/".
    EXPECT_NE(PaintGraph(*frame).FindText(StrFormat("%6i/", static_cast<int>(deepest))), nullptr);
    QApplication::processEvents();
    // The message after << is only evaluated when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(notifier_.messages.empty()) << notifier_.messages.front();
}

TEST_P(KernelReleaseMatrix, OtherWindowsShowTheCapture) {
    auto* log = qobject_cast<CLogFrame*>(Open(kKindEventBuffer));
    ASSERT_NE(log, nullptr);
    EXPECT_GT(log->Log().Count(), 1000);
    EXPECT_GT(log->List()->model()->rowCount(), 1000);

    auto* usage = qobject_cast<CMemUsageWindowFrame*>(Open(kKindResourceUsage));
    ASSERT_NE(usage, nullptr);
    EXPECT_FALSE(usage->View().rows().empty());
    if (GetParam() >= 0x410) {  // older captures carry no resource usage
        bool used = false;
        for (const ResourceUsageRow& row : app_->Session().resourceRows())
            used = used || row.figures.used != 0;
        EXPECT_TRUE(used);
    }

    auto* map = qobject_cast<CMemMapWindowFrame*>(Open(kKindMemoryMap));
    ASSERT_NE(map, nullptr);
    EXPECT_GT(app_->Session().memoryMap().Regions().size(), 10u);
    EXPECT_FALSE(map->View().UpperSegments().empty());
    EXPECT_TRUE(notifier_.messages.empty()) << notifier_.messages.front();
}

// The texts of the timelines' displays and of the memory map stand whole on
// every release's capture: nothing cut at an edge, nothing over another text.
TEST_P(KernelReleaseMatrix, EveryTextIsWhole) {
    // Comparing against an empty vector makes gtest print the whole fault list when any text is
    // cut or overlaps.
    const std::vector<std::string> none;
    auto* frame = qobject_cast<CSplitWindowFrame*>(Open(kKindTimelines));
    ASSERT_NE(frame, nullptr);
    CTimelineSurface* surface = frame->RightPane()->Surface();
    // The pointer is placed a third of the way across at the top of row 2, so any hover text is in
    // the painting too. Then the recording is checked against the graph's client rectangle.
    const auto faults = [&] {
        const QPoint at(surface->width() / 3, frame->Graph().Metrics().RowTop(2));
        QTest::mouseMove(surface, at);
        const TimelineGraphPane& g = frame->Graph();
        return test::TextLayoutFaults(
            PaintGraph(*frame),
            Rect{0, 0, static_cast<int32_t>(g.clientWidth()), g.Metrics().clientHeight});
    };
    EXPECT_EQ(faults(), none) << "timelines";
    // Four zoom-in steps give denser labels to check.
    for (int i = 0; i < 4; ++i)
        frame->Command(kTlCmdZoomIn);
    EXPECT_EQ(faults(), none) << "zoomed timelines";
    frame->Command(kTlCmdCpuUsage);
    EXPECT_EQ(faults(), none) << "CPU usage or profile";
    frame->Command(kTlCmdEventTimelines);
    frame->Command(kTlCmdStackUsage);
    EXPECT_EQ(faults(), none) << "stack usage";

    auto* map = qobject_cast<CMemMapWindowFrame*>(Open(kKindMemoryMap));
    ASSERT_NE(map, nullptr);
    // Captures before 0x410 get only a notice in the memory map, so there is no map layout to
    // check.
    if (GetParam() < 0x410)
        return;  // older kernels get a notice only
    // The map is laid out at a wide and a narrow width with the same height. Each layout is
    // painted and checked within its own client rectangle.
    for (const int width : {1200, 700}) {
        map->View().SetClientSize(width, 760);
        RecordingCanvas canvas;
        map->View().Paint(canvas);
        EXPECT_EQ(test::TextLayoutFaults(canvas, Rect{0, 0, width, 760}, true), none)
            << "memory map at " << width;
    }
}

// The event buffer window saves and copies the listing `kvotool events`
// writes, and a find that takes several slices ends on the wanted line.
TEST_P(KernelReleaseMatrix, EventBufferStreamsItsListingAndFindsInSlices) {
    auto* log = qobject_cast<CLogFrame*>(Open(kKindEventBuffer));
    ASSERT_NE(log, nullptr);
    RecordingNotifier notifier;
    // A separate trace read from the same file with default switches builds the reference listing.
    // It does not share the window's session.
    EventTrace trace(notifier);
    ASSERT_TRUE(Loaded(trace.ReadDataFile(path_)));
    CaptureTextSources sources(trace);
    EventText text(trace, sources.handles(), sources.errors());
    const std::string expected = EventListingText(trace, text, EventSwitches{});

    const std::string saved = world_.home() + "/listing.txt";
    dialogs_.answers.push_back(saved);
    log->Action(kLogCmdSave)->trigger();
    std::ifstream in(saved, std::ios::binary);
    // EXPECT_TRUE on == keeps gtest from printing the long listings on failure.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == expected);
    log->Action(kLogCmdCopy)->trigger();
    EXPECT_TRUE(clipboard_.Text() == expected);

    const int32_t count = log->Log().Count();
    // The target lies half the listing past the top row and wraps at the end. With 2000 lines and
    // the top at 1900, the target is (1900+1000)%2000=900, before the top, so the find has to
    // wrap.
    const int32_t target = (log->Log().TopRow() + count / 2) % count;
    const std::string wanted = log->Log().lines().Text(target);
    // A small slice spreads the find over several slices, as the test name requires.
    log->View()->SetSearchSlice(97);
    log->View()->FindText()->setText(QString::fromStdString(wanted));
    QTest::mouseClick(log->View()->NextButton(), Qt::LeftButton);
    // The find is still running right after the click. QTRY_VERIFY processes events until it ends
    // or the macro's timeout passes.
    EXPECT_TRUE(log->View()->Searching());
    QTRY_VERIFY(!log->View()->Searching());
    ASSERT_GE(log->Log().SelectedRow(), 0);
    EXPECT_EQ(log->Log().lines().Text(log->Log().SelectedRow()), wanted);
    EXPECT_TRUE(notifier_.messages.empty()) << notifier_.messages.front();
}

INSTANTIATE_TEST_SUITE_P(EverySimulatedRelease,
                         KernelReleaseMatrix,
                         ::testing::ValuesIn(app_test::kSimulatedReleases),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // The suffix is the release in plain hex, so 0x430 gives
                             // "kernel_430".
                             return StrFormat("kernel_%x", info.param);
                         });

}  // namespace
}  // namespace kvo
