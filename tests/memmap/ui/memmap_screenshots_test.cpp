// Pictures of the memory map for people to look at: with KVO_SCREENSHOT_DIR
// set, writes memmap_normal.png, memmap_mpu.png, memmap_dump.png,
// memmap_detail.png and memmap_icons.png there from the demo capture. Skipped without it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/kernel/session_state.h"
#include "viewer/memmap/memmap_environment.h"
#include "viewer/memmap/ui/memmap_toolbar_icons.h"
#include "viewer/memmap/ui/memmap_window_frame.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// The demo capture as the application would present it; the MPU may be
// switched on so that both modes can be shown.
class DemoSession : public MemMapSession {
  public:
    // The memory map state starts from the value stored in the capture's session configuration.
    explicit DemoSession(EventTrace& trace)
        : trace_(trace),
          sources_(trace),
          memoryMapState_(SessionState::From(trace.config()).memoryMapState) {}

    MemMapEnvironment Environment() override {
        // The environment is derived from the loaded capture's configuration, its text sources and
        // its kernel version, so the window shows the demo's real names.
        return MakeMemMapEnvironment(trace_.config(), sources_.handles(), trace_.kernelVersion());
    }
    uint32_t MemoryMapState() override { return memoryMapState_; }
    void SetMemoryMapState(uint32_t value) override { memoryMapState_ = value; }
    bool MpuPresent() override { return mpuPresent; }
    bool TargetBigEndian() override { return false; }
    bool MpuSetting() override { return mpuSetting; }
    void SetMpuSetting(bool on) override { mpuSetting = on; }
    int32_t UnknownAreaLength() override { return 0; }
    void SetUnknownAreaLength(int32_t) override {}
    void SetDetailShownSetting(bool) override {}
    // There is no target, so the window runs without a live connection to any target.
    TargetAccess* Target() override { return nullptr; }
    Clipboard* GetClipboard() override { return &clipboard_; }
    void LoadDataFile(int) override {}
    std::string DataFilePath() override { return "DataDemo.kvo"; }
    void UpdateTables() override {}
    void ShowMessage(const std::string&) override {}
    void ShowOptions() override {}
    void ShowHelp() override {}
    void WindowClosed() override {}

    // These are public so a test can choose whether an MPU exists and whether MPU mode starts on.
    // By default it exists and is switched off.
    bool mpuPresent = true;
    bool mpuSetting = false;

  private:
    EventTrace& trace_;
    CaptureTextSources sources_;
    uint32_t memoryMapState_;
    RecordingClipboard clipboard_;
};

