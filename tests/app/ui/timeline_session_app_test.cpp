// The timelines window through the application's session and adapters: the
// error window fed from the capture, names and detail texts that follow a
// capture of another kernel, the data-file buttons, the mode switches, the
// scroll bar at extreme zoom and messages kept out of the paint.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app_fixture.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/kernel/error_window_state.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/settings/data_folder.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

// A capture of `version` whose kernel keeps no error buffer and whose last
// error is `lastError`; its error records carry error number 3.
CaptureBuilder CaptureOf(uint32_t version, uint32_t lastError = 0) {
    // Starts from the fixture's small capture and changes only the kernel version and the last
    // error in the error-window state.
    CaptureBuilder b = app_test::SmallCapture(20);
    b.kernelVersion = version;
    ErrorWindowState state;
    state.lastError = lastError;
    // The state is serialised into the capture's config, which is where the session reads
    // lastError from.
    state.Write(b.config.MutableErrorWindowState());
    return b;
}

// Each test installs or generates a capture in world_ first, then calls Start, which builds the
// app on that capture and returns the timelines frame.
class TimelineSessionAppTest : public ::testing::Test {
  protected:
    // Closing the windows and settling before the app is destroyed lets deferred deletes and
    // posted messages run while their receivers still exist. Calling this a second time is
    // harmless: app_ is null after the first call, so only Settle runs.
    void TearDown() override {
        if (app_)
            app_->CloseAllWindows();
        Settle();
        app_.reset();
    }
    // Five rounds give events that are posted while other events are handled a chance to run too.
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    CSplitWindowFrame* Start() {
        app_ = std::make_unique<ChronoscopeApp>(
            AppServices{&notifier_, &dialogs_, &clipboard_, false});
        // Returns null when start-up fails, so callers can assert on the frame.
        if (!app_->Start({"chronoscope", "doc", "-1"}))
            return nullptr;
        return Frame();
    }
    CSplitWindowFrame* Frame() const {
        return qobject_cast<CSplitWindowFrame*>(app_->Window(kKindTimelines));
    }
    // The detail text of the first error record on a line.
    std::vector<std::string> ErrorDetail(CSplitWindowFrame& frame) {
        // DetailWindow only exists while detail tracking is on, and the command toggles tracking,
        // so it is sent only when tracking is off.
        if (!frame.Graph().detailTracking())
            frame.Command(kTlCmdDetailWindow);
        for (const EVENT_LIST_TYPE& line : frame.Data().Trace().lines()) {
            for (const EVENT_ARRAY_TYPE& mark : line.marks) {
                // Lines are scanned in order, then their marks, and the first matching mark is
                // shown. An empty result means no line has such a mark.
                if (mark.markKind == 11) {
                    frame.DetailWindow()->SetEvent(mark.recordIndex, &line);
                    return frame.DetailWindow()->Lines();
                }
            }
        }
        return {};
    }
    static bool Contains(const std::vector<std::string>& lines, const std::string& part) {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    app_test::AppWorld world_;
    RecordingNotifier notifier_;
    ScriptedFileDialogs dialogs_;
    RecordingClipboard clipboard_;
    std::unique_ptr<ChronoscopeApp> app_;
};

// A 6000-record generated capture overflows the error ring. The window should list only the ring's
// entries, plus two leading rows, in rising time order.
TEST_F(TimelineSessionAppTest, ErrorWindowListsTheCapturedErrorBufferOldestFirst) {
    sim::GenOptions options;
    options.records = 6000;
    ASSERT_TRUE(sim::GenerateCapture(options, world_.NameCurrentDataFile("c.kvo")).ok);
    CSplitWindowFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    const KernelConfigRecord& record = app_->Session().trace()->config();
    const uint32_t errors = record.ErrorCounter().value;
    const uint32_t size = record.ErrorBufferEntries();
    ASSERT_GT(errors, size);  // the ring has wrapped

    ASSERT_TRUE(frame->Action(kTlCmdErrorWindow)->isEnabled());
    frame->Command(kTlCmdErrorWindow);
    const std::vector<ErrorRow> rows = frame->ErrorWindow()->Rows();
    // Row 0 is red and row 1 is the column header; each row after that is one ring entry.
    ASSERT_EQ(rows.size(), 2 + size);
    EXPECT_TRUE(rows[0].red);
    EXPECT_EQ(rows[1].text, ErrorList::kHeaderText);
    uint32_t previous = 0;
    for (size_t r = 2; r < rows.size(); ++r) {
        // The first eight characters of a row are read as a decimal time. Equal times pass the
        // check.
        const uint32_t etime = static_cast<uint32_t>(std::stoul(rows[r].text.substr(0, 8)));
        EXPECT_GE(etime, previous) << rows[r].text;
        previous = etime;
    }
}

// Switching to a capture of another kernel version must update both the last-error row and the
// detail text, with the old name gone from both.
TEST_F(TimelineSessionAppTest, ErrorNamesAndDetailsFollowACaptureOfAnotherKernel) {
    world_.InstallCapture(CaptureOf(0x520, 3), "a.kvo");
    const std::string other = JoinPath(world_.home(), "b.kvo");
    CaptureOf(0x420, 3).WriteTo(other);
    CSplitWindowFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    frame->Command(kTlCmdErrorWindow);
    EXPECT_EQ(frame->ErrorWindow()->Rows().back().text, " Last Error (xerrno): kvo BROKEN Q");
    EXPECT_TRUE(Contains(ErrorDetail(*frame), "kvo BROKEN Q"));

    // Another window opens a capture of kernel 4.2; the timelines hear of it
    // through a refresh with wParam 0 and are made again.
    dialogs_.answers.push_back(other);
    // The scripted file dialog answers with b.kvo, so the session changes data file before the
    // timelines are told.
    ASSERT_TRUE(app_->Session().files()->OpenDataFileDialog());
    const QPointer<CSplitWindowFrame> first = frame;
    frame->HandleMessage(app_->Messages().refresh, 0, 0);
    // Waits up to 50 rounds for the old frame to be deleted and a new timelines frame to be
    // registered.
    for (int i = 0; i < 50 && (first || Frame() == nullptr); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(first.isNull());
    frame = Frame();
    ASSERT_NE(frame, nullptr);
    frame->Command(kTlCmdErrorWindow);
    EXPECT_EQ(frame->ErrorWindow()->Rows().back().text, " Last Error (xerrno): kvo EXCESS LOCKS");
    const std::vector<std::string> detail = ErrorDetail(*frame);
    EXPECT_TRUE(Contains(detail, "kvo EXCESS LOCKS"));
    EXPECT_FALSE(Contains(detail, "kvo BROKEN Q"));
}

// The previous and next buttons are enabled only when a sibling capture has an older or newer
// modification time. All four combinations are checked, each in a fresh world.
TEST_F(TimelineSessionAppTest, DataFileButtonsFollowTheNeighbours) {
    struct Case {
        bool older;
        bool newer;
    };
    for (const Case c :
         {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        app_test::AppWorld world;
        const std::string current = world.InstallCapture(CaptureOf(0x520), "b.kvo");
        const auto now = std::filesystem::last_write_time(current);
        // Writes a sibling capture and sets its modification time one hour off the current file's
        // time.
        const auto place = [&](const char* name, std::chrono::hours offset) {
            const std::string path = JoinPath(world.home(), name);
            CaptureOf(0x520).WriteTo(path);
            std::filesystem::last_write_time(path, now + offset);
        };
        if (c.older)
            place("a.kvo", std::chrono::hours(-1));
        if (c.newer)
            place("c.kvo", std::chrono::hours(1));
        CSplitWindowFrame* frame = Start();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Action(kTlCmdPreviousDataFile)->isEnabled(), c.older);
        EXPECT_EQ(frame->Action(kTlCmdNextDataFile)->isEnabled(), c.newer);
        // Ends the case's app before the next iteration starts another one in a new world.
        TearDown();
    }
}

// Selecting the current mode again must keep width and scroll. The profile display disables
// details, and a mouse sweep over it must not show a detail window.
TEST_F(TimelineSessionAppTest, ModeSwitchesKeepTheZoomAndNoDetailsOverTheProfile) {
    world_.InstallCapture(CaptureOf(0x520));
    CSplitWindowFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    TimelineGraphPane& g = frame->Graph();
    frame->Command(kTlCmdZoomIn);
    frame->Command(kTlCmdStackUsage);
    frame->Command(kTlCmdEventTimelines);
    frame->Command(kTlCmdZoomIn);
    const double width = g.contentWidth();
    const double scroll = g.scrollX();
    // Again Event Timelines: nothing older comes back.
    frame->Command(kTlCmdEventTimelines);
    EXPECT_DOUBLE_EQ(g.contentWidth(), width);
    EXPECT_DOUBLE_EQ(g.scrollX(), scroll);

    frame->Command(kTlCmdCpuUsage);
    ASSERT_EQ(g.displayMode(), kModeProfile);
    EXPECT_FALSE(frame->Action(kTlCmdDetailWindow)->isEnabled());
    // The command is sent although its action is disabled, and it must still leave tracking off.
    frame->Command(kTlCmdDetailWindow);
    EXPECT_FALSE(g.detailTracking());
    CTimelineSurface* surface = frame->RightPane()->Surface();
    // Sweeps the pointer across the surface in 7-pixel steps, three pixels below the top of row 4.
    for (int x = 10; x < surface->width(); x += 7)
        QTest::mouseMove(surface, QPoint(x, g.Metrics().RowTop(4) + 3));
    EXPECT_TRUE(frame->DetailWindow() == nullptr || !frame->DetailWindow()->isVisible());
}

TEST_F(TimelineSessionAppTest, ScrollBarStaysInRangeAtExtremeZoom) {
    // Four thousand seconds with a burst of events a microsecond apart at the end.
    CaptureBuilder b = CaptureOf(0x520);
    // The generated records are dropped so only the nine added below remain: one at time 100, then
    // eight at consecutive times from 4000000000, alternating between two task handles.
    b.rawBuffer.clear();
    b.recordCount = 0;
    b.AddRecord({CaptureBuilder::HeaderWord(9, 4), 100, 0x1001, 0x18});
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t task = (i % 2) ? 0x1002 : 0x1001;
        b.AddRecord({CaptureBuilder::HeaderWord(9, 4), 4000000000u + i, task, 0x18});
    }
    world_.InstallCapture(b);
    CSplitWindowFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    TimelineGraphPane& g = frame->Graph();
    frame->Command(kTlCmdZoomInMax);
    // The content is wider than a 32-bit signed int can hold, yet the bar's position, maximum and
    // page must stay in range.
    ASSERT_GT(g.contentWidth(), 4e9);
    const ScrollBarState bar = g.HBar();
    ASSERT_TRUE(bar.Shown());
    EXPECT_GE(bar.pos, 0);
    EXPECT_LE(bar.pos, bar.max);
    EXPECT_GE(bar.page, 1);

    // Line steps move the view by exact pixels.
    const double before = g.scrollX();
    ASSERT_TRUE(g.HScroll(ScrollCode::kLineBack));
    // One line step moves the view by an eighth of the client width.
    EXPECT_NEAR(before - g.scrollX(), g.clientWidth() * 0.125, 1e-3);
    // The thumb in the middle shows the middle of the capture.
    ASSERT_TRUE(g.HScroll(ScrollCode::kThumbTrack, bar.max / 2));
    // Half the bar's maximum must put the view start at the data midpoint, within a millionth of
    // the full span.
    const double middle = (g.dataStart() + g.dataEnd()) / 2.0;
    EXPECT_NEAR(g.viewStart(), middle, g.fullSpan() * 1e-6);
    EXPECT_GE(g.HBar().pos, 0);
    EXPECT_LE(g.HBar().pos, g.HBar().max);
}

// The notifier must report the stack-usage error once per data set, never during a paint; the
// three later paints must add nothing.
TEST_F(TimelineSessionAppTest, BadLsrMessageComesOncePerDataSetAfterThePaint) {
    CaptureBuilder b = CaptureOf(0x520);
    b.AddRecord({CaptureBuilder::HeaderWord(5, 4), 0x1001, 2, 5000});
    b.AddRecord({CaptureBuilder::HeaderWord(6, 3), 5010, 2});
    world_.InstallCapture(b);
    CSplitWindowFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    frame->Command(kTlCmdStackUsage);
    ASSERT_EQ(frame->Graph().displayMode(), kModeStackUsage);
    RecordingCanvas canvas;
    frame->RightPane()->PaintOn(canvas);
    EXPECT_TRUE(notifier_.messages.empty());  // never from inside the paint
    // The message reaches the notifier only when the event loop runs.
    Settle();
    ASSERT_EQ(notifier_.messages.size(), 1u);
    EXPECT_EQ(notifier_.messages[0], "TracelensError: GetLsrStackUsage() lsrId=0");
    for (int i = 0; i < 3; ++i) {
        RecordingCanvas again;
        frame->RightPane()->PaintOn(again);
        Settle();
    }
    EXPECT_EQ(notifier_.messages.size(), 1u);
}

}  // namespace
}  // namespace kvo
