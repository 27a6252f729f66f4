// kvotool serve as the viewer's peer on the window bus: the "Tracelens Live"
// window that logs the viewer's announcements, and runs that write a new
// capture, name it in the settings and post UWM_REFRESH to the viewer's
// windows. Each test has its own data folder, runtime folder and channel.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "serve_process_fixture.h"
#include "viewer/app/registered_messages.h"
#include "viewer/capture/event_trace.h"
#include "viewer/platform/message_registry.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/window_bus.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

// Bound on each wait in these tests for a log line or a posted message.
constexpr uint32_t kWaitMs = 20000;
// Title used for a window on the bus that the refresh test registers, so serve has a viewer window
// to post to.
constexpr char kEventBufferTitle[] = "Tracelens Event Buffer   (v5.2.0.035)";

class ServeLiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::IsExecutable(test::kKvotoolPath))
            GTEST_SKIP() << "kvotool not built";
        // The folder path is empty when the temporary folder could not be made, so the test stops
        // here.
        ASSERT_FALSE(dir.Path().empty());
        home = dir.File("home");
        runtime = dir.File("run");
        fs::create_directory(home);
        fs::create_directory(runtime);
        // The runtime folder is made owner-only before the bus is opened under it.
        chmod(runtime.c_str(), 0700);
        bus = std::make_unique<WindowBus>(runtime + "/tracelens-windows");
        // Message numbers are looked up by name, so the test and serve agree on them without fixed
        // values.
        startingUp = RegisterWindowMessage(kUwmStartingUp);
        shuttingDown = RegisterWindowMessage(kUwmShuttingDown);
        refresh = RegisterWindowMessage(kUwmRefresh);
        shutdown = RegisterWindowMessage(kUwmShutdown);
        optionChanged = RegisterWindowMessage(kUwmRudOptionChg);
    }

    bool StartServe(std::vector<std::string> args) {
        // A fresh suffix per start gives each test its own channel objects, and --remove-objects
        // has serve delete them on exit.
        suffix = test::UniqueName("ServeLive");
        const std::vector<std::string> channel = {"--suffix", suffix, "--mutex", suffix + "M",
                                                  "--remove-objects"};
        args.insert(args.begin(), channel.begin(), channel.end());
        // TRACELENS_HOME and XDG_RUNTIME_DIR point serve at this test's folders, so it shares the
        // bus and the settings file with the test; a start only succeeds once serve logs its live
        // window.
        return serve.Start(args, {{"TRACELENS_HOME", home}, {"XDG_RUNTIME_DIR", runtime}}) &&
               serve.WaitForLine("live: window", kWaitMs).has_value();
    }

    // Waits for the next message posted to `window`.
    std::optional<BusMessage> NextMessage(BusWindow& window) {
        // Reads at most one pending message per poll and returns as soon as one arrives, or
        // nullopt after kWaitMs.
        std::optional<BusMessage> got;
        test::WaitUntil(
            [&] {
                for (const BusMessage& m : window.ReadPending(1))
                    got = m;
                return got.has_value();
            },
            kWaitMs);
        return got;
    }

    RecentDataFileSettings Recent() const {
        RecentDataFileSettings recent;
        // Reads back the recent-files section of the settings file that serve writes in the home
        // folder.
        ReadSection(home + "/Tracelens.ini", RecentDataFilesDirectives(recent),
                    kRecentDataFilesSection);
        return recent;
    }

    // Sends "run" and returns the path of the capture it wrote.
    std::string Run() {
        // Only lines logged after this point are searched, so an earlier run's wrote line is not
        // matched again.
        const std::size_t from = serve.Lines().size();
        serve.Send("run");
        const std::optional<std::string> line = serve.WaitForLine(": wrote ", kWaitMs, from);
        if (!line)
            return {};
        // The path sits between ": wrote " (8 characters) and the next " (", so "run 1: wrote
        // /h/Data_1.kvo (...)" yields "/h/Data_1.kvo".
        const std::size_t start = line->find(": wrote ") + 8;
        return line->substr(start, line->find(" (", start) - start);
    }

    test::ServeTempDir dir;
    std::string home;
    std::string runtime;
    std::string suffix;
    std::unique_ptr<WindowBus> bus;
    test::ServeProcess serve;
    // Message numbers, filled in by SetUp before any test uses them.
    uint32_t startingUp = 0, shuttingDown = 0, refresh = 0, shutdown = 0, optionChanged = 0;
};

