// The stack scanner against simulated targets: marks found and written back,
// the pattern rules, stopping midway, failed reads and the LSR results.

#include "viewer/kernel/stack_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

constexpr uint32_t kFill = 0xCDCDCDCD;

// Forwards to a simulated target and lets a test act on each read.
class HookedPort : public TargetPort {
  public:
    explicit HookedPort(SimulatedTarget& target) : target_(target) {}
    bool IsUp() const override { return target_.IsUp(); }
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override {
        if (onRead)
            onRead(address, static_cast<uint32_t>(destination.size()));
        return target_.Read(address, destination, memorySpace, timeoutMs);
    }
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override {
        return target_.Write(address, source, timeoutMs);
    }
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) override {
        return target_.LookUp(name, timeoutMs);
    }
    std::function<void(uint32_t, uint32_t)> onRead;

  private:
    SimulatedTarget& target_;
};

// Records the scanner's log lines, messages and repaint requests; either
// thread may call it.
class RecordingScanSession : public StackScanSession {
  public:
    void Log(const std::string& line) override {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(line);
    }
    void ShowMessage(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(text);
    }
    uint32_t Diagnostics() override { return diagnostics; }
    void RequestRepaint() override { ++repaints; }

    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<std::string> shown;
    uint32_t diagnostics = 0;
    std::atomic<int> repaints{0};
};

