/*
 * Tests the memory map window frame against a fake session. The checks cover the painted map, dump
 * dialogs opened by double clicks, the detail window and the data file commands. FakeSession
 * returns fixed settings and records every call the frame makes, so each test reads back what the
 * window did. The fixture adds an SDAR region with a task inside it, then opens a fresh window
 * that is zoomed fully out so both regions can be hit in the lower band. LivePort stands in for a
 * connected target whose memory reads as 0xA5 everywhere.
 */
#include "viewer/memmap/ui/memmap_window_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include "viewer/kernel/target_access.h"
#include "viewer/memmap/region_type.h"
#include "viewer/platform/clipboard.h"

namespace kvo {
namespace {

class FakeSession : public MemMapSession {
  public:
    MemMapEnvironment Environment() override { return env; }
    uint32_t MemoryMapState() override { return state; }
    void SetMemoryMapState(uint32_t value) override { state = value; }
    bool MpuPresent() override { return mpuPresent; }
    bool TargetBigEndian() override { return false; }
    bool MpuSetting() override { return mpuSetting; }
    void SetMpuSetting(bool on) override { mpuSetting = on; }
    int32_t UnknownAreaLength() override { return unknownLength; }
    void SetUnknownAreaLength(int32_t length) override {
        unknownLength = length;
        // settingsWrites counts calls to this setter, so a test can confirm that the length is
        // written once.
        ++settingsWrites;
    }
    void SetDetailShownSetting(bool shown) override { detailShown = shown; }
    TargetAccess* Target() override { return target; }
    Clipboard* GetClipboard() override { return &clipboard; }
    void LoadDataFile(int which) override { loads.push_back(which); }
    std::string DataFilePath() override { return "/tmp/Data_Dec16_10-00-00.kvo"; }
    void UpdateTables() override { ++tableUpdates; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowOptions() override {}
    void ShowHelp() override {}
    void WindowClosed() override { ++closed; }

    MemMapEnvironment env{0x520, 0, "IdleTask"};
    uint32_t state = 0;
    bool mpuPresent = false;
    bool mpuSetting = false;
    int32_t unknownLength = 0;
    int settingsWrites = 0;
    bool detailShown = false;
    int closed = 0;
    int tableUpdates = 0;
    std::vector<std::string> messages;
    std::vector<int> loads;
    RecordingClipboard clipboard;
    TargetAccess* target = nullptr;
};

// A live target whose every byte reads 0xA5.
class LivePort : public TargetPort {
  public:
    bool IsUp() const override { return true; }
    bool Read(uint32_t, std::span<uint8_t> destination, uint32_t, uint32_t) override {
        std::fill(destination.begin(), destination.end(), uint8_t{0xA5});
        return true;
    }
    // Writes always fail, and symbol lookups always find nothing. Only reads are needed for dumps.
    bool Write(uint32_t, std::span<const uint8_t>, uint32_t) override { return false; }
    std::optional<TargetSymbol> LookUp(const std::string&, uint32_t) override { return {}; }
};

class MemMapWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A 0x1000-byte SDAR region with a 44-byte (0x2C) task region inside it, starting at
        // offset 0x100.
        model.AddRegion(0x20000000, 0x1000, 0, 0, 0x200000, "SDAR");
        model.AddRegion(0x20000100, 0x2C, 0, 0, 0x400001, "TaskOne");
        Open();
    }
    // A new window on the model, showing everything in the lower band.
    void Open() {
        // The old window is destroyed before the new one is created, so only one frame is working
        // on the model at any time.
        frame.reset();
        frame = std::make_unique<CMemMapWindowFrame>(model, session);
        frame->resize(1200, 860);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // The loop zooms out until zooming out is disabled, and stops after 50 steps in any case.
        for (int i = 0; i < 50 && frame->View().ZoomOutEnabled(); ++i)
            frame->Command(kCmdZoomOut);
    }
    void TearDown() override { frame.reset(); }

    QPoint LowerPointOf(const std::string& name) {
        for (const DisplayEntry& e : model.DisplayList()) {
            if (e.region.name == name) {
                return QPoint((e.region.lower.left + e.region.lower.right) / 2,
                              (e.region.lower.top + e.region.lower.bottom) / 2);
            }
        }
        // The result is (-1, -1) when no entry has the name. Tests check x before clicking at that
        // point.
        return QPoint(-1, -1);
    }

