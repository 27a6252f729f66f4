// The bridge and the capture command against a real GDB server: QEMU's
// gdbstub on an emulated Cortex-M3 board (mps2-an385) whose RAM holds a
// simulated target image and whose firmware is a vector table and a
// branch-to-self.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "child_process_fixture.h"
#include "elf_writer_fixture.h"
#include "tools/kvotool/bridge/gdb_remote_client.h"
#include "tools/kvotool/bridge/target_capture.h"
#include "tools/kvotool/sim/trace_image.h"
#include "viewer/app/option_dlg.h"
#include "viewer/kernel/target_access.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/link/channel_target_port.h"
#include "viewer/link/link_thread.h"
#include "viewer/platform/byte_order.h"
#include "viewer_start_up_fixture.h"

namespace kvo {
namespace {

using test::ChildProcess;

constexpr char kQemu[] = "/usr/bin/qemu-system-arm";
// The wait comes from the shared process fixture, so QEMU, the bridge and the capture get the same
// start-up allowance.
constexpr uint32_t kWaitMs = test::kProcessStartMs;

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream state after the write is false when the file could not be opened or fully
    // written.
    return static_cast<bool>(out);
}

// Initial stack pointer above the image, reset vector to 0x8 (Thumb), and
// there "b ." (0xE7FE).
std::vector<uint8_t> LoopingFirmware() {
    std::vector<uint8_t> code(12, 0);
    // The initial stack pointer is the first vector, set above the RAM image.
    StoreLe32(code.data(), TargetImageBuilder::kRamBase + 2 * TargetImageBuilder::kRamSize);
    // Bit 0 set marks the reset handler as Thumb code, which Cortex-M requires; the handler itself
    // is at 0x8.
    StoreLe32(code.data() + 4, 0x9);
    StoreLe16(code.data() + 8, 0xE7FE);
    return code;
}

class QemuBridgeTest : public ::testing::Test {
  protected:
    // The board with the simulated image of a kernel release in its RAM,
    // halted at reset.
    void Boot(uint32_t kernelVersion) {
        // An ASSERT here returns only from Boot, so each caller checks HasFatalFailure afterwards.
        ASSERT_EQ(access(kQemu, X_OK), 0) << "qemu-system-arm is missing (./run installs it)";
        sim::TracedTargetOptions traced;
        traced.kernelVersion = kernelVersion;
        ASSERT_EQ(sim::BuildTracedTarget(traced, image_), "");
        std::vector<uint8_t> ram(TargetImageBuilder::kRamSize);
        ASSERT_TRUE(image_.Peek(TargetImageBuilder::kRamBase, ram));
        // QEMU's generic loader device copies this RAM dump to kRamBase; the firmware file goes to
        // address 0.
        ASSERT_TRUE(WriteFile(folder_.File("ram.bin"), ram));
        ASSERT_TRUE(WriteFile(folder_.File("fw.bin"), LoopingFirmware()));
        // The bridge and the capture find kvo_evben and the other kernel symbols through this ELF.
        ASSERT_TRUE(test::WriteSymbolElf(folder_.File("fw.elf"), test::SymbolsOf(image_)));

        gdbPort_ = test::FreeLoopbackPort();
        ASSERT_NE(gdbPort_, 0);
        char ramLoader[96];
        std::snprintf(ramLoader, sizeof ramLoader, "loader,file=%s,addr=0x%X",
                      folder_.File("ram.bin").c_str(), TargetImageBuilder::kRamBase);
        // -S keeps the CPU stopped at reset until a debugger lets it run; -gdb opens the gdbstub
        // on the chosen loopback port.
        ASSERT_TRUE(qemu_.Start(
            {kQemu, "-M", "mps2-an385", "-nographic", "-monitor", "none", "-serial", "none", "-S",
             "-gdb", "tcp:127.0.0.1:" + std::to_string(gdbPort_), "-device",
             "loader,file=" + folder_.File("fw.bin") + ",addr=0x0", "-device", ramLoader},
            {}, folder_.File("qemu.log")));
    }

    // The bridge to QEMU, halting the running firmware for each request.
    void StartBridge() {
        // A unique suffix keeps the channel and mutex names of this bridge apart from other tests
        // running at the same time.
        suffix_ = test::UniqueSuffix("Qemu");
        ASSERT_TRUE(
            bridge_.Start({test::kKvotool, "bridge", "--gdb",
                           "127.0.0.1:" + std::to_string(gdbPort_), "--elf", folder_.File("fw.elf"),
                           "--halt-for-reads", "--suffix", suffix_, "--mutex", suffix_ + "Lock"},
                          {}, folder_.File("bridge.log")));
        // Both log lines are needed: the first shows QEMU's gdbstub answered, the second that
        // viewers can connect.
        ASSERT_TRUE(bridge_.WaitForLog("gdb: connected", kWaitMs)) << bridge_.Log() << qemu_.Log();
        ASSERT_TRUE(bridge_.WaitForLog("link: serving on channel", kWaitMs)) << bridge_.Log();
    }

    uint32_t Address(const std::string& name) const { return image_.Symbol(name)->address; }