TEST_F(ServeLiveTest, LiveWindowIsFindableAndLogsWhatTheViewerPosts) {
    ASSERT_TRUE(StartServe({})) << serve.Log();
    // The live window is found by part of its title.
    const std::optional<std::string> live = bus->FindWindow(kLiveWindowTitlePart);
    ASSERT_TRUE(live.has_value());

    struct Case {
        BusMessage message;
        const char* logged;
    };
    // Each message is logged by name with both parameters; a number with no known name is logged
    // as #number, and the option-change message also shows wParam as an event mask.
    const Case cases[] = {
        {{startingUp, 2, 119}, "live: UWM_STARTINGUP wParam=2 lParam=119"},
        {{optionChanged, 0x1F, 4}, "live: UWM_RUD_OPTION_CHG wParam=31 lParam=4 (event mask 0x1F)"},
        {{shuttingDown, 6, 119}, "live: UWM_SHUTTINGDOWN wParam=6 lParam=119"},
        {{1034, 0, 0}, "live: #1034 wParam=0 lParam=0"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(bus->Post(*live, c.message), PostResult::kSent);
        EXPECT_TRUE(serve.WaitForLine(c.logged, kWaitMs)) << c.logged << "\n" << serve.Log();
    }

    EXPECT_EQ(serve.Quit(), 0) << serve.Log();
    // After quitting, the live window is gone from the bus.
    EXPECT_FALSE(bus->FindWindow(kLiveWindowTitlePart).has_value());
    // --remove-objects took the channel's objects away.
    const std::string block = "/dev/shm/" + suffix + "ShareMem1." + std::to_string(getuid());
    EXPECT_FALSE(fs::exists(block));
}

// A bus folder of ours left open to others (0755) is made private again, so
// the live window registers and the viewer finds it.
TEST_F(ServeLiveTest, LooseBusFolderIsMadePrivateAndTheLiveWindowRegisters) {
    const std::string folder = runtime + "/tracelens-windows";
    // mkdir's mode is cut by the umask, so chmod sets exactly 0755 before serve starts.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_TRUE(StartServe({})) << serve.Log();
    EXPECT_TRUE(serve.WaitForLine("live: window \"", kWaitMs).has_value()) << serve.Log();
    EXPECT_TRUE(bus->FindWindow(kLiveWindowTitlePart).has_value());
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Only the permission bits are compared: the folder must end up owner-only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ServeLiveTest, RunWritesANewCaptureNamesItAndRefreshesTheViewerWindows) {
    // The window is registered before serve starts, so the very first run already has a window to
    // post to.
    std::unique_ptr<BusWindow> viewer = bus->RegisterWindow(kEventBufferTitle);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(StartServe({"--version", "4.4.1", "--records", "3000", "--seed", "7"}))
        << serve.Log();

    const std::string first = Run();
    ASSERT_FALSE(first.empty()) << serve.Log();
    // With no data path given, captures go to the home folder and are named with the Data_ prefix.
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(home));
    const std::string firstName = fs::path(first).filename().string();
    EXPECT_EQ(firstName.rfind("Data_", 0), 0u);
    // The run records the folder, names the file as current and as the first entry, and moves the
    // index to 1.
    RecentDataFileSettings recent = Recent();
    EXPECT_EQ(recent.dataPath, home);
    EXPECT_EQ(recent.currentDataFile, firstName);
    EXPECT_EQ(recent.dataFile[0], firstName);
    EXPECT_EQ(recent.dataFileIndex, 1);

    const std::optional<BusMessage> posted = NextMessage(*viewer);
    ASSERT_TRUE(posted.has_value()) << serve.Log();
    // Each run posts UWM_REFRESH with wParam 1 and lParam 0 to the registered window.
    EXPECT_EQ(*posted, (BusMessage{refresh, 1, 0}));

    RecordingNotifier notifier;
    EventTrace trace(notifier);
    // The written capture reads back and carries the kernel version given as --version 4.4.1, read
    // as 0x441.
    ASSERT_EQ(trace.ReadDataFile(first), ReadStatus::kRead);
    EXPECT_EQ(trace.kernelVersion(), 0x441u);

    // The next run, in the same second or not, gets a file of its own.
    const std::string second = Run();
    ASSERT_FALSE(second.empty()) << serve.Log();
    EXPECT_NE(second, first);
    EXPECT_TRUE(fs::exists(first));
    recent = Recent();
    EXPECT_EQ(recent.currentDataFile, fs::path(second).filename().string());
    // The second run's file fills the next entry and the index moves to 2, while the first file
    // stays on disk.
    EXPECT_EQ(recent.dataFile[1], recent.currentDataFile);
    EXPECT_EQ(recent.dataFileIndex, 2);
    EXPECT_EQ(NextMessage(*viewer), (BusMessage{refresh, 1, 0}));

    // The refresh command passes its number as wParam, and the shutdown command posts the shutdown
    // message.
    serve.Send("refresh 0");
    EXPECT_EQ(NextMessage(*viewer), (BusMessage{refresh, 0, 0}));
    serve.Send("shutdown");
    EXPECT_EQ(NextMessage(*viewer), (BusMessage{shutdown, 0, 0}));
    EXPECT_EQ(serve.Quit(), 0) << serve.Log();
}