    MemoryMapModel model;
    FakeSession session;
    std::unique_ptr<CMemMapWindowFrame> frame;
};

TEST_F(MemMapWindowTest, BuildsTheModelAndPaintsTheMap) {
    // Building the model when the window opens stores 1 as the session's memory map state.
    EXPECT_EQ(session.state, 1u);
    EXPECT_EQ(frame->windowTitle(), "Memory Map Overview   (v5.2.0.035)");
    const QImage image = frame->Canvas()->grab().toImage();
    // The SDAR's top bar in the upper band.
    EXPECT_EQ(image.pixelColor(20, 195), QColor(0xDD, 0xEE, 0xFE));
    // Both actions are disabled here: the model has no RAM-range record, and the session reports
    // no MPU.
    EXPECT_FALSE(frame->Action(kCmdAllRam)->isEnabled());
    EXPECT_FALSE(frame->Action(kCmdDarOrMpu)->isEnabled());
}

TEST_F(MemMapWindowTest, DoubleClickOpensADumpAndCopyFillsTheClipboard) {
    const QPoint at = LowerPointOf("TaskOne");
    ASSERT_GE(at.x(), 0);
    QTest::mouseDClick(frame->Canvas(), Qt::LeftButton, Qt::NoModifier, at);
    CMemMapDataDialog* dialog = frame->Dumps().Dialog(1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "TaskOne");
    // 44 bytes: start ruler, two lines, the split third line around the end ruler.
    ASSERT_EQ(dialog->List()->count(), 6);
    EXPECT_TRUE(dialog->List()->item(4)->text().startsWith("-----end"));
    dialog->PressCopy();
    EXPECT_NE(session.clipboard.Text().find("\r\n-----end"), std::string::npos);
    dialog->PressUp();
    // At 16 bytes per line, moving up by 2048 bytes adds 2048 / 16 = 128 lines above the bytes
    // that were on screen.
    EXPECT_EQ(dialog->Dump().DumpStart(), 0x20000100u - 2048);
    // The same bytes stay on top: 128 new lines come first (as far as the list scrolls).
    EXPECT_TRUE(dialog->List()->item(128)->text().startsWith("-----start"));
    EXPECT_EQ(dialog->TopLine(), std::min(128, dialog->List()->verticalScrollBar()->maximum()));
    dialog->hide();
    // A closed dialog's slot is used again.
    QTest::mouseDClick(frame->Canvas(), Qt::LeftButton, Qt::NoModifier, at);
    // Double-clicking the same spot again shows the hidden dialog in slot 1 instead of creating a
    // new one.
    EXPECT_EQ(frame->Dumps().Dialog(1), dialog);
    EXPECT_TRUE(dialog->isVisible());
}

// Without a live target the dump lists counting bytes: the dialog says so
// above the list; with one it lists the target's bytes and says nothing.
TEST_F(MemMapWindowTest, DumpWithoutALiveTargetSaysItsBytesAreMadeUp) {
    const QPoint at = LowerPointOf("TaskOne");
    QTest::mouseDClick(frame->Canvas(), Qt::LeftButton, Qt::NoModifier, at);
    CMemMapDataDialog* counting = frame->Dumps().Dialog(1);
    ASSERT_NE(counting, nullptr);
    EXPECT_TRUE(counting->SourceNote()->isVisible());
    EXPECT_TRUE(counting->SourceNote()->text().startsWith("No live target"));
    // With no target, byte i of the dump buffer holds the value i, so byte 1 reads 0x01.
    EXPECT_EQ(counting->Dump().Buffer()[1], 0x01);
    // The note sits above the list.
    EXPECT_LT(counting->SourceNote()->geometry().bottom(), counting->List()->geometry().top());

    LivePort port;
    TargetAccess target(&port);
    session.target = &target;
    Open();
    QTest::mouseDClick(frame->Canvas(), Qt::LeftButton, Qt::NoModifier, LowerPointOf("TaskOne"));
    CMemMapDataDialog* live = frame->Dumps().Dialog(1);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->Dump().Buffer()[1], 0xA5);
    EXPECT_FALSE(live->SourceNote()->isVisible());
    // The pointer is cleared because port and target are locals that are destroyed when the test
    // body ends, while the session lives on in the fixture.
    session.target = nullptr;
}

TEST_F(MemMapWindowTest, DoubleClickOnUnmarkedMemoryFixesTheLengthSetting) {
    const QPoint task = LowerPointOf("TaskOne");
    const QPoint gap(task.x(), 530);  // middle bar: nothing there
    QTest::mouseDClick(frame->Canvas(), Qt::LeftButton, Qt::NoModifier, gap);
    // A double click on memory that no region covers stores a length of 500, starting from the
    // fixture's 0, and dumps that many bytes under the title "unknown".
    EXPECT_EQ(session.unknownLength, 500);
    EXPECT_EQ(session.settingsWrites, 1);
    CMemMapDataDialog* dialog = frame->Dumps().Dialog(1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "unknown");
    EXPECT_EQ(dialog->Dump().DumpSize(), 500u);
}

TEST_F(MemMapWindowTest, DetailWindowFollowsThePointer) {
    frame->Command(kCmdDetailWindow);
    ASSERT_NE(frame->DetailWindow(), nullptr);
    EXPECT_TRUE(frame->Action(kCmdDetailWindow)->isChecked());
    QTest::mouseMove(frame->Canvas(), LowerPointOf("TaskOne"));
    QApplication::processEvents();
    ASSERT_FALSE(frame->DetailWindow()->Lines().empty());
    EXPECT_EQ(frame->DetailWindow()->Lines()[0], "TaskOne");
    QTest::mouseMove(frame->Canvas(), QPoint(600, 400));
    QApplication::processEvents();
    // When the pointer is outside every bar, the second line shows a hint instead of details of a
    // region.
    EXPECT_EQ(frame->DetailWindow()->Lines()[1], "Move cursor inside the bars.");
    frame->close();
    // Closing the frame saves whether the detail window was shown and reports the close to the
    // session once.
    EXPECT_TRUE(session.detailShown);
    EXPECT_EQ(session.closed, 1);
}

TEST_F(MemMapWindowTest, DataFileCommandsResetTheWindow) {
    frame->Command(kCmdZoomIn);
    frame->Command(kCmdNextDataFile);
    frame->Command(kCmdPreviousDataFile);
    // Next passes 1 and previous passes -1 to LoadDataFile. Each command also clears the reference
    // line.
    EXPECT_EQ(session.loads, (std::vector<int>{1, -1}));
    EXPECT_FALSE(frame->View().Reference().has_value());
}

}  // namespace
}  // namespace kvo