    test::TempFolder folder_;
    SimulatedTarget image_;
    uint16_t gdbPort_ = 0;
    std::string suffix_;
    ChildProcess qemu_;
    ChildProcess bridge_;
};

TEST_F(QemuBridgeTest, ViewerStartUpAndEventSwitchWriteReachTheBoard) {
    Boot(0x520);
    // Boot's assertions only leave Boot, so the test stops here when one of them failed.
    if (HasFatalFailure())
        return;
    StartBridge();
    ChildProcess serve;
    const std::string serveSuffix = test::UniqueSuffix("Serve");
    // A second server built from the same image gives the record the bridged one must equal.
    ASSERT_TRUE(test::StartServe(serve, 0x520, folder_, serveSuffix));

    const test::StartUpResult served = test::ViewerStartUp(serveSuffix);
    const test::StartUpResult bridged = test::ViewerStartUp(suffix_);
    ASSERT_TRUE(served.ok);
    ASSERT_TRUE(bridged.ok) << bridge_.Log();
    EXPECT_EQ(bridged.kernelVersion, 0x520u);
    EXPECT_TRUE(bridged.record == served.record) << "the same record through either server";

    // The options dialog clears an event switch; the mask goes to kvo_evben.
    RecordingNotifier linkMessages;
    // The link uses the bridge's suffix, so the dialog's writes go through the bridge to QEMU.
    StartLink(test::ClientOptions(suffix_, &linkMessages));
    ChannelTargetPort port;
    TargetAccess access(&port);
    ConfigSettings configs;
    uint32_t mask = 0;
    KernelConfigRecord record = bridged.record;
    OptionDlgContext context;
    context.configs = &configs;
    context.eventBufEnable = &mask;
    context.record = &record;
    context.target = &access;
    OptionDlgModel dialog(OptionLayoutFor(0x520), context);
    dialog.Initialise();
    ASSERT_TRUE(dialog.switchesEnabled());
    uint32_t cleared = 0;
    // Clears the first switch that is checked and that the dialog accepts; cleared holds its bit
    // and stays 0 when none worked.
    for (const EventSwitch& s : kEventSwitches) {
        if (cleared == 0 && dialog.IsChecked(s.bit) && dialog.SwitchClicked(s.bit, false))
            cleared = s.bit;
    }
    ASSERT_NE(cleared, 0u);
    StopLink();
    // The bridge must exit cleanly before the test opens its own gdbstub connection below.
    bridge_.Signal(SIGTERM);
    ASSERT_EQ(bridge_.WaitExit(kWaitMs), 0) << bridge_.Log();

    // Straight from QEMU, past the bridge.
    bridge::GdbRemoteClient gdb;
    ASSERT_EQ(gdb.Connect("127.0.0.1", gdbPort_, bridge::Deadline(kWaitMs)), "");
    uint8_t word[4] = {};
    ASSERT_EQ(gdb.ReadMemory(Address("kvo_evben"), word, bridge::Deadline(kWaitMs)),
              bridge::GdbStatus::kOk);
    // Only the cleared bit may differ from the mask the image was built with.
    EXPECT_EQ(LoadLe32(word), image_.PeekU32(Address("kvo_evben")) & ~cleared);
    ASSERT_EQ(gdb.ReadMemory(Address("tl_ready"), word, bridge::Deadline(kWaitMs)),
              bridge::GdbStatus::kOk);
    EXPECT_EQ(LoadLe32(word), 119u) << "the viewer's handshake landed";
}

// `kvotool capture --gdb` against the board lists (`kvotool events`) exactly
// as the capture taken in process from the image the board was loaded with.
class QemuCaptureTest : public QemuBridgeTest, public ::testing::WithParamInterface<uint32_t> {
  protected:
    // Runs `kvotool events` on a capture and returns its output, which it also writes next to the
    // capture.
    std::string Listing(const std::string& path) {
        ChildProcess events;
        EXPECT_TRUE(events.Start({test::kKvotool, "events", path}, {}, path + ".txt"));
        EXPECT_EQ(events.WaitExit(4 * kWaitMs), 0) << events.Log();
        return events.Log();
    }
};

TEST_P(QemuCaptureTest, CaptureFromTheBoardListsAsTheOneFromTheImage) {
    Boot(GetParam());
    if (HasFatalFailure())
        return;
    ChildProcess capture;
    ASSERT_TRUE(capture.Start(
        {test::kKvotool, "capture", "--gdb", "127.0.0.1:" + std::to_string(gdbPort_), "--elf",
         folder_.File("fw.elf"), "--halt-for-reads", "-o", folder_.File("board.kvo")},
        {}, folder_.File("capture.log")));
    // The capture is given four start-up waits because it has to connect, halt and read the whole
    // kernel state over gdb.
    ASSERT_EQ(capture.WaitExit(4 * kWaitMs), 0) << capture.Log() << qemu_.Log();

    RecordingNotifier notifier;
    // The reference capture is taken in process from image_, the same image whose RAM was loaded
    // into the board.
    const bridge::TargetCaptureResult direct = bridge::TargetCapture(image_, notifier).Take();
    ASSERT_TRUE(direct.ok) << direct.error;
    ASSERT_TRUE(direct.capture.WriteTo(folder_.File("image.kvo")));
    const std::string listing = Listing(folder_.File("board.kvo"));
    // More than 100 lines ensures that two empty or failed listings cannot pass as equal.
    EXPECT_GT(std::count(listing.begin(), listing.end(), '\n'), 100) << listing;
    EXPECT_EQ(listing, Listing(folder_.File("image.kvo")));
}

// One test per kernel release, named "v" plus the version in decimal, e.g. 0x520 gives "v1312".
INSTANTIATE_TEST_SUITE_P(
    EveryKernel,
    QemuCaptureTest,
    ::testing::Values(0x400, 0x401, 0x410, 0x420, 0x430, 0x431, 0x440, 0x441, 0x500, 0x510, 0x520),
    [](const auto& info) { return "v" + std::to_string(info.param); });

}  // namespace
}  // namespace kvo
