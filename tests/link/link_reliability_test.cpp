// What a dead, hung or extra peer, or objects left by a crash, do to the channel.
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "link_test_support.h"
#include "viewer/link/command_channel.h"
#include "viewer/link/link_thread.h"
#include "viewer/link/object_names.h"

namespace kvo {
namespace {

using test::kHangAddress;
using test::kMemoryBase;
using test::LockedNotifier;
using test::PatternByte;
using test::PrivateNames;
using test::ServerProcess;

// Reads `size` bytes at `address` with a 3000 ms time-out and returns true only when the call
// succeeds and every byte equals PatternByte of its own address. The served image holds that
// pattern, so an answer meant for another address or size fails here.
bool ReadsPattern(CommandChannel& channel, uint32_t address, uint32_t size) {
    std::vector<uint8_t> bytes(size, 0);
    if (!channel.RequestData(bytes.data(), false, address, size, 3000))
        return false;
    for (uint32_t i = 0; i < size; ++i) {
        if (bytes[i] != PatternByte(address + i))
            return false;
    }
    return true;
}

// TearDown stops the link after each test, so the next test starts its own. names_ gives each test
// its own object names, which its destructor removes after TearDown has run.
class LinkReliability : public ::testing::Test {
  protected:
    void TearDown() override { StopLink(); }
    // Starts the link as client on this test's names and returns its channel; the callers assert
    // the channel is not null before using it.
    std::shared_ptr<CommandChannel> StartClient() {
        StartLink(names_.Options(LinkRole::kClient, &notifier_));
        return CurrentChannel();
    }

    PrivateNames names_;
    LockedNotifier notifier_;
};

// The server sleeps 400 ms on kHangAddress while the client waits only 50 ms. The next read goes
// out while that sleep is still running, so it passes only if the late answer to the abandoned
// read is not returned in its place.
TEST_F(LinkReliability, AnAnswerAfterTheTimeOutIsNotTakenForTheNextOne) {
    ServerProcess server;
    test::ServerPlan plan;
    plan.hangMs = 400;
    ASSERT_TRUE(server.Start(names_.Options(LinkRole::kServer, nullptr), plan));
    std::shared_ptr<CommandChannel> channel = StartClient();
    ASSERT_TRUE(channel);

    std::vector<uint8_t> bytes(8, 0);
    EXPECT_FALSE(channel->RequestData(bytes.data(), false, kHangAddress, 8, 50));
    // Issued while the server still works on the abandoned read.
    EXPECT_TRUE(ReadsPattern(*channel, kMemoryBase + 0x40, 64));
    // A second, shorter read after the late answer has certainly arrived checks that the channel
    // is still in step.
    EXPECT_TRUE(ReadsPattern(*channel, kMemoryBase + 0x80, 4));
}

// One client channel, never restarted, outlives a stopped server, a killed server and a new server
// on the same names.
TEST_F(LinkReliability, AHungOrKilledServerCostsOnlyTheTimeOutAndARestartedOneIsFound) {
    auto server = std::make_unique<ServerProcess>();
    ASSERT_TRUE(server->Start(names_.Options(LinkRole::kServer, nullptr)));
    std::shared_ptr<CommandChannel> channel = StartClient();
    ASSERT_TRUE(channel);
    ASSERT_TRUE(ReadsPattern(*channel, kMemoryBase, 16));

    // Stopped: nothing answers, nothing blocks.
    ASSERT_TRUE(server->Freeze());
    // While the child is stopped with SIGSTOP the link reports itself down, and a 100 ms request
    // fails within its time-out instead of blocking.
    EXPECT_FALSE(IsProcessCommWorking());
    std::vector<uint8_t> bytes(4);
    EXPECT_FALSE(channel->RequestData(bytes.data(), false, kMemoryBase, 4, 100));
    server->Thaw();

    // Killed in the middle of a request.
    ASSERT_TRUE(IsProcessCommWorking());
    std::atomic<bool> done{false};
    // The default plan hangs 30000 ms on kHangAddress, so the child is still inside that read when
    // it is killed 100 ms in. The request must then fail within its own 1000 ms time-out.
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server->Signal(SIGKILL);
        done = true;
    });
    EXPECT_FALSE(channel->RequestData(bytes.data(), false, kHangAddress, 4, 1000));
    killer.join();
    // Kill reaps the already killed child and closes its pipes, so the next ServerProcess starts
    // with nothing left of this one.
    server->Kill();

