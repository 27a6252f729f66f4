// The channel against a real server process serving a simulated target.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "link_test_support.h"
#include "viewer/link/command_channel.h"
#include "viewer/link/link_thread.h"
#include "viewer/link/named_event.h"
#include "viewer/link/object_names.h"

namespace kvo {
namespace {

using test::kAlternateOffset;
using test::kMemoryBase;
using test::LockedNotifier;
using test::PatternByte;
using test::PrivateNames;
using test::ServerProcess;

// The exact text the client posts when a read asks for more than one request carries;
// OversizeReadIsCutTo10000AfterItsMessage matches it whole, after which only the first 10000 bytes
// are delivered.
constexpr char kReadSizeMessage[] =
    "TracelensError: RequestData() warning, the size parameter is to large";
// Posted for a write of more than 4 bytes; the write still goes out, but only its first four bytes
// reach the target.
constexpr char kWriteSizeMessage[] =
    "TracelensWarning: WriteData() warning, the max number of bytes that Kc_putval() can put is 4";

// Compares the first count bytes with the server's pattern for consecutive addresses from address;
// bytes must hold at least count entries, and anything past count is not looked at, so callers
// check their guard byte themselves.
bool MatchesPattern(const std::vector<uint8_t>& bytes, uint32_t address, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != PatternByte(address + static_cast<uint32_t>(i)))
            return false;
    }
    return true;
}

// Each test gets its own server process and client link on private names, so objects left by one
// test never meet another's.
class LinkChannel : public ::testing::Test {
  protected:
    // The server starts first so the client's start finds a peer; an ASSERT failing here skips the
    // test body.
    void SetUp() override {
        ASSERT_TRUE(server_.Start(names_.Options(LinkRole::kServer, nullptr)));
        StartLink(names_.Options(LinkRole::kClient, &notifier_));
        channel_ = CurrentChannel();
        ASSERT_TRUE(channel_);
        ASSERT_TRUE(channel_->IsReady());
    }
    // Drops the fixture's channel reference before stopping the link, then kills the server in
    // case it is still running.
    void TearDown() override {
        channel_.reset();
        StopLink();
        server_.Kill();
    }

    PrivateNames names_;
    LockedNotifier notifier_;
    ServerProcess server_;
    std::shared_ptr<CommandChannel> channel_;
};

