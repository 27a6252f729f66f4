// The OpenOCD Tcl back end against a small fake Tcl server: reads split into
// bounded commands, writes that land, an error reply that fails the request
// without inventing bytes, a dropped connection that fails and then comes
// back, and a reply past every bound that is cut off.
#include <gtest/gtest.h>

#include <thread>

#include "fake_openocd_server_fixture.h"
#include "tools/kvotool/bridge/openocd_target_port.h"
#include "viewer/kernel/target_image_builder.h"

namespace kvo {
namespace {

using bridge::OpenOcdTargetPort;

constexpr uint32_t kBase = TargetImageBuilder::kRamBase;
constexpr uint32_t kTimeoutMs = 1000;

class OpenOcdTargetPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Build reports kernelVersion 0 when it fails, so a nonzero value shows the image was
        // built.
        ASSERT_NE(TargetImageBuilder(SimulatedTargetConfig{}).Build(image_).kernelVersion, 0u);
        ASSERT_TRUE(server_.Start());
        port_ = std::make_unique<OpenOcdTargetPort>("127.0.0.1", server_.Port(), symbols_);
        ASSERT_TRUE(port_->Connect(kTimeoutMs));
    }

    std::vector<uint8_t> Expected(uint32_t address, std::size_t size) const {
        std::vector<uint8_t> bytes(size);
        image_.Peek(address, bytes);
        return bytes;
    }

    // image_ is declared before server_, which keeps a reference to it. port_ is declared last, so
    // it is destroyed first and disconnects before the server stops.
    SimulatedTarget image_;
    bridge::ElfSymbolTable symbols_;
    test::FakeOpenOcdServer server_{image_};
    std::unique_ptr<OpenOcdTargetPort> port_;
};

TEST_F(OpenOcdTargetPortTest, ReadsInBoundedCommandsAndWritesLand) {
    std::vector<uint8_t> bytes(2500);
    ASSERT_TRUE(port_->Read(kBase + 0x100, bytes, 0, kTimeoutMs));
    EXPECT_EQ(bytes, Expected(kBase + 0x100, bytes.size()));
    const std::vector<std::string> commands = server_.Commands();
    // 2500 bytes split into 1024 + 1024 + 452; the third command starts at 0x100 + 2048 = 0x900.
    ASSERT_EQ(commands.size(), 3u) << "1024 bytes per read_memory";
    EXPECT_EQ(commands[0], "read_memory 0x20000100 8 1024");
    EXPECT_EQ(commands[2], "read_memory 0x20000900 8 452");

    // Little-endian, so 0x78 at the lowest address reads back as 0x12345678.
    const uint8_t word[4] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_TRUE(port_->Write(kBase + 0x10, word, kTimeoutMs));
    EXPECT_EQ(server_.Commands().back(), "write_memory 0x20000010 8 {0x78 0x56 0x34 0x12}");
    EXPECT_EQ(image_.PeekU32(kBase + 0x10), 0x12345678u);

    const uint8_t five[5] = {};
    EXPECT_FALSE(port_->Write(kBase, five, kTimeoutMs)) << "at most 4 bytes";
    EXPECT_FALSE(port_->Read(kBase, bytes, 1, kTimeoutMs)) << "one memory space";
}

TEST_F(OpenOcdTargetPortTest, ErrorReplyFailsTheRequestAndKeepsTheConnection) {
    // The fields are errorFrom, errorTo, dropAfterCommands and endlessReply. The 16-byte read from
    // 0x7F8 reaches 0x808 and overlaps [0x800, 0x804); the read at 0x900 does not.
    server_.SetBehaviour({kBase + 0x800, kBase + 0x804, -1, false});
    std::vector<uint8_t> bytes(16, 0xEE);
    EXPECT_FALSE(port_->Read(kBase + 0x7F8, bytes, 0, kTimeoutMs));
    const uint8_t one[1] = {1};
    EXPECT_FALSE(port_->Write(kBase + 0x802, one, kTimeoutMs));
    EXPECT_TRUE(port_->IsUp());
    EXPECT_TRUE(port_->Read(kBase + 0x900, bytes, 0, kTimeoutMs));
    // One connection means the error replies did not make the port reconnect.
    EXPECT_EQ(server_.Connections(), 1u);
}

TEST_F(OpenOcdTargetPortTest, DroppedConnectionFailsThenTheServerIsFoundAgain) {
    // A dropAfterCommands of 0 drops the connection on the first command, then the fake resets it
    // to -1, so the reconnect is served normally and counted as the second connection.
    server_.SetBehaviour({0, 0, 0, false});
    std::vector<uint8_t> bytes(64);
    EXPECT_FALSE(port_->Read(kBase, bytes, 0, kTimeoutMs));
    EXPECT_FALSE(port_->IsUp());
    bool back = false;
    for (int i = 0; i < 40 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        back = port_->Read(kBase, bytes, 0, kTimeoutMs);
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(bytes, Expected(kBase, bytes.size()));
    EXPECT_EQ(server_.Connections(), 2u);
}

TEST_F(OpenOcdTargetPortTest, ReplyPastTheBoundIsCutOff) {
    // The reply is 1 MiB of text before its terminator, so it exceeds the port's bound on reply
    // length.
    server_.SetBehaviour({0, 0, -1, true});
    std::vector<uint8_t> bytes(4);
    EXPECT_FALSE(port_->Read(kBase, bytes, 0, kTimeoutMs));
    EXPECT_FALSE(port_->IsUp()) << "out of step: the connection is closed";
}

}  // namespace
}  // namespace kvo