    // The objects it left behind serve the next server.
    ServerProcess next;
    // Same names as the killed server, so the new one opens the semaphores and blocks it left
    // behind, and the existing client channel must reach it.
    ASSERT_TRUE(next.Start(names_.Options(LinkRole::kServer, nullptr)));
    EXPECT_TRUE(ReadsPattern(*channel, kMemoryBase + 0x200, 100));
    EXPECT_TRUE(IsProcessCommWorking());
}

TEST_F(LinkReliability, ObjectsLeftByACrashAreReusedCleanly) {
    // Garbage a crashed pair could leave: signalled events, a half-written
    // pending request in both blocks, a block cut short.
    for (const char* base : {kRequestEvent1, kRequestEvent2, kAckEvent1, kAckEvent2}) {
        // O_CREAT with an initial count of 0 creates the semaphore or opens an existing one
        // unchanged; the two posts then leave every request and ack event with a count of at least
        // two.
        sem_t* sem = sem_open(ChannelObjectName(names_.Suffix() + base).c_str(), O_CREAT, 0600, 0);
        ASSERT_NE(sem, SEM_FAILED);
        sem_post(sem);
        sem_post(sem);
        sem_close(sem);
    }
    for (const char* base : {kShareMem1, kShareMem2}) {
        const int fd =
            shm_open(ChannelObjectName(names_.Suffix() + base).c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Sized to 32 bytes, and the header below is written from offset 0, so the block starts
        // with kCommandWriteMemory as a pending command.
        ASSERT_EQ(ftruncate(fd, 32), 0);
        uint8_t header[24] = {
            kCommandWriteMemory, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0x20, 0, 0, 0, 0, 4};
        ASSERT_EQ(write(fd, header, sizeof header), static_cast<ssize_t>(sizeof header));
        close(fd);
    }

    ServerProcess server;
    ASSERT_TRUE(server.Start(names_.Options(LinkRole::kServer, nullptr)));
    std::shared_ptr<CommandChannel> channel = StartClient();
    ASSERT_TRUE(channel);
    // 10000 bytes in one request, far more than the 32 bytes left in each block, must still come
    // back intact.
    EXPECT_TRUE(ReadsPattern(*channel, kMemoryBase, 10000));
    // The pending write in the header targets this area; an intact pattern here means it was not
    // carried out when the server started.
    EXPECT_TRUE(ReadsPattern(*channel, kMemoryBase + 0x10, 4)) << "stale write never applied";
    EXPECT_TRUE(IsProcessCommWorking());
    // Starting over these objects must not put any message in front of the user.
    EXPECT_TRUE(notifier_.Messages().empty());
}

TEST_F(LinkReliability, SecondServerAndSecondViewerDoNotMixAnswers) {
    ServerProcess first;
    ServerProcess second;
    ASSERT_TRUE(first.Start(names_.Options(LinkRole::kServer, nullptr)));
    ASSERT_TRUE(second.Start(names_.Options(LinkRole::kServer, nullptr)));
    std::shared_ptr<CommandChannel> viewer = StartClient();
    ASSERT_TRUE(viewer);
    // Another viewer: its own objects and lock file handle, as another process has.
    CommandChannel other(names_.Options(LinkRole::kClient, &notifier_));
    ASSERT_TRUE(other.Initialise());

    std::atomic<int> bad{0};
    // 150 rounds per viewer with addresses base + (i*37) % 0x1000 and sizes 1 + (i*13) % 600. For
    // example, i = 5 reads 66 bytes at base + 185. The two bases lie 0x4000 apart, so the viewers'
    // ranges never overlap and an answer delivered to the wrong viewer fails the pattern check.
    // Every tenth round also looks up kvo_Version, which FillTarget places at kMemoryBase + 0x10.
    auto hammer = [&](CommandChannel& channel, uint32_t base) {
        for (uint32_t i = 0; i < 150; ++i) {
            const uint32_t address = base + (i * 37) % 0x1000;
            const uint32_t size = 1 + (i * 13) % 600;
            if (!ReadsPattern(channel, address, size))
                ++bad;
            uint32_t symbol = 0;
            if (i % 10 == 0 && (!channel.RequestSymbol("kvo_Version", &symbol, 3000) ||
                                symbol != kMemoryBase + 0x10))
                ++bad;
        }
    };
    std::thread a([&] { hammer(*viewer, kMemoryBase); });
    std::thread b([&] { hammer(other, kMemoryBase + 0x4000); });
    a.join();
    b.join();
    // Both threads add failures to one atomic counter, so this single check covers both viewers.
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace kvo
