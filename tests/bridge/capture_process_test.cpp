// `kvotool capture` (and `kvotool bridge`) as processes against the fake
// OpenOCD Tcl server: the capture lists (`kvotool events`) exactly as one
// taken in process from the same image; without -o it goes into the data
// path, is named in the settings, the viewer's windows are told and the
// viewer is started; the bridge serves the viewer's start-up; a refused
// read or bad arguments write nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process_fixture.h"
#include "elf_writer_fixture.h"
#include "fake_openocd_server_fixture.h"
#include "tools/kvotool/bridge/target_capture.h"
#include "tools/kvotool/sim/trace_image.h"
#include "viewer/app/registered_messages.h"
#include "viewer/platform/message_registry.h"
#include "viewer/platform/window_bus.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer_start_up_fixture.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;

// Start-up allowance shared by the waits here; a whole kvotool run gets four times this.
constexpr uint32_t kWaitMs = test::kProcessStartMs;

// Outcome of one kvotool run; exitCode stays -1 when the process could not be started, did not
// exit in time or ended by a signal.
struct ToolRun {
    int exitCode = -1;
    std::string output;
};

// Runs the kvotool binary with `args` after it and `env` added, waits for it to exit, and returns
// its code with the whole log, standard output and error together.
ToolRun RunKvotool(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env,
                   const std::string& log) {
    ChildProcess tool;
    std::vector<std::string> argv = {test::kKvotool};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun run;
    if (!tool.Start(argv, env, log))
        return run;
    run.exitCode = tool.WaitExit(4 * kWaitMs);
    run.output = tool.Log();
    return run;
}

class CaptureProcessTest : public ::testing::Test {
  protected:
    // Builds the traced image, writes an ELF carrying the image's own symbols and starts the
    // server over that same image, so the tool reads the memory the in-process capture reads; a
    // failed ASSERT here ends the test before its body runs.
    void SetUp() override {
        sim::TracedTargetOptions options;
        options.kernelVersion = 0x430;
        ASSERT_EQ(sim::BuildTracedTarget(options, image_), "");
        ASSERT_TRUE(test::WriteSymbolElf(folder_.File("fw.elf"), test::SymbolsOf(image_)));
        ASSERT_TRUE(server_.Start());
    }

    // Arguments pointing kvotool at the server's loopback port and at the ELF; each test appends
    // them after its own.
    std::vector<std::string> Endpoint() const {
        return {"--openocd", "127.0.0.1:" + std::to_string(server_.Port()), "--elf",
                folder_.File("fw.elf")};
    }

    // `kvotool events` of a file.
    std::string Listing(const std::string& path) {
        // The listing is the tool's output, logged beside the file as `path`.txt and read back
        // from there.
        const ToolRun run = RunKvotool({"events", path}, {}, path + ".txt");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }

    // The capture taken in process, straight from the image.
    std::string DirectCapture() {
        RecordingNotifier notifier;
        // Reads the image directly, without the server, giving the reference that the tool's
        // capture must match.
        const bridge::TargetCaptureResult direct = bridge::TargetCapture(image_, notifier).Take();
        EXPECT_TRUE(direct.ok) << direct.error;
        const std::string path = folder_.File("direct.kvo");
        EXPECT_TRUE(direct.capture.WriteTo(path));
        // Returns the path rather than the capture so the reference goes through the same `kvotool
        // events` listing.
        return path;
    }

    test::TempFolder folder_;
    SimulatedTarget image_;
    test::FakeOpenOcdServer server_{image_};
};

