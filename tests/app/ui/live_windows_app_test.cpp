// The program's windows on simulator captures with a live target behind the
// session: the heap control block of kernels 4.3.0 to 4.4.0 in the memory
// map, the stack figures after the started capture is loaded again, the
// memory map's messages and placement, and the main window's status pane
// following the file commands of another window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "app_fixture.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "viewer/app/registered_messages.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/main_frame.h"
#include "viewer/eventbuffer/ui/log_frame.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/memmap/ui/memmap_window_frame.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/platform/str_format.h"
#include "viewer/platform/window_bus.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/ui/qt_placement_window.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/ui/mem_usage_window.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

class LiveWindowsTest : public ::testing::Test {
  protected:
    ~LiveWindowsTest() override {
        app_.reset();
        Settle();
    }

    // A simulator capture of `kernel` in the data folder; `current` names it
    // in the settings as the plug-in does.
    std::string Capture(uint32_t kernel, const std::string& name, bool current = true) {
        sim::GenOptions options;
        options.kernelVersion = kernel;
        options.records = 3000;
        const std::string path = JoinPath(world_.home(), name);
        EXPECT_TRUE(sim::GenerateCapture(options, path).ok) << name;
        if (current) {
            RecentDataFileSettings recent;
            recent.dataPath = world_.home();
            recent.currentDataFile = name;
            auto table = RecentDataFilesDirectives(recent);
            WriteSection(SettingsFilePath(), table, kRecentDataFilesSection);
        }
        return path;
    }

    // The application with a target of `kernel` behind its link.
    void Launch(uint32_t kernel) {
        SimulatedTargetConfig config;
        config.kernelVersion = kernel;
        layout_ = TargetImageBuilder(config).Build(target_);
        AppServices services{&notifier_, &dialogs_, &clipboard_, false};
        services.targetPort = &target_;
        app_ = std::make_unique<ChronoscopeApp>(services);
    }

    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Handles events until `done` holds (false when it never does).
    static bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i)
            QTest::qWait(10);
        return done();
    }
    // Waits until the window of `kind` has been replaced by a new one.
    bool WaitForNewWindow(int kind, QWidget* old) {
        const QPointer<QWidget> before(old);
        return WaitFor([&] {
            return app_->Window(kind) != nullptr &&
                   (before.isNull() || app_->Window(kind) != before.data());
        });
    }

    CMemMapWindowFrame* MemoryMap() const {
        return qobject_cast<CMemMapWindowFrame*>(app_->Window(kKindMemoryMap));
    }

    app_test::AppWorld world_;
    SimulatedTarget target_;
    SimulatedTargetLayout layout_;
    RecordingNotifier notifier_;
    ScriptedFileDialogs dialogs_;
    RecordingClipboard clipboard_;
    std::unique_ptr<ChronoscopeApp> app_;
};

class HeapControlWindows : public LiveWindowsTest,
                           public ::testing::WithParamInterface<uint32_t> {};

TEST_P(HeapControlWindows, MemoryMapShowsItAndTheOtherWindowsHaveTheirData) {
    const uint32_t kernel = GetParam();
    Capture(kernel, "Data_Heap.kvo");
    Launch(kernel);
    ASSERT_TRUE(app_->Start({"chronoscope", "doc", "-5"}));
    ASSERT_TRUE(app_->Session().LiveTarget());
    CMemMapWindowFrame* map = MemoryMap();
    ASSERT_NE(map, nullptr);

    // The target's control block, beside the one the capture carries (the
    // simulator lays its captures out apart from the target's image).
    const uint32_t address = target_.Symbol("kvo_heap")->address;
    const auto& list = app_->Session().memoryMap().DisplayList();
    const auto isTargetHeap = [address](const DisplayEntry& e) {
        return e.region.name == "kvo_heap" && e.region.start == address;
    };
    ASSERT_EQ(std::count_if(list.begin(), list.end(), isTargetHeap), 1);
    const auto heap = std::find_if(list.begin(), list.end(), isTargetHeap);
    const uint32_t size = kernel >= 0x440 ? 24 : 20;
    EXPECT_EQ(heap->region.size, size);
    EXPECT_EQ(heap->region.end, address + size - 1);
    EXPECT_EQ(heap->region.type, 0x400001u);
    // It lies inside the map's segments, so the bands draw it.
    const auto& segments = app_->Session().memoryMap().Segments();
    EXPECT_TRUE(std::any_of(segments.begin(), segments.end(), [&](const MemorySegment& s) {
        return s.start <= heap->region.start && heap->region.end <= s.end;
    }));

    // The event buffer and resource usage windows of the same live session.
    app_->OpenAnalysisWindow(kKindEventBuffer, kLoadModeStartup);
    auto* events = qobject_cast<CLogFrame*>(app_->Window(kKindEventBuffer));
    ASSERT_NE(events, nullptr);
    EXPECT_GT(events->Log().Count(), 0);
    app_->OpenAnalysisWindow(kKindResourceUsage, kLoadModeStartup);
    auto* usage = qobject_cast<CMemUsageWindowFrame*>(app_->Window(kKindResourceUsage));
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->View().kernelVersion(), kernel);
    EXPECT_FALSE(usage->View().rows().empty());
    EXPECT_TRUE(notifier_.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Kernels,
                         HeapControlWindows,
                         ::testing::Values(0x430u, 0x431u, 0x440u),
                         [](const auto& info) { return StrFormat("K%X", info.param); });