class StackScannerTest : public ::testing::Test {
  protected:
    void Start(uint32_t version) {
        config.kernelVersion = version;
        target = std::make_unique<SimulatedTarget>();
        layout = TargetImageBuilder(config).Build(*target);
        ASSERT_NE(layout.kernelVersion, 0u);
        port = std::make_unique<HookedPort>(*target);
        model = std::make_unique<KernelModel>(record, notifier);
        model->SetPort(port.get());
        record.ResetCaptureFields();
        model->state() = SessionState{};
        ASSERT_TRUE(model->CheckTarget());
        ASSERT_TRUE(model->RefreshControlBlocks());
        scanner = std::make_unique<StackScanner>(*model, session);
        scanner->SetStartDelayMs(0);
        repaints = 0;
        target->ClearRequestLog();
    }
    void Scan() {
        scanner->StartTheScanStacksThread();
        scanner->Join();
        scanner->ApplyTaskResults(model->handleTable());
    }
    const TaskRecord& Task(const std::string& name) {
        for (const TaskRecord& r : model->handleTable().taskRecords()) {
            if (r.Name() == name)
                return r;
        }
        ADD_FAILURE() << name;
        return model->handleTable().taskRecords()[0];
    }
    bool Logged(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // Writes of `width` bytes at `address`, as little-endian values.
    std::vector<uint32_t> WritesAt(uint32_t address, size_t width) {
        std::vector<uint32_t> values;
        for (const auto& w : target->Writes()) {
            if (w.address == address && w.bytes.size() == width) {
                uint32_t v = 0;
                for (size_t i = 0; i < width; ++i)
                    v |= uint32_t{w.bytes[i]} << (8 * i);
                values.push_back(v);
            }
        }
        return values;
    }

    SimulatedTargetConfig config;
    std::unique_ptr<SimulatedTarget> target;
    SimulatedTargetLayout layout;
    std::unique_ptr<HookedPort> port;
    KernelConfigRecord record;
    RecordingNotifier notifier;
    // Outlives the scanner, whose worker may still call it.
    RecordingScanSession session;
    std::unique_ptr<KernelModel> model;
    std::unique_ptr<StackScanner> scanner;
    std::mutex& mutex = session.mutex;
    std::vector<std::string>& log = session.log;
    std::vector<std::string>& shown = session.shown;
    uint32_t& diagnostics = session.diagnostics;
    std::atomic<int>& repaints = session.repaints;
};

TEST_F(StackScannerTest, NothingScannedWithoutStackTestOrChannel) {
    config.stackTest = false;
    Start(0x520);
    scanner->StartTheScanStacksThread();
    scanner->Join();
    EXPECT_TRUE(Logged("StartTheScanStacksThread()"));
    EXPECT_TRUE(Logged("kvo.cf.stk_enh_test is FALSE, stop scan"));
    EXPECT_EQ(target->ReadRequests(), 0u);
    EXPECT_EQ(scanner->State(), StackScanner::kStateIdle);

    config.stackTest = true;
    Start(0x520);
    target->SetUp(false);
    scanner->StartTheScanStacksThread();
    scanner->Join();
    EXPECT_TRUE(Logged("IsProcessCommWorking() is FALSE, stop scan"));
    EXPECT_EQ(target->ReadRequests(), 0u);
}

// A task that used more of its stack since the capture: the deeper mark is
// found in every release and written back with the release's width; the
// verified flag goes into the TCB of tasks that are not running.
TEST_F(StackScannerTest, DeeperMarksFoundAndWrittenBackInEveryRelease) {
    struct Case {
        uint32_t version;
        uint32_t flagOffset;
        size_t flagWidth;
        uint32_t verified;
        uint32_t hwmOffset;
        size_t hwmWidth;
    };
    for (const Case c : {Case{0x400, 9, 1, 0x2, 60, 4}, Case{0x410, 16, 4, 0x2, 36, 2},
                         Case{0x420, 20, 4, 0x2, 40, 2}, Case{0x441, 20, 2, 0x2, 40, 2},
                         Case{0x520, 20, 4, 0x400, 40, 2}}) {
        SCOPED_TRACE(c.version);
        Start(c.version);
        const TaskRecord ready = Task("taskReady");
        ASSERT_EQ(ready.highWater(), 96u);
        // The task went 200 bytes deep meanwhile.
        target->PokeU32(ready.stackTop() - 200, 0x12345678);
        Scan();
        EXPECT_EQ(Task("taskReady").highWater(), 200u);
        EXPECT_EQ(WritesAt(ready.tcbAddress() + c.hwmOffset, c.hwmWidth),
                  std::vector<uint32_t>{200});
        const uint32_t flags = Task("taskReady").flags();
        EXPECT_EQ(flags & c.verified, c.verified);
        EXPECT_EQ(WritesAt(ready.tcbAddress() + c.flagOffset, c.flagWidth),
                  std::vector<uint32_t>{
                      flags & (c.flagWidth == 4 ? 0xFFFFFFFFu : (1u << (8 * c.flagWidth)) - 1)});
        // Unchanged marks are not written; the running task's flags are not either.
        const TaskRecord& low = Task("taskLow");
        EXPECT_EQ(low.highWater(), 64u);
        EXPECT_TRUE(WritesAt(low.tcbAddress() + c.hwmOffset, c.hwmWidth).empty());
        EXPECT_TRUE(WritesAt(Task("taskMain").tcbAddress() + c.flagOffset, c.flagWidth).empty());
        // The null task is never scanned.
        EXPECT_TRUE(
            WritesAt(Task("kvo_Nulltask").tcbAddress() + c.flagOffset, c.flagWidth).empty());
        EXPECT_TRUE(Logged("PutTaskHwm() hwm =c8"));
        EXPECT_EQ(scanner->State(), StackScanner::kStateIdle);
        EXPECT_EQ(repaints.load(), 1);
    }
}

TEST_F(StackScannerTest, SystemStackMeasuredAndWrittenOnNewKernels) {
    Start(0x520);
    Scan();
    const SystemStackResult system = scanner->SystemStack();
    EXPECT_TRUE(system.measured);
    EXPECT_EQ(system.size, 1024u);
    EXPECT_EQ(system.used, 300u);
    EXPECT_EQ(WritesAt(target->Symbol("kvo_sshwm")->address, 4), std::vector<uint32_t>{300});
    EXPECT_EQ(WritesAt(target->Symbol("kvo_sshwmv")->address, 4), std::vector<uint32_t>{1});
    EXPECT_TRUE(Logged("PutSystemHwm() hwmAddr ="));
    scanner->ClearSystemStackSize();
    EXPECT_EQ(scanner->SystemStack().size, 0u);

    // 4.0.0 without system stack bounds leaves it unmeasured.
    Start(0x400);
    Scan();
    EXPECT_FALSE(scanner->SystemStack().measured);
}

TEST_F(StackScannerTest, PatternRules) {
    config.tasks = {{"untouched", 1, 256, 0, SimulatedTask::kReady},
                    {"marker", 1, 256, 16, SimulatedTask::kReady},
                    {"running", 2, 256, 8, SimulatedTask::kCurrent}};
    Start(0x520);
    const TaskRecord untouched = Task("untouched");
    const TaskRecord marker = Task("marker");
    // The kernel's marker word exactly at the stack start does not count ...
    target->PokeU32(marker.stackStart(), StackScanner::kStackStartMarker);
    // ... nor does the fill in the pad below it.
    ASSERT_EQ(target->PeekU32(untouched.stackStart() - 4), kFill);
    Scan();
    EXPECT_EQ(Task("untouched").highWater(), 0u);  // at most 4 bytes below the top
    EXPECT_EQ(Task("marker").highWater(), 16u);
    EXPECT_EQ(Task("untouched").flags() & 0x400, 0x400u);

    // The same word one word higher ends the scan: nearly the whole stack used.
    Start(0x520);
    target->PokeU32(Task("marker").stackStart() + 4, StackScanner::kStackStartMarker);
    Scan();
    EXPECT_EQ(Task("marker").highWater(), 256u - 4u);
}

TEST_F(StackScannerTest, VerifiedTasksAreRescannedOnlyWhenRunning) {
    Start(0x520);
    Scan();
    target->ClearRequestLog();
    const TaskRecord ready = Task("taskReady");
    const TaskRecord running = Task("taskMain");
    target->PokeU32(ready.stackTop() - 300, 1);
    target->PokeU32(running.stackTop() - 400, 1);
    Scan();
    EXPECT_EQ(Task("taskReady").highWater(), 96u);
    EXPECT_EQ(Task("taskMain").highWater(), 400u);
}

// Stopping while a stack is read ends the worker before its next read; the
// tasks finished before keep their new marks.
TEST_F(StackScannerTest, StopMidwayEndsBeforeTheNextRead) {
    config.tasks = {{"first", 1, 256, 8, SimulatedTask::kReady},
                    {"big", 1, 4000, 8, SimulatedTask::kReady},
                    {"last", 1, 256, 8, SimulatedTask::kCurrent}};
    Start(0x410);
    const TaskRecord first = Task("first");
    const TaskRecord big = Task("big");
    const TaskRecord last = Task("last");
    target->PokeU32(first.stackTop() - 100, 1);
    target->PokeU32(last.stackTop() - 100, 1);
    const uint32_t bigFrom = big.stackStart() - record.StackPadSize();
    int bigReads = 0;
    int readsAfterStop = 0;
    bool stopped = false;
    port->onRead = [&](uint32_t address, uint32_t size) {
        if (stopped)
            ++readsAfterStop;
        if (address >= bigFrom && address < big.stackTop() + 4) {
            EXPECT_LE(size, StackScanner::kPieceBytes);
            if (++bigReads == 1) {
                scanner->StopTheScanStacksThread();
                stopped = true;
            }
        }
    };
    Scan();
    port->onRead = nullptr;
    EXPECT_EQ(bigReads, 1);
    EXPECT_EQ(readsAfterStop, 0);
    EXPECT_EQ(Task("first").highWater(), 100u);
    EXPECT_EQ(Task("last").highWater(), 8u);
    EXPECT_TRUE(Logged("ScanStacksThread() is being aborted before it finished"));
    EXPECT_TRUE(Logged("StopTheScanStacksThread() finished"));
    EXPECT_TRUE(scanner->RescanNeeded());
    EXPECT_EQ(scanner->State(), StackScanner::kStateStopRequested);
    EXPECT_EQ(repaints.load(), 0);

    // A stop during the start delay reads no stack at all; a new start
    // scans again from the beginning.
    scanner->SetStartDelayMs(600000);
    scanner->StartTheScanStacksThread();
    target->ClearRequestLog();
    scanner->StopTheScanStacksThread();
    scanner->Join();
    EXPECT_EQ(target->ReadRequests(), 0u);
    scanner->SetStartDelayMs(0);
    Scan();
    EXPECT_EQ(Task("last").highWater(), 100u);
    EXPECT_EQ(scanner->State(), StackScanner::kStateIdle);
}

TEST_F(StackScannerTest, FailedReadEndsTheThreadWithItsMessage) {
    struct Case {
        uint32_t diagnostics;
        size_t messages;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}}) {
        Start(0x520);
        diagnostics = c.diagnostics;
        const TaskRecord low = Task("taskLow");
        target->FailReadsAt(low.stackStart(), 4);
        Scan();
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(shown.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(shown[0], "ScanStacksThread Kc_getval() timeout");
        }
        shown.clear();
        EXPECT_EQ(scanner->State(), StackScanner::kStateIdle);
        EXPECT_TRUE(scanner->LsrResults().empty());  // the LSR scan never ran
    }
    Start(0x520);
    diagnostics = 1;
    target->FailReadsAt(layout.systemStackTop, 4);
    Scan();
    EXPECT_EQ(shown, std::vector<std::string>{"ScanSystem_Stack Kc_getval() timeout"});
}