class MemMapScreenshots : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("KVO_SCREENSHOT_DIR");
        // Pictures are written only when a folder is named. An empty value counts as not set.
        if (dir == nullptr || *dir == '\0')
            GTEST_SKIP() << "KVO_SCREENSHOT_DIR is not set";
        dir_ = dir;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_)));
        std::random_device random;
        // A fresh home folder, made unique by a random number and the process id, keeps settings
        // written by the window away from the user's own. The previous TRACELENS_HOME value is
        // saved so TearDown can put it back.
        home_ = std::filesystem::temp_directory_path() /
                ("memmap-shots-" + std::to_string(random()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_);
        if (const char* old = std::getenv("TRACELENS_HOME"))
            oldHome_ = old;
        ::setenv("TRACELENS_HOME", home_.c_str(), 1);

        trace_ = std::make_unique<EventTrace>(notifier_);
        ASSERT_TRUE(
            Loaded(trace_->ReadDataFile(std::string(KVO_SOURCE_DIR) + "/demo/DataDemo.kvo")));
        // The region table from the demo capture must be loaded into the model before the frame is
        // built on top of it.
        ASSERT_GT(model_.LoadRegions(trace_->regionTable(), trace_->regionCount()), 0u);
        session_ = std::make_unique<DemoSession>(*trace_);
        frame_ = std::make_unique<CMemMapWindowFrame>(model_, *session_);
        frame_->resize(1200, 800);
        frame_->show();
        // The frame is only grabbed after it has been exposed, so the grab contains painted
        // pixels.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    }

    void TearDown() override {
        // Objects are released in reverse order of dependency: the frame refers to the session,
        // and the session refers to the trace.
        frame_.reset();
        session_.reset();
        trace_.reset();
        if (oldHome_)
            ::setenv("TRACELENS_HOME", oldHome_->c_str(), 1);
        else
            ::unsetenv("TRACELENS_HOME");
        std::error_code ignored;
        // home_ is still empty if SetUp skipped the test early. Passing an error code means a
        // failed removal does not throw during teardown.
        if (!home_.empty())
            std::filesystem::remove_all(home_, ignored);
    }

    void Keep(QWidget& widget, const char* name) {
        // Pending events are processed so that queued repaints are finished before the widget is
        // grabbed.
        QApplication::processEvents();
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_TRUE(image.save(QDir(QString::fromStdString(dir_)).filePath(name))) << name;
    }

    // A point in the lower band inside the first entry that `wanted` accepts.
    template <typename Pred>
    std::optional<QPoint> LowerPoint(Pred wanted) const {
        for (const DisplayEntry& e : model_.DisplayList()) {
            const RegionRect& r = e.region.lower;
            // Entries less than 4 pixels wide in the lower band are skipped, so the midpoint falls
            // inside the bar.
            if (r.right - r.left >= 4 && wanted(e.region))
                return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        return std::nullopt;
    }

    std::string dir_;
    std::filesystem::path home_;
    std::optional<std::string> oldHome_;
    RecordingNotifier notifier_;
    MemoryMapModel model_;
    std::unique_ptr<EventTrace> trace_;
    std::unique_ptr<DemoSession> session_;
    std::unique_ptr<CMemMapWindowFrame> frame_;
};

TEST_F(MemMapScreenshots, NormalAndMpuModes) {
    // A reference line and a current address make the text lines show.
    const QPoint inside(frame_->Canvas()->width() / 3, 537);
    // A right click inside the canvas sets the reference line, and the pointer moved 40 pixels to
    // the right sets the current address.
    QTest::mouseClick(frame_->Canvas(), Qt::RightButton, Qt::NoModifier, inside);
    QTest::mouseMove(frame_->Canvas(), inside + QPoint(40, 0));
    Keep(*frame_, "memmap_normal.png");

    // This switches MPU mode on. It is possible because DemoSession reports that an MPU is
    // present.
    frame_->Command(kCmdDarOrMpu);
    EXPECT_TRUE(frame_->Action(kCmdDarOrMpu)->isChecked());
    Keep(*frame_, "memmap_mpu.png");
}

TEST_F(MemMapScreenshots, DumpDialog) {
    std::optional<QPoint> at =
        LowerPoint([](const MemoryRegion& r) { return (r.type & 0x40000u) != 0; });
    if (!at)
        at = LowerPoint([](const MemoryRegion&) { return true; });
    ASSERT_TRUE(at.has_value());
    QTest::mouseDClick(frame_->Canvas(), Qt::LeftButton, Qt::NoModifier, *at);
    // Slot 1 holds the first dump dialog opened by a double click.
    CMemMapDataDialog* dialog = frame_->Dumps().Dialog(1);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    Keep(*dialog, "memmap_dump.png");
}

TEST_F(MemMapScreenshots, DetailWindow) {
    const std::optional<QPoint> at =
        LowerPoint([](const MemoryRegion& r) { return r.name.find("heap") != std::string::npos; });
    ASSERT_TRUE(at.has_value());
    frame_->Command(kCmdDetailWindow);
    ASSERT_NE(frame_->DetailWindow(), nullptr);
    QTest::mouseMove(frame_->Canvas(), *at);
    QApplication::processEvents();
    ASSERT_FALSE(frame_->DetailWindow()->Lines().empty());
    Keep(*frame_->DetailWindow(), "memmap_detail.png");
}

// This list is shared by the icon sheet and by the check that every toolbar command has its own
// distinct picture.
constexpr MemMapCommand kToolbarCommands[] = {
    kCmdOpenDataFile, kCmdPreviousDataFile, kCmdNextDataFile, kCmdDetailWindow, kCmdZoomOut,
    kCmdZoomIn,       kCmdAllRam,           kCmdDarOrMpu,     kCmdOptions,      kCmdHelp};

TEST_F(MemMapScreenshots, ToolbarIcons) {
    // The window icon at 16, 32 and 64 pixels on top; below, each toolbar
    // picture at 1x, at 2x and enlarged three times, on white and on grey.
    constexpr int kCell = 76;
    // Ten commands at 76 pixels each make a sheet 760 pixels wide. Three rows make it 228 pixels
    // high.
    const int n = static_cast<int>(std::size(kToolbarCommands));
    QImage sheet(n * kCell, 3 * kCell, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    const QIcon window = MemMapWindowIcon();
    for (int k = 0; k < 3; ++k) {
        // 16 << k gives 16, 32 and 64 pixels for k = 0, 1 and 2.
        const int size = 16 << k;
        p.drawImage(QRect(4 + k * kCell, 4, size, size),
                    window.pixmap(QSize(size, size)).toImage());
    }
    // The third row is filled grey before any icons are drawn, so the icons drawn in that row
    // appear on grey, while row 1 keeps the white fill.
    p.fillRect(0, 2 * kCell, sheet.width(), kCell, QColor(212, 212, 212));
    for (int i = 0; i < n; ++i) {
        const QPixmap one = MemMapToolbarPixmap(kToolbarCommands[i], 1);
        const QPixmap two = MemMapToolbarPixmap(kToolbarCommands[i], 2);
        for (int row = 1; row <= 2; ++row) {
            const int x = i * kCell + 4;
            const int y = row * kCell + 4;
            p.drawPixmap(x, y, one);
            // The 1x picture is 16 pixels wide, so the 2x copy goes 24 pixels to its right. The
            // copy enlarged to 48 pixels goes 22 pixels below.
            p.drawPixmap(x + 24, y, two);
            p.drawImage(QPoint(x, y + 22), one.toImage().scaled(48, 48));
        }
    }
    p.end();
    EXPECT_TRUE(sheet.save(QDir(QString::fromStdString(dir_)).filePath("memmap_icons.png")));
}

// The toolbar itself, without the screenshot folder.
TEST(MemMapToolbarIcons, EveryCommandHasItsOwnPictureAndTip) {
    std::vector<QImage> seen;
    for (MemMapCommand command : kToolbarCommands) {
        const QIcon icon = MemMapToolbarIcon(command);
        ASSERT_FALSE(icon.isNull()) << command;
        const QImage one = MemMapToolbarPixmap(command, 1).toImage();
        const QImage two = MemMapToolbarPixmap(command, 2).toImage();
        EXPECT_EQ(one.size(), QSize(16, 16)) << command;
        EXPECT_EQ(two.size(), QSize(32, 32)) << command;
        EXPECT_STRNE(MemMapToolbarTip(command), "") << command;
        // Something was drawn, and it differs from every other picture.
        int opaque = 0;
        for (int y = 0; y < one.height(); ++y) {
            for (int x = 0; x < one.width(); ++x)
                opaque += qAlpha(one.pixel(x, y)) > 128 ? 1 : 0;
        }
        EXPECT_GT(opaque, 30) << command;
        for (const QImage& other : seen)
            EXPECT_NE(one, other) << command;
        seen.push_back(one);
    }
    // Command value 1 has no toolbar picture, so its icon is null. A scale of 0 likewise gives a
    // null pixmap.
    EXPECT_TRUE(MemMapToolbarIcon(MemMapCommand(1)).isNull());
    EXPECT_TRUE(MemMapToolbarPixmap(kCmdHelp, 0).isNull());
    EXPECT_STREQ(MemMapToolbarTip(kCmdHelp), "Tracelens Memory Map Tool Help");
}

}  // namespace
}  // namespace kvo