TEST_F(CaptureProcessTest, CaptureThroughOpenOcdListsAsTheOneTakenFromTheImage) {
    std::vector<std::string> args = {"capture", "-o", folder_.File("taken.kvo")};
    const std::vector<std::string> endpoint = Endpoint();
    args.insert(args.end(), endpoint.begin(), endpoint.end());
    const ToolRun run = RunKvotool(args, {}, folder_.File("capture.log"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string listing = Listing(folder_.File("taken.kvo"));
    // More than 100 lines, so two empty or failed listings cannot pass the comparison below just
    // by being equal.
    EXPECT_GT(std::count(listing.begin(), listing.end(), '\n'), 100);
    EXPECT_EQ(listing, Listing(DirectCapture()));
    // rfind with position 0 tests for a prefix: no command the server received may begin with
    // write_memory.
    for (const std::string& command : server_.Commands())
        EXPECT_NE(command.rfind("write_memory", 0), 0u) << "a capture writes nothing";
}

TEST_F(CaptureProcessTest, WithoutOutputTheCaptureIsNamedInTheSettingsAndTheViewerIsTold) {
    const std::string home = folder_.File("home");
    const std::string runtime = folder_.File("run");
    fs::create_directory(home);
    fs::create_directory(runtime);
    chmod(runtime.c_str(), 0700);
    // Registered before reading: the bus drops messages of unknown names.
    const uint32_t refresh = RegisterWindowMessage(kUwmRefresh);
    // The tool is given this same folder as XDG_RUNTIME_DIR, so the window it notifies is the one
    // registered here.
    WindowBus bus(runtime + "/tracelens-windows");
    std::unique_ptr<BusWindow> viewer = bus.RegisterWindow("Tracelens Event Buffer   (v5.2.0.035)");
    ASSERT_TRUE(viewer);

    // A stand-in viewer that notes how it was started.
    const std::string viewerArgs = folder_.File("viewer-args");
    const std::string fakeViewer = folder_.File("viewer.sh");
    // The script writes its arguments as one line to `viewerArgs`, which the loop below waits for.
    std::ofstream(fakeViewer) << "#!/bin/sh\necho \"$@\" > " << viewerArgs << "\n";
    chmod(fakeViewer.c_str(), 0755);

    // There is no -o here, so the capture goes into the data path and the viewer is started with
    // the extra argument -2.
    std::vector<std::string> args = {"capture", "--start-viewer", "-2", "--viewer", fakeViewer};
    const std::vector<std::string> endpoint = Endpoint();
    args.insert(args.end(), endpoint.begin(), endpoint.end());
    const ToolRun run = RunKvotool(args, {{"TRACELENS_HOME", home}, {"XDG_RUNTIME_DIR", runtime}},
                                   folder_.File("capture.log"));
    ASSERT_EQ(run.exitCode, 0) << run.output;

    RecentDataFileSettings recent;
    // Only the recent-data-files section of Tracelens.ini under the given home is read back.
    ReadSection(home + "/Tracelens.ini", RecentDataFilesDirectives(recent),
                kRecentDataFilesSection);
    EXPECT_EQ(recent.dataPath, home);
    // The current file is named relative to the data path and must start with Data_; its full path
    // is rebuilt below.
    ASSERT_EQ(recent.currentDataFile.rfind("Data_", 0), 0u) << run.output;
    const std::string written = home + "/" + recent.currentDataFile;
    EXPECT_EQ(Listing(written), Listing(DirectCapture()));

    const std::vector<BusMessage> posted = viewer->ReadPending(4);
    // Exactly one message was posted to the registered window: the refresh, with 1 and 0.
    ASSERT_EQ(posted.size(), 1u) << run.output;
    EXPECT_EQ(posted[0], (BusMessage{refresh, 1, 0}));

    std::string started;
    // Up to 200 tries of 20 ms, about 4 s, because the viewer may write its arguments after
    // kvotool has already exited.
    for (int i = 0; i < 200 && started.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(viewerArgs);
        std::getline(in, started);
    }
    EXPECT_EQ(started, written + " -2") << "the viewer, for the new capture, outlives kvotool";
}

// The same back end serves the viewer's live start-up through the bridge;
// its handshake writes land in the image.
TEST_F(CaptureProcessTest, BridgeOverOpenOcdServesTheViewerStartUp) {
    // A unique suffix keeps this bridge's channel and mutex names apart from those of other runs.
    const std::string suffix = test::UniqueSuffix("Ocd");
    std::vector<std::string> args = {test::kKvotool, "bridge",  "--suffix",
                                     suffix,         "--mutex", suffix + "Lock"};
    const std::vector<std::string> endpoint = Endpoint();
    args.insert(args.end(), endpoint.begin(), endpoint.end());
    ChildProcess bridge;
    ASSERT_TRUE(bridge.Start(args, {}, folder_.File("bridge.log")));
    // The viewer start-up only begins once the bridge logs that its channel is served.
    ASSERT_TRUE(bridge.WaitForLog("link: serving on channel", kWaitMs)) << bridge.Log();

    const test::StartUpResult started = test::ViewerStartUp(suffix);
    ASSERT_TRUE(started.ok) << bridge.Log();
    EXPECT_EQ(started.kernelVersion, 0x430u);
    // The handshake's write to tl_ready went through the server into the image's memory.
    EXPECT_EQ(image_.PeekU32(image_.Symbol("tl_ready")->address), 119u);
    EXPECT_NE(bridge.Log().find("openocd: connected to"), std::string::npos) << bridge.Log();
    // SIGTERM must end the bridge with exit code 0.
    bridge.Signal(SIGTERM);
    EXPECT_EQ(bridge.WaitExit(kWaitMs), 0) << bridge.Log();
}

TEST_F(CaptureProcessTest, RefusedReadUnwritableFileOrBadArgumentsWriteNothing) {
    const TargetSymbol buffer = *image_.Symbol("tl_evbuf");
    // A behaviour over the first byte of tl_evbuf makes the capture's read of the buffer fail; the
    // tool must exit with 1, name the symbol and leave no output file.
    server_.SetBehaviour({buffer.address, buffer.address + 1, -1, false});
    std::vector<std::string> args = {"capture", "-o", folder_.File("refused.kvo")};
    const std::vector<std::string> endpoint = Endpoint();
    args.insert(args.end(), endpoint.begin(), endpoint.end());
    const ToolRun refused = RunKvotool(args, {}, folder_.File("refused.log"));
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("tl_evbuf"), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(folder_.File("refused.kvo")));

    // Back to the default behaviour; args[2] is the value after -o, now inside a folder that does
    // not exist.
    server_.SetBehaviour({});
    args[2] = folder_.File("no-such-folder/taken.kvo");
    const ToolRun unwritable = RunKvotool(args, {}, folder_.File("unwritable.log"));
    EXPECT_EQ(unwritable.exitCode, 1) << unwritable.output;
    EXPECT_NE(unwritable.output.find("cannot write"), std::string::npos) << unwritable.output;

    // Usage errors exit with 2, unlike the failures above, which exit with 1; each must print its
    // complaint.
    struct Case {
        std::vector<std::string> args;
        const char* complaint;
    };
    const Case cases[] = {
        {{"capture", "--elf", "fw.elf"}, "--gdb HOST:PORT or --openocd HOST:PORT is required"},
        {{"capture", "--gdb", "h:1", "--openocd", "h:2", "--elf", "x"}, "give one of"},
        {{"capture", "--openocd", "h:1", "--elf", "x", "--halt-for-reads"}, "for GDB servers"},
        {{"capture", "--gdb", "nohost", "--elf", "x"}, "wants HOST:PORT"},
        {{"capture", "--gdb", "h:1", "--elf", "x", "--symbol", "nope=y"}, "no role 'nope'"},
        {{"capture", "--gdb", "h:1", "--elf", "x", "-o", "f.kvo", "--start-viewer", "-2"},
         "go without it"},
    };
    for (const Case& c : cases) {
        // Every run reuses bad.log, but the child opens it truncated, so the output holds only
        // that run.
        const ToolRun run = RunKvotool(c.args, {}, folder_.File("bad.log"));
        EXPECT_EQ(run.exitCode, 2) << c.complaint;
        EXPECT_NE(run.output.find(c.complaint), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace kvo