TEST_F(ServeLiveTest, RunsOnTheirOwnAndKeepsTheOtherSettings) {
    {
        // Settings of the viewer that a run must leave alone.
        ConfigSettings configs;
        configs.clientFontSize = 17;
        std::vector<Directive> table = ConfigsDirectives(configs);
        // A result above 0 from WriteSection is taken as a successful write.
        ASSERT_GT(WriteSection(home + "/Tracelens.ini", table, kConfigsSection), 0);
    }
    // A folder given in another spelling is named plainly in the settings.
    ASSERT_TRUE(StartServe(
        {"--runs", "2", "--interval", "0.1", "--records", "500", "--data-path", home + "/./"}))
        << serve.Log();
    ASSERT_TRUE(serve.WaitForLine("run 2: wrote", kWaitMs)) << serve.Log();
    EXPECT_TRUE(test::WaitUntil(
        [&] { return serve.Count("UWM_REFRESH wParam=1 posted to 0 window(s)") == 2; }, kWaitMs));
    std::size_t captures = 0;
    // Exactly two captures in the folder show that each run wrote one file.
    for (const auto& entry : fs::directory_iterator(home))
        captures += entry.path().extension() == ".kvo" ? 1 : 0;
    EXPECT_EQ(captures, 2u);
    // The path given as home/./ is stored as the home folder itself.
    EXPECT_EQ(Recent().dataPath, home);
    ConfigSettings configs;
    ReadSection(home + "/Tracelens.ini", ConfigsDirectives(configs), kConfigsSection);
    // The configs section written before the runs survives both runs' settings writes.
    EXPECT_EQ(configs.clientFontSize, 17);
    EXPECT_EQ(serve.Quit(), 0);
}

TEST_F(ServeLiveTest, DataPathTheSettingsCannotHoldIsRefused) {
    // The settings reader would cut the folder at ';' and name another one.
    const std::string odd = dir.File("a;b");
    fs::create_directory(odd);
    ASSERT_TRUE(StartServe({"--data-path", odd})) << serve.Log();
    serve.Send("run");
    EXPECT_TRUE(serve.WaitForLine("cannot be named in the settings file", kWaitMs)) << serve.Log();
    // The run is refused before writing: the folder stays empty and no settings file appears.
    EXPECT_TRUE(fs::is_empty(odd));
    EXPECT_FALSE(fs::exists(home + "/Tracelens.ini"));
    EXPECT_EQ(serve.Quit(), 0);
}

TEST_F(ServeLiveTest, CommandErrorsAreReportedAndServingGoesOn) {
    // The data path does not exist, so run fails while serving carries on.
    ASSERT_TRUE(StartServe({"--data-path", dir.File("missing")})) << serve.Log();
    // Each command is paired with the line it must log; with no viewer running, ping gets no
    // acknowledgement, and a 2000-character line is refused as too long.
    const std::pair<std::string, std::string> cases[] = {
        {"run", "run: failed: the data path"},
        {"run 0", "error: run takes a count"},
        {"start -3", "error: start takes a window kind"},
        {"notice 9", "error: notice takes 4 or 5"},
        {"refresh x", "error: refresh takes a number"},
        {"bogus", "error: unknown command"},
        {std::string(2000, 'x'), "error: command line too long"},
        {"ping", "link: command 8 to the viewer not acknowledged"},
        {"status", "status: link up"},
        {"reset", "reset: tl_ready = 0x11223344"},
    };
    for (const auto& [command, logged] : cases) {
        serve.Send(command);
        EXPECT_TRUE(serve.WaitForLine(logged, kWaitMs)) << logged << "\n" << serve.Log();
    }
    EXPECT_EQ(serve.Quit(), 0);
}

}  // namespace
}  // namespace kvo