// Covers an aligned word, a single unaligned byte, a full 10000-byte request and a read from the
// alternate space.
TEST_F(LinkChannel, ReadsDeliverTheTargetBytes) {
    struct Case {
        uint32_t address;
        uint32_t size;
        bool alternate;
    };
    const Case cases[] = {
        {kMemoryBase, 4, false},
        {kMemoryBase + 3, 1, false},
        {kMemoryBase + 0x100, 10000, false},
        {kMemoryBase + 8, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // One guard byte past the size is set to 0xEE and must survive, so the channel is shown to
        // write exactly size bytes; for size 4 the buffer holds 5 bytes and bytes[4] stays 0xEE.
        std::vector<uint8_t> bytes(c.size + 1, 0xEE);
        ASSERT_TRUE(channel_->RequestData(bytes.data(), c.alternate, c.address, c.size, 2000));
        // Alternate reads are served from the address shifted by kAlternateOffset, so the
        // {kMemoryBase + 8, 4, true} case is compared with the pattern at kMemoryBase + 8 +
        // kAlternateOffset.
        const uint32_t seen = c.alternate ? c.address + kAlternateOffset : c.address;
        EXPECT_TRUE(MatchesPattern(bytes, seen, c.size));
        EXPECT_EQ(bytes[c.size], 0xEE) << "nothing beyond the size";
    }
    EXPECT_TRUE(notifier_.Messages().empty());
}

// 10001 bytes are asked for: the call still succeeds and the size message is posted, but only
// 10000 bytes are filled, so bytes[10000] keeps its 0xEE.
TEST_F(LinkChannel, OversizeReadIsCutTo10000AfterItsMessage) {
    std::vector<uint8_t> bytes(10001, 0xEE);
    ASSERT_TRUE(channel_->RequestData(bytes.data(), false, kMemoryBase, 10001, 2000));
    EXPECT_TRUE(notifier_.Contains(kReadSizeMessage));
    EXPECT_TRUE(MatchesPattern(bytes, kMemoryBase, 10000));
    EXPECT_EQ(bytes[10000], 0xEE);
}

TEST_F(LinkChannel, FailedReadReportsFalseAndLeavesTheDestination) {
    std::array<uint8_t, 8> bytes;
    bytes.fill(0);
    // Fill the block with data first so stale bytes would show.
    std::vector<uint8_t> warm(16);
    ASSERT_TRUE(channel_->RequestData(warm.data(), false, kMemoryBase, 16, 2000));
    // Address 0x100 lies outside the served image, so the server reports failure; after the warm
    // read, any copy of stale block contents would show up as nonzero bytes here.
    EXPECT_FALSE(channel_->RequestData(bytes.data(), false, 0x00000100, 8, 2000));
    EXPECT_EQ(bytes, (std::array<uint8_t, 8>{}));
}

TEST_F(LinkChannel, SymbolsResolveOnlyWithStatusOneAndANonZeroAddress) {
    struct Case {
        std::string name;
        bool found;
        uint32_t address;
    };
    const Case cases[] = {
        {"kvo_Version", true, kMemoryBase + 0x10},
        {"kvo_missing", false, 0},
        {"kvo_zero_address", false, 0},
        // Only 78 characters count.
        {std::string(78, 'n') + "tail", true, kMemoryBase + 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address starts at a marker value so every case shows it was written: found names set
        // the resolved address, while misses, including a symbol the server reports at address
        // zero, set it to 0.
        uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(channel_->RequestSymbol(c.name, &address, 2000), c.found);
        EXPECT_EQ(address, c.address);
    }
}

TEST_F(LinkChannel, WritesLandAndAreCutTo4AfterTheMessage) {
    const uint8_t source[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    for (uint32_t size : {1u, 2u, 4u}) {
        SCOPED_TRACE(size);
        // Each size gets its own slot 8 bytes apart (size 4 writes at kMemoryBase + 0x420), and
        // five bytes are read back, so the first size bytes must match the source and the rest
        // must keep the pattern.
        const uint32_t address = kMemoryBase + 0x400 + size * 8;
        ASSERT_TRUE(channel_->WriteData(source, address, size, 2000));
        std::vector<uint8_t> back(5);
        ASSERT_TRUE(channel_->RequestData(back.data(), false, address, 5, 2000));
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(back[i], i < size ? source[i] : PatternByte(address + i)) << i;
    }
    EXPECT_TRUE(notifier_.Messages().empty());

    // A 5-byte write succeeds with the size message; back[3] == 0x44 shows four bytes landed, and
    // the fifth still holds the pattern.
    const uint32_t address = kMemoryBase + 0x500;
    ASSERT_TRUE(channel_->WriteData(source, address, 5, 2000));
    EXPECT_TRUE(notifier_.Contains(kWriteSizeMessage));
    std::vector<uint8_t> back(5);
    ASSERT_TRUE(channel_->RequestData(back.data(), false, address, 5, 2000));
    EXPECT_EQ(back[3], 0x44);
    EXPECT_EQ(back[4], PatternByte(address + 4));

    // A write outside the image is acknowledged as failed.
    EXPECT_FALSE(channel_->WriteData(source, 0x100, 4, 2000));
}

TEST_F(LinkChannel, PingAndNoticesFromTheServerAreAcknowledged) {
    EXPECT_TRUE(IsProcessCommWorking());
    // A ping from the client and notices 4, 5 and 8 from the server are all acknowledged, and none
    // of them posts a message.
    EXPECT_TRUE(channel_->SendCommand(kCommandPing, 2000));
    for (uint32_t code : {4u, 5u, 8u})
        EXPECT_TRUE(server_.Send(code, 2000)) << code;
    EXPECT_TRUE(notifier_.Messages().empty());
}

TEST_F(LinkChannel, ServerOnlyCommandsSentToTheClientAreRefusedUnanswered) {
    const char* const messages[] = {
        "TracelensError: DeliverRequestedData() function is only for the server",
        "TracelensError: DeliverWriteData() function is only for the server",
        "TracelensError: DeliverRequestedSymbol() function is only for the server",
    };
    // Codes 1 to 3 are server-side deliveries: the client posts messages[code - 1] and sends no
    // acknowledgement, so server_.Send waits out its 300 ms and returns false.
    for (uint32_t code = 1; code <= 3; ++code) {
        EXPECT_FALSE(server_.Send(code, 300)) << "not acknowledged";
        EXPECT_TRUE(notifier_.Contains(messages[code - 1])) << code;
    }
    // Unknown codes are ignored; the client's own stop code is too.
    EXPECT_FALSE(server_.Send(99, 300));
    EXPECT_FALSE(server_.Send(kCommandStopServer, 300));
    // The refused codes leave the link running, with the same channel and a working connection.
    EXPECT_EQ(CurrentChannel(), channel_);
    EXPECT_TRUE(IsProcessCommWorking());
}

TEST_F(LinkChannel, StopFromTheServerEndsTheClientLoopAndALaterStartMakesANewOne) {
    // A start while the link is already running keeps the existing channel.
    StartLink(names_.Options(LinkRole::kClient, &notifier_));
    EXPECT_EQ(CurrentChannel(), channel_) << "a second start does nothing";

    ASSERT_TRUE(server_.Send(kCommandStopClient, 2000));
    // The client loop ends asynchronously, so CurrentChannel is polled for up to 5000 ms until it
    // goes null.
    ASSERT_TRUE(test::WaitUntil([] { return CurrentChannel() == nullptr; }, 5000));
    EXPECT_FALSE(IsProcessCommWorking());

    // A start after the stop builds a different channel, and that channel serves reads.
    StartLink(names_.Options(LinkRole::kClient, &notifier_));
    std::shared_ptr<CommandChannel> next = CurrentChannel();
    ASSERT_TRUE(next);
    EXPECT_NE(next, channel_);
    EXPECT_TRUE(IsProcessCommWorking());
    std::vector<uint8_t> bytes(4);
    EXPECT_TRUE(next->RequestData(bytes.data(), false, kMemoryBase, 4, 2000));
}

TEST_F(LinkChannel, StopLinkTellsTheServerToStop) {
    channel_.reset();
    StopLink();
    EXPECT_EQ(CurrentChannel(), nullptr);
    int status = 0;
    // An exit status of 0 shows the server ended on the client's stop notice rather than being
    // killed.
    ASSERT_TRUE(server_.WaitExit(5000, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the server loop ended on the stop notice";
}

TEST(LinkChannelAlone, WithoutAPeerRequestsFailWithinTheirTimeOut) {
    PrivateNames names;
    LockedNotifier notifier;
    // No server was started here, so each request waits out its 50 ms time-out and fails with its
    // destination untouched, unlike a symbol miss, which writes 0.
    StartLink(names.Options(LinkRole::kClient, &notifier));
    std::shared_ptr<CommandChannel> channel = CurrentChannel();
    ASSERT_TRUE(channel);
    EXPECT_FALSE(IsProcessCommWorking());
    std::array<uint8_t, 4> bytes{};
    EXPECT_FALSE(channel->RequestData(bytes.data(), false, kMemoryBase, 4, 50));
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{}));
    uint32_t address = 0x1234;
    EXPECT_FALSE(channel->RequestSymbol("kvo_Version", &address, 50));
    EXPECT_EQ(address, 0x1234u) << "untouched on a time-out";
    channel.reset();
    StopLink();
    EXPECT_FALSE(IsProcessCommWorking()) << "no channel at all";
}

TEST(LinkChannelAlone, ClientRequestsInTheServerRoleAreRefused) {
    PrivateNames names;
    LockedNotifier notifier;
    // A channel in the server role refuses every client-side request and posts one message per
    // call, in call order.
    CommandChannel server(names.Options(LinkRole::kServer, &notifier));
    ASSERT_TRUE(server.Initialise());
    uint8_t bytes[4] = {};
    uint32_t address = 0;
    EXPECT_FALSE(server.RequestData(bytes, false, kMemoryBase, 4, 50));
    EXPECT_FALSE(server.RequestSymbol("kvo_Version", &address, 50));
    EXPECT_FALSE(server.WriteData(bytes, kMemoryBase, 4, 50));
    EXPECT_EQ(notifier.Messages(),
              (std::vector<std::string>{
                  "RequestData() function is only for the client",
                  "TracelensError: RequestSymbol() function is only for the client",
                  "TracelensError: WriteData() function is only for the client",
              }));
}

// Leaves a block this process may not use: another user's (as root) or
// unreadable (as anyone else).
void SpoilBlock(const std::string& name) {
    // As root the object is given to user 65534; as anyone else mode 0 denies it even to its
    // owner, so either way Initialise cannot use it.
    const int fd = shm_open(ChannelObjectName(name).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    if (geteuid() == 0)
        ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    else
        ASSERT_EQ(fchmod(fd, 0), 0);
    close(fd);
}

TEST(LinkChannelAlone, BlocksThatCannotBeMadeAreReportedAndEndTheLoop) {
    PrivateNames names;
    LockedNotifier notifier;
    SpoilBlock(names.Suffix() + kShareMem1);  // the client's send block
    SpoilBlock(names.Suffix() + kShareMem2);  // its receive block
    CommandChannel client(names.Options(LinkRole::kClient, &notifier));
    // With both blocks refused, Initialise fails and posts the Ack block's message before the
    // other one.
    EXPECT_FALSE(client.Initialise());
    EXPECT_FALSE(client.IsReady());
    EXPECT_EQ(notifier.Messages(), (std::vector<std::string>{
                                       "TracelensError: Unable to allocate shared Ack memory",
                                       "TracelensError: Unable to allocate shared memory",
                                   }));
    uint8_t bytes[4] = {};
    EXPECT_FALSE(client.RequestData(bytes, false, kMemoryBase, 4, 50));

    // A command arriving now finds no blocks: the loop says so and ends.
    NamedEvent requestIn;
    // Signalling the request event hands MainLoop a command; with no blocks mapped it posts its
    // message and returns instead of waiting for more.
    ASSERT_TRUE(requestIn.Open(ChannelObjectName(names.Suffix() + kRequestEvent1), nullptr));
    requestIn.Signal();
    client.MainLoop();
    EXPECT_TRUE(notifier.Contains(
        "MainLoop() m_pShareMemSnd or m_pSendShareMemory or m_pShareMemSndAck = 0"));
}

// A crash can leave a semaphore file too short to hold a semaphore; using it
// would end the process with a bus error. It is refused like another user's
// object, with the message of a failed allocation.
TEST(LinkChannelAlone, ShortSemaphoreFilesAreRefused) {
    // Checks sizes 0, 8 and one byte short of a sem_t, each too short to hold a semaphore.
    for (const off_t size : {off_t{0}, off_t{8}, static_cast<off_t>(sizeof(sem_t)) - 1}) {
        SCOPED_TRACE(size);
        PrivateNames names;
        LockedNotifier notifier;
        const std::string path =
            SemaphoreFilePath(ChannelObjectName(names.Suffix() + kRequestEvent1));
        // O_EXCL makes sure the short file is created by this test under its fresh private name.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);

        CommandChannel client(names.Options(LinkRole::kClient, &notifier));
        EXPECT_FALSE(client.Initialise());
        EXPECT_FALSE(client.IsReady());
        EXPECT_EQ(notifier.Messages(),
                  (std::vector<std::string>{"TracelensError: Unable to allocate shared memory"}));
        NamedEvent event;
        std::string error;
        // NamedEvent refuses the file on its own too and gives the reason in error.
        EXPECT_FALSE(event.Open(ChannelObjectName(names.Suffix() + kRequestEvent1), &error));
        EXPECT_NE(error.find("not a semaphore of this user"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kvo
