// The stack scanner through the channel against a target served by another
// process: the deeper mark is found, written back to the target's control
// block and read back; a stop ends the scan of a large stack at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "link_test_support.h"
#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/stack_scanner.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/link/channel_target_port.h"
#include "viewer/link/link_thread.h"
#include "viewer/platform/byte_order.h"

namespace kvo {
namespace {

constexpr uint32_t kHwmOffset = 40;  // 16-bit high-water mark in a 5.2 control block
constexpr uint32_t kDepth = 300;

SimulatedTargetConfig Config() {
    SimulatedTargetConfig config;
    config.kernelVersion = 0x520;
    config.tasks = {{"worker", 1, 1024, 8, SimulatedTask::kReady},
                    {"big", 1, 60000, 8, SimulatedTask::kReady},
                    {"main", 1, 512, 8, SimulatedTask::kCurrent}};
    return config;
}

const TaskRecord* FindTask(HandleTable& table, const std::string& name) {
    for (const TaskRecord& r : table.taskRecords()) {
        if (r.Name() == name)
            return &r;
    }
    return nullptr;
}

// Forwards to the channel and lets the test act on each read (the scanner's
// thread calls it).
class WatchedPort : public TargetPort {
  public:
    explicit WatchedPort(TargetPort& inner) : inner_(inner) {}
    bool IsUp() const override { return inner_.IsUp(); }
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override {
        if (onRead)
            onRead(address);
        return inner_.Read(address, destination, memorySpace, timeoutMs);
    }
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override {
        return inner_.Write(address, source, timeoutMs);
    }
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) override {
        return inner_.LookUp(name, timeoutMs);
    }
    std::function<void(uint32_t)> onRead;

  private:
    TargetPort& inner_;
};

// The model and the task records over a port.
struct LiveModel {
    explicit LiveModel(TargetPort& port) : model(record, messages) {
        record.ResetCaptureFields();
        model.state() = SessionState{};
        model.SetPort(&port);
    }
    KernelConfigRecord record;
    RecordingNotifier messages;
    KernelModel model;
};

TEST(ServedStackScan, DeeperMarkFoundWrittenBackAndStopEndsEarly) {
    // Where the task's stack lies: the same image built here.
    uint32_t stackTop = 0;
    {
        SimulatedTarget local;
        TargetImageBuilder(Config()).Build(local);
        LiveModel live(local);
        ASSERT_TRUE(live.model.CheckTarget());
        ASSERT_TRUE(live.model.RefreshControlBlocks());
        const TaskRecord* worker = FindTask(live.model.handleTable(), "worker");
        ASSERT_NE(worker, nullptr);
        stackTop = worker->stackTop();
    }

    test::PrivateNames names;
    test::LockedNotifier notifier;
    test::ServerProcess server;
    test::ServerPlan plan;
    plan.setup = [stackTop](SimulatedTarget& target) {
        TargetImageBuilder(Config()).Build(target);
        target.PokeU32(stackTop - kDepth, 0x12345678);  // the task went deeper
    };
    ASSERT_TRUE(server.Start(names.Options(LinkRole::kServer, nullptr), plan));
    StartLink(names.Options(LinkRole::kClient, &notifier));
    ChannelTargetPort port;
    WatchedPort watched(port);
    LiveModel live(watched);
    ASSERT_TRUE(live.model.CheckTarget());
    ASSERT_TRUE(live.model.RefreshControlBlocks());
    const TaskRecord* worker = FindTask(live.model.handleTable(), "worker");
    ASSERT_NE(worker, nullptr);
    const uint32_t tcb = worker->tcbAddress();
    ASSERT_LT(worker->highWater(), kDepth);

    // The scan reads the tasks in order; it is stopped at its first read of
    // the 60000-byte stack.
    const TaskRecord* big = FindTask(live.model.handleTable(), "big");
    ASSERT_NE(big, nullptr);
    const uint32_t bigFrom = big->stackStart() - live.record.StackPadSize();
    const uint32_t bigTo = big->stackTop();
    StackScanner scanner(live.model);
    scanner.SetStartDelayMs(0);
    std::atomic<int> bigReads{0};
    std::atomic<int> readsAfterStop{0};
    std::atomic<bool> stopped{false};
    watched.onRead = [&](uint32_t address) {
        if (stopped)
            ++readsAfterStop;
        if (address >= bigFrom && address < bigTo && ++bigReads == 1) {
            scanner.StopTheScanStacksThread();
            stopped = true;
        }
    };
    scanner.StartTheScanStacksThread();
    scanner.Join();
    watched.onRead = nullptr;
    EXPECT_EQ(bigReads.load(), 1);
    EXPECT_EQ(readsAfterStop.load(), 0);
    EXPECT_EQ(scanner.State(), StackScanner::kStateStopRequested);

    // The task finished before the stop keeps its new mark, on the target too.
    scanner.ApplyTaskResults(live.model.handleTable());
    EXPECT_EQ(FindTask(live.model.handleTable(), "worker")->highWater(), kDepth);
    std::array<uint8_t, 2> hwm{};
    ASSERT_TRUE(port.Read(tcb + kHwmOffset, hwm, 0, 1000));
    EXPECT_EQ(LoadLe16(hwm.data()), kDepth) << "written back to the served target";
    EXPECT_TRUE(notifier.Messages().empty());
    StopLink();
}

}  // namespace
}  // namespace kvo