TEST_F(StackScannerTest, LsrStacksOnNewKernels) {
    Start(0x520);
    Scan();
    const std::vector<STK_SCAN_RESULT> results = scanner->LsrResults();
    ASSERT_FALSE(results.empty());
    const uint32_t lsrJ = layout.objects.at("lsrJ");
    const auto found = scanner->GetLsrStackUsage(lsrJ);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->size, 256u);
    EXPECT_EQ(found->used, 96u);
    EXPECT_FALSE(scanner->GetLsrStackUsage(0x1234).has_value());
    EXPECT_FALSE(scanner->GetLsrStackUsage(3).has_value());
    EXPECT_EQ(notifier.messages,
              std::vector<std::string>{"TracelensError: GetLsrStackUsage() lsrId=0"});

    // Kept until the results are reset: a second scan does not re-read them.
    target->PokeU32(target->PeekU32(lsrJ + 24) - 200, 1);
    Scan();
    EXPECT_EQ(scanner->GetLsrStackUsage(lsrJ)->used, 96u);
    scanner->ResetStackScanResults();
    Scan();
    EXPECT_EQ(scanner->GetLsrStackUsage(lsrJ)->used, 200u);

    Start(0x510);
    Scan();
    EXPECT_FALSE(scanner->GetLsrStackUsage(0x20000000).has_value());
    EXPECT_TRUE(scanner->LsrResults().empty());
}

TEST_F(StackScannerTest, ResultsForAReloadedTableAreDropped) {
    Start(0x520);
    target->PokeU32(Task("taskReady").stackTop() - 200, 1);
    scanner->StartTheScanStacksThread();
    scanner->Join();
    // The table changed under the scan: another task sits at that index now.
    auto& records = model->handleTable().mutableTaskRecords();
    for (TaskRecord& r : records)
        r.SetWord(TaskRecord::kTcbAddress, r.tcbAddress() + 1);
    EXPECT_EQ(scanner->ApplyTaskResults(model->handleTable()), 0);
    EXPECT_EQ(Task("taskReady").highWater(), 96u);
}

// Destroying the scanner (the session ends) stops a waiting or running
// worker instead of leaving it behind.
TEST_F(StackScannerTest, DestructionStopsTheWorker) {
    Start(0x520);
    scanner->SetStartDelayMs(600000);
    scanner->StartTheScanStacksThread();
    EXPECT_EQ(scanner->State(), StackScanner::kStateRunning);
    target->ClearRequestLog();
    scanner.reset();
    EXPECT_EQ(target->ReadRequests(), 0u);
}

}  // namespace
}  // namespace kvo