// The plug-in started the program for a capture; loading that capture again
// marks a stack rescan, so the next Stack Usage paint measures the stacks.
TEST_F(LiveWindowsTest, StackFiguresAfterTheStartedCaptureIsLoadedAgain) {
    const std::string started = Capture(0x520, "Data_Started.kvo");
    Launch(0x520);
    ASSERT_TRUE(app_->Start({"chronoscope", "doc", "-1"}));
    ASSERT_EQ(app_->Session().modeText, started);
    ASSERT_TRUE(app_->Session().LiveTarget());
    StackScanner* scanner = app_->Session().scanner();
    ASSERT_NE(scanner, nullptr);
    scanner->SetStartDelayMs(0);

    auto* frame = qobject_cast<CSplitWindowFrame*>(app_->Window(kKindTimelines));
    ASSERT_NE(frame, nullptr);
    dialogs_.answers.push_back(started);
    frame->Command(kTlCmdOpenDataFile);
    // The file command's refresh re-creates the window.
    ASSERT_TRUE(WaitForNewWindow(kKindTimelines, frame));
    frame = qobject_cast<CSplitWindowFrame*>(app_->Window(kKindTimelines));
    ASSERT_NE(frame, nullptr);
    frame->Command(kTlCmdStackUsage);
    RecordingCanvas first;
    frame->RightPane()->PaintOn(first);
    scanner->Join();
    const SystemStackResult system = scanner->SystemStack();
    ASSERT_TRUE(system.measured);
    EXPECT_GT(system.size, 0u);

    // The next paint shows what the scan found.
    RecordingCanvas second;
    frame->RightPane()->PaintOn(second);
    EXPECT_NE(second.FindText(StrFormat("%6i/%i", static_cast<int>(system.used),
                                        static_cast<int>(system.size))),
              nullptr);
    EXPECT_TRUE(notifier_.messages.empty());
}

int CountLines(const std::string& path, const std::string& part) {
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

TEST_F(LiveWindowsTest, MemoryMapPlacesItselfAndAnswersItsMessages) {
    Capture(0x520, "Data_Map.kvo");
    {
        ConfigSettings configs;
        configs.diagnostics = 2;  // the log counts the table updates
        auto table = ConfigsDirectives(configs);
        WriteSection(SettingsFilePath(), table, kConfigsSection);
    }
    Launch(0x520);
    ASSERT_TRUE(app_->Start({"chronoscope", "doc", "-5"}));
    CMemMapWindowFrame* map = MemoryMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(QtPlacementWindow(map).GetPlacement().normal, (PlacementRect{10, 10, 1200, 800}));

    const std::string log = JoinPath(world_.home(), "LogDiagStandalone.txt");
    const int updates = CountLines(log, "UpdateTaskTable=");
    ASSERT_GT(updates, 0);
    const WindowBus bus;
    const std::string title = "Memory Map Overview";
    ASSERT_TRUE(bus.PostToTitle(title, BusMessage{kUpdateTablesWindowMessage, 0, 0}));
    EXPECT_TRUE(WaitFor([&] { return CountLines(log, "UpdateTaskTable=") == updates + 1; }));

    ASSERT_TRUE(bus.PostToTitle(title, BusMessage{app_->Messages().shutdown, 0, 0}));
    ASSERT_TRUE(WaitFor([&] { return !notifier_.messages.empty(); }));
    ASSERT_EQ(notifier_.messages.size(), 1u);
    EXPECT_EQ(notifier_.messages[0], "Mem map buf Win ShutDownMessage");
    EXPECT_EQ(MemoryMap(), map);  // the message closes nothing
}

TEST_F(LiveWindowsTest, MainStatusPaneFollowsTheFileCommandsOfAnotherWindow) {
    const std::string older = Capture(0x520, "Data_Older.kvo");
    const std::string newer = Capture(0x520, "Data_Newer.kvo", false);
    fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::seconds(60));
    Launch(0x520);
    ASSERT_TRUE(app_->Start({"chronoscope"}));
    dialogs_.answers.push_back(older);
    app_->MainFrame()->Action(kMainCmdMemoryMap)->trigger();
    Settle();
    CMemMapWindowFrame* map = MemoryMap();
    ASSERT_NE(map, nullptr);
    QLabel* pane = app_->MainFrame()->StatusPane(1);
    EXPECT_EQ(pane->text().toStdString(), older);

    map->Command(kCmdNextDataFile);
    EXPECT_EQ(app_->Session().files()->path(), newer);
    EXPECT_EQ(pane->text().toStdString(), newer);
    ASSERT_TRUE(WaitForNewWindow(kKindMemoryMap, map));
    MemoryMap()->Command(kCmdPreviousDataFile);
    EXPECT_EQ(pane->text().toStdString(), older);
}

}  // namespace
}  // namespace kvo
