// The bridge against a real GDB server: QEMU's gdbstub on an emulated
// Cortex-M3 board (mps2-an385) whose RAM holds a simulated target image and
// whose firmware is a vector table and a branch-to-self.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "child_process_fixture.h"
#include "elf_writer_fixture.h"
#include "tools/kvotool/bridge/gdb_remote_client.h"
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
constexpr uint32_t kWaitMs = test::kProcessStartMs;

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Initial stack pointer above the image, reset vector to 0x8 (Thumb), and
// there "b ." (0xE7FE).
std::vector<uint8_t> LoopingFirmware() {
    std::vector<uint8_t> code(12, 0);
    StoreLe32(code.data(), TargetImageBuilder::kRamBase + 2 * TargetImageBuilder::kRamSize);
    StoreLe32(code.data() + 4, 0x9);
    StoreLe16(code.data() + 8, 0xE7FE);
    return code;
}

class QemuBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(access(kQemu, X_OK), 0) << "qemu-system-arm is missing (./run installs it)";
        SimulatedTargetConfig config;
        config.kernelVersion = 0x520;
        ASSERT_NE(TargetImageBuilder(config).Build(image_).kernelVersion, 0u);
        std::vector<uint8_t> ram(TargetImageBuilder::kRamSize);
        ASSERT_TRUE(image_.Peek(TargetImageBuilder::kRamBase, ram));
        ASSERT_TRUE(WriteFile(folder_.File("ram.bin"), ram));
        ASSERT_TRUE(WriteFile(folder_.File("fw.bin"), LoopingFirmware()));
        ASSERT_TRUE(test::WriteSymbolElf(folder_.File("fw.elf"), test::SymbolsOf(image_)));

        gdbPort_ = test::FreeLoopbackPort();
        ASSERT_NE(gdbPort_, 0);
        char ramLoader[96];
        std::snprintf(ramLoader, sizeof ramLoader, "loader,file=%s,addr=0x%X",
                      folder_.File("ram.bin").c_str(), TargetImageBuilder::kRamBase);
        ASSERT_TRUE(qemu_.Start(
            {kQemu, "-M", "mps2-an385", "-nographic", "-monitor", "none", "-serial", "none", "-S",
             "-gdb", "tcp:127.0.0.1:" + std::to_string(gdbPort_), "-device",
             "loader,file=" + folder_.File("fw.bin") + ",addr=0x0", "-device", ramLoader},
            {}, folder_.File("qemu.log")));
    }

    // The bridge to QEMU, halting the running firmware for each request.
    void StartBridge() {
        suffix_ = test::UniqueSuffix("Qemu");
        ASSERT_TRUE(
            bridge_.Start({test::kKvotool, "bridge", "--gdb",
                           "127.0.0.1:" + std::to_string(gdbPort_), "--elf", folder_.File("fw.elf"),
                           "--halt-for-reads", "--suffix", suffix_, "--mutex", suffix_ + "Lock"},
                          {}, folder_.File("bridge.log")));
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
    StartBridge();
    ChildProcess serve;
    const std::string serveSuffix = test::UniqueSuffix("Serve");
    ASSERT_TRUE(test::StartServe(serve, 0x520, folder_, serveSuffix));

    const test::StartUpResult served = test::ViewerStartUp(serveSuffix);
    const test::StartUpResult bridged = test::ViewerStartUp(suffix_);
    ASSERT_TRUE(served.ok);
    ASSERT_TRUE(bridged.ok) << bridge_.Log();
    EXPECT_EQ(bridged.kernelVersion, 0x520u);
    EXPECT_TRUE(bridged.record == served.record) << "the same record through either server";

    // The options dialog clears an event switch; the mask goes to kvo_evben.
    RecordingNotifier linkMessages;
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
    context.writeConfigs = [] {};
    OptionDlgModel dialog(OptionLayoutFor(0x520), context);
    dialog.Initialise();
    ASSERT_TRUE(dialog.switchesEnabled());
    uint32_t cleared = 0;
    for (const EventSwitch& s : kEventSwitches) {
        if (cleared == 0 && dialog.IsChecked(s.bit) && dialog.SwitchClicked(s.bit, false))
            cleared = s.bit;
    }
    ASSERT_NE(cleared, 0u);
    StopLink();
    bridge_.Signal(SIGTERM);
    ASSERT_EQ(bridge_.WaitExit(kWaitMs), 0) << bridge_.Log();

    // Straight from QEMU, past the bridge.
    bridge::GdbRemoteClient gdb;
    ASSERT_EQ(gdb.Connect("127.0.0.1", gdbPort_, bridge::Deadline(kWaitMs)), "");
    uint8_t word[4] = {};
    ASSERT_EQ(gdb.ReadMemory(Address("kvo_evben"), word, bridge::Deadline(kWaitMs)),
              bridge::GdbStatus::kOk);
    EXPECT_EQ(LoadLe32(word), image_.PeekU32(Address("kvo_evben")) & ~cleared);
    ASSERT_EQ(gdb.ReadMemory(Address("tl_ready"), word, bridge::Deadline(kWaitMs)),
              bridge::GdbStatus::kOk);
    EXPECT_EQ(LoadLe32(word), 119u) << "the viewer's handshake landed";
}

}  // namespace
}  // namespace kvo
