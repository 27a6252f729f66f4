// `kvotool bridge` end to end: a viewer-side link and kernel start-up reach a
// target behind the fake GDB server through the bridge process, and see what
// they see through `kvotool serve` on the same image.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <thread>

#include "child_process_fixture.h"
#include "elf_writer_fixture.h"
#include "fake_gdb_server_fixture.h"
#include "run_command.h"
#include "tools/kvotool/sim/trace_image.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/link/channel_target_port.h"
#include "viewer/link/link_thread.h"
#include "viewer/link/object_names.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"
#include "viewer_start_up_fixture.h"

namespace kvo {
namespace {

using test::ChildProcess;
using test::FakeGdbServer;
using test::TempFolder;

using test::ClientOptions;
using test::UniqueSuffix;
using test::ViewerStartUp;

// Millisecond timeout used for bridge start-up, log waits and the wait for exit.
constexpr uint32_t kStartMs = test::kProcessStartMs;

// A simulated image behind the fake GDB server, its ELF, and the bridge.
class BridgeProcessTest : public ::testing::Test {
  protected:
    // Builds the traced image for the version and serves it through a fake GDB server on a local
    // port. It then writes an ELF of the image's symbols and starts the bridge, waiting for its
    // serving log line. Any failed step returns false, and the unique suffix keeps the channel and
    // lock names apart from other runs.
    bool StartBridge(uint32_t kernelVersion, test::FakeGdbBehaviour behaviour = {}) {
        // The image `kvotool serve` serves for the release.
        sim::TracedTargetOptions traced;
        traced.kernelVersion = kernelVersion;
        if (!sim::BuildTracedTarget(traced, *image_).empty())
            return false;
        server_ = std::make_unique<FakeGdbServer>(*image_, behaviour);
        if (!server_->Start() ||
            !test::WriteSymbolElf(folder_.File("fw.elf"), test::SymbolsOf(*image_)))
            return false;
        suffix_ = UniqueSuffix("Bridge");
        const std::string gdb = "127.0.0.1:" + std::to_string(server_->Port());
        return bridge_.Start(
                   {test::kKvotool, "bridge", "--gdb", gdb, "--elf", folder_.File("fw.elf"),
                    "--suffix", suffix_, "--mutex", suffix_ + "Lock"},
                   {}, folder_.File("bridge.log")) &&
               bridge_.WaitForLog("link: serving on channel", kStartMs);
    }

    TempFolder folder_;
    std::unique_ptr<SimulatedTarget> image_ = std::make_unique<SimulatedTarget>();
    std::unique_ptr<FakeGdbServer> server_;
    std::string suffix_;
    ChildProcess bridge_;
};

TEST_F(BridgeProcessTest, ViewerStartUpReadsWhatServeGives) {
    // Each version gets a fresh image and bridge. serve runs the same version under its own
    // suffix, and start-up through both must read an identical kernel record.
    for (const uint32_t version : {0x520u, 0x430u}) {
        SCOPED_TRACE(version);
        image_ = std::make_unique<SimulatedTarget>();
        ASSERT_TRUE(StartBridge(version)) << bridge_.Log();

        const std::string serveSuffix = UniqueSuffix("Serve");
        ChildProcess serve;
        ASSERT_TRUE(test::StartServe(serve, version, folder_, serveSuffix));

        const test::StartUpResult served = ViewerStartUp(serveSuffix);
        const test::StartUpResult bridged = ViewerStartUp(suffix_);
        ASSERT_TRUE(served.ok);
        ASSERT_TRUE(bridged.ok) << bridge_.Log();
        EXPECT_EQ(bridged.kernelVersion, version);
        EXPECT_TRUE(bridged.record == served.record) << "the same record through either server";
        // The handshake writes went through the GDB server into the target.
        EXPECT_EQ(image_->PeekU32(image_->Symbol("tl_ready")->address), 119u);
        EXPECT_EQ(server_->Violations(), 0u);

        // The bridge must exit 0 on SIGTERM, and the server is stopped before the next version
        // replaces the image it reads.
        bridge_.Signal(SIGTERM);
        EXPECT_EQ(bridge_.WaitExit(kStartMs), 0) << bridge_.Log();
        server_->Stop();
    }
}

TEST_F(BridgeProcessTest, RefusedAndLostReadsFailThenTheBridgeReconnects) {
    test::FakeGdbBehaviour behaviour;
    // The server refuses the four bytes at RAM base + 0x40, so an 8-byte read starting two bytes
    // earlier overlaps them and must fail.
    behaviour.errorFrom = TargetImageBuilder::kRamBase + 0x40;
    behaviour.errorTo = behaviour.errorFrom + 4;
    ASSERT_TRUE(StartBridge(0x520, behaviour)) << bridge_.Log();
    RecordingNotifier linkMessages;
    StartLink(ClientOptions(suffix_, &linkMessages));
    ChannelTargetPort port;

    const uint32_t tlReady = image_->Symbol("tl_ready")->address;
    const std::optional<TargetSymbol> found = port.LookUp("tl_ready", kSymbolTimeoutMs);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->address, tlReady);
    // An unknown symbol yields an empty optional rather than a failure of the port.
    EXPECT_FALSE(port.LookUp("kvo_no_such_symbol", kSymbolTimeoutMs).has_value());

