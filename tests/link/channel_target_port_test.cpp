// The kernel model's target access, live through the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link_starting_session.h"
#include "link_test_support.h"
#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/target_access.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/link/channel_target_port.h"
#include "viewer/link/link_thread.h"
#include "viewer/platform/byte_order.h"

namespace kvo {
namespace {

using test::kMemoryBase;
using test::PatternByte;

using test::LinkStartingSession;

TEST(ChannelTargetPort, TargetAccessReadsWritesAndFindsSymbolsLive) {
    test::PrivateNames names;
    test::LockedNotifier notifier;
    test::ServerProcess server;
    ASSERT_TRUE(server.Start(names.Options(LinkRole::kServer, nullptr)));
    StartLink(names.Options(LinkRole::kClient, &notifier));

    ChannelTargetPort port;
    TargetAccess access(&port);
    EXPECT_TRUE(port.IsUp());

    std::array<uint8_t, 4> expected{};
    for (uint32_t i = 0; i < 4; ++i)
        expected[i] = PatternByte(kMemoryBase + 0x10 + i);
    EXPECT_EQ(access.readWord(kMemoryBase + 0x10), LoadLe32(expected.data()));

    SymbolRecord record;
    ASSERT_TRUE(access.findSymbol("kvo_Version", record, 2));
    EXPECT_EQ(record.address, kMemoryBase + 0x10);
    EXPECT_EQ(record.width, 2u);
    EXPECT_EQ(record.value, LoadLe16(expected.data()));
    EXPECT_EQ(access.symbolWord("kvo_missing"), 0u);

    // Three bytes go as two requests; the channel carries both.
    ASSERT_TRUE(access.writeWord(kMemoryBase + 0x300, 0x00ABCDEF, 3));
    EXPECT_EQ(access.readWord(kMemoryBase + 0x300) & 0x00FFFFFF, 0x00ABCDEFu);

    const std::array<uint8_t, 5> five{1, 2, 3, 4, 5};
    EXPECT_FALSE(port.Write(kMemoryBase, five, 200)) << "the port refuses more than 4 bytes";
    EXPECT_TRUE(notifier.Messages().empty());

    StopLink();
    EXPECT_FALSE(port.IsUp());
    std::array<uint8_t, 4> bytes{};
    EXPECT_FALSE(port.Read(kMemoryBase, bytes, 0, 100));
    EXPECT_FALSE(port.LookUp("kvo_Version", 100).has_value());
    EXPECT_EQ(access.readWord(kMemoryBase + 0x10), 0u) << "no channel reads as zeros";
}

// A handle table of more than 1250 pairs or more than 2500 task words is read
// in one go; the channel carries 10000 bytes a request, so the read goes out
// in pieces and arrives whole, without the channel's size message.
TEST(ChannelTargetPort, ReadsAboveOnePayloadArriveWhole) {
    test::PrivateNames names;
    test::LockedNotifier notifier;
    test::ServerProcess server;
    ASSERT_TRUE(server.Start(names.Options(LinkRole::kServer, nullptr)));
    StartLink(names.Options(LinkRole::kClient, &notifier));
    ChannelTargetPort port;
    TargetAccess access(&port);
    for (const std::size_t size :
         {std::size_t{10000}, std::size_t{10001}, std::size_t{20000}, std::size_t{25003}}) {
        std::vector<uint8_t> bytes(size);
        const uint32_t address = kMemoryBase + 8;
        ASSERT_TRUE(access.readMemoryChecked(bytes, address)) << size;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i)
            wrong += bytes[i] != PatternByte(address + static_cast<uint32_t>(i)) ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << size;
    }
    EXPECT_TRUE(notifier.Messages().empty());
    StopLink();
}

// A kernel model reading live through the channel from a target served by
// another process.
class LiveModelTest : public ::testing::Test {
  protected:
    void TearDown() override { StopLink(); }
    // Serves the target `setup` lays out and starts the model on it.
    KernelModel& StartModel(std::function<void(SimulatedTarget&)> setup) {
        test::ServerPlan plan;
        plan.setup = std::move(setup);
        EXPECT_TRUE(server.Start(names.Options(LinkRole::kServer, nullptr), plan));
        session = std::make_unique<LinkStartingSession>(names.Options(LinkRole::kClient, &notifier),
                                                        port);
        record.ResetCaptureFields();
        model = std::make_unique<KernelModel>(record, modelMessages, *session);
        return *model;
    }

    test::PrivateNames names;
    test::LockedNotifier notifier;
    test::ServerProcess server;
    ChannelTargetPort port;
    KernelConfigRecord record;
    RecordingNotifier modelMessages;
    std::unique_ptr<LinkStartingSession> session;
    std::unique_ptr<KernelModel> model;
};

TEST_F(LiveModelTest, KernelStartUpRunsLiveAgainstAServedTarget) {
    KernelModel& live = StartModel([](SimulatedTarget& target) {
        SimulatedTargetConfig config;
        config.kernelVersion = 0x441;
        TargetImageBuilder(config).Build(target);
    });
    ASSERT_TRUE(live.CheckTarget());
    EXPECT_EQ(live.kernelVersion(), 0x441u);
    EXPECT_NE(live.tcbView(), nullptr);

    // The handshake word now says the viewer has taken over.
    std::shared_ptr<CommandChannel> channel = CurrentChannel();
    ASSERT_TRUE(channel);
    uint32_t tlReady = 0;
    ASSERT_TRUE(channel->RequestSymbol("tl_ready", &tlReady, 1000));
    uint8_t bytes[4] = {};
    ASSERT_TRUE(channel->RequestData(bytes, false, tlReady, 4, 1000));
    EXPECT_EQ(LoadLe32(bytes), 119u);
}

// A handle table of more than 1250 pairs keeps every name when read live.
TEST_F(LiveModelTest, LargeHandleTableIsReadWhole) {
    constexpr int kObjects = 1400;
    KernelModel& live = StartModel([](SimulatedTarget& target) {
        SimulatedTargetConfig config;
        for (int i = 0; i < kObjects; ++i)
            config.objects.push_back({40, "queue" + std::to_string(i)});
        TargetImageBuilder(config).Build(target);
    });
    ASSERT_TRUE(live.CheckTarget());
    ASSERT_TRUE(live.handleTable().RefreshHandles());
    const std::vector<std::string>& read = live.handleTable().names();
    ASSERT_GT(read.size(), 1250u);
    for (const std::string name : {"queue0", "queue1300", "queue1399"})
        EXPECT_NE(std::find(read.begin(), read.end(), name), read.end()) << name;
    EXPECT_TRUE(notifier.Messages().empty());
}

}  // namespace
}  // namespace kvo