    std::array<uint8_t, 8> bytes{};
    EXPECT_FALSE(port.Read(behaviour.errorFrom - 2, bytes, 0, kReadTimeoutMs))
        << "a read the server refuses is a failed status";
    ASSERT_TRUE(port.Read(tlReady, bytes, 0, kReadTimeoutMs));
    EXPECT_EQ(LoadLe32(bytes.data()), image_->PeekU32(tlReady));
    // A little-endian 3 written through the bridge reads back from the image as 3.
    ASSERT_TRUE(port.Write(tlReady, std::array<uint8_t, 4>{3, 0, 0, 0}, kWriteTimeoutMs));
    EXPECT_EQ(image_->PeekU32(tlReady), 3u);

    // The server goes away: failed statuses, not a hang, then it comes back.
    const uint16_t gdbPort = server_->Port();
    // The port is kept so the new server listens where the bridge reconnects.
    server_->Stop();
    EXPECT_FALSE(port.Read(tlReady, bytes, 0, kReadTimeoutMs));
    EXPECT_FALSE(port.Write(tlReady, std::array<uint8_t, 1>{1}, kWriteTimeoutMs));
    server_ = std::make_unique<FakeGdbServer>(*image_);
    ASSERT_TRUE(server_->Start(gdbPort));
    bool back = false;
    // Retries up to 50 times, 100 ms apart, for about five seconds while the bridge reconnects.
    for (int i = 0; i < 50 && !back; ++i) {
        back = port.Read(tlReady, bytes, 0, kReadTimeoutMs);
        if (!back)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(back) << bridge_.Log();
    StopLink();

    // SIGTERM ends it cleanly and takes the channel's objects along.
    bridge_.Signal(SIGTERM);
    EXPECT_EQ(bridge_.WaitExit(kStartMs), 0) << bridge_.Log();
    EXPECT_NE(bridge_.Log().find("bridge: ended"), std::string::npos);
    // The channel's first shared-memory block must be gone from /dev/shm once the bridge exits.
    // The removals that follow clean up if it is not.
    const std::string block = ChannelObjectName(suffix_ + kShareMem1);
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + block)) << block;
    RemoveChannelObjects(suffix_);
    RemoveChannelLock(suffix_ + "Lock");
}

// Missing or malformed arguments exit 2, an unopenable ELF exits 1 and --help exits 0. Each case
// also looks for a phrase in the output.
TEST(BridgeCommand, RefusesIncompleteOrUnreadableArguments) {
    const struct {
        std::string args;
        int exitCode;
        std::string says;
    } cases[] = {
        {"", 2, "--gdb HOST:PORT or --openocd HOST:PORT is required"},
        {"--openocd 127.0.0.1:6666 --elf x --halt-for-reads", 2, "is for GDB servers"},
        {"--gdb localhost", 2, "--gdb wants HOST:PORT"},
        {"--gdb 127.0.0.1:3333", 2, "--elf FIRMWARE.elf is required"},
        {"--gdb 127.0.0.1:3333 --elf /nonexistent.elf", 1, "cannot open /nonexistent.elf"},
        {"--gdb 127.0.0.1:3333 --elf x --suffix ../x", 2, "--suffix wants"},
        {"--help", 0, "--halt-for-reads"},
    };
    for (const auto& c : cases) {
        const testing::CommandResult r =
            testing::RunCommandLine(test::kKvotool + " bridge " + c.args + " 2>&1");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
}

}  // namespace
}  // namespace kvo
