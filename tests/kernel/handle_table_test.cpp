/*
 * Tests HandleTable, which maps handles to names and holds per-task records and current-task and
 * LSR markers. It is filled in two ways: from CaptureTables, with no target, and live from a
 * simulated target through KernelModel. The captured fixture loads fixed pairs, names and tasks.
 * The live fixture builds a target image, connects a model and checks the target. NewCapture
 * resets the record and session state so that the next access reads the target again.
 */
#include "viewer/kernel/handle_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// Copies at most 23 characters; the remaining bytes stay zero from value-initialisation.
CaptureTables::HandleName RawName(const std::string& text) {
    CaptureTables::HandleName raw{};
    std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), 23), raw.begin());
    return raw;
}

// Builds a record through TaskRecord's setters and returns its raw bytes.
CaptureTables::TaskRecord RawTask(uint32_t tcb, const std::string& name, uint8_t state) {
    TaskRecord record;
    record.SetWord(TaskRecord::kTcbAddress, tcb);
    record.SetName(name);
    record.SetByte(TaskRecord::kState, state);
    return record.bytes;
}

// A table taken from a capture, with no target behind it.
class CapturedTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CaptureTables tables;
        // Pair i is named by handleNames[i]. 0x20000200 appears first as "ct" and then as "taskB",
        // and the lookups below resolve it to taskB. 0x20000300, named only "ct", shows as hex.
        tables.handlePairs = {{0x20000100, 0x30000000},
                              {0x20000200, 0x30000010},
                              {0x20000200, 0x30000020},
                              {0x20000300, 0x30000030},
                              {0x20000400, 0x30000040}};
        tables.handleNames = {RawName("taskA"), RawName("ct"), RawName("taskB"), RawName("ct"),
                              RawName("a_long_lsr_name_here")};
        // Record 0 is an empty slot, so taskRecordCount 2 covers records 1 and 2.
        tables.taskRecords = {RawTask(0, "", 0), RawTask(0x20000100, "taskA", 102),
                              RawTask(0x20000200, "taskB", 153)};
        tables.taskWords = {7, 8};
        tables.taskRecordCount = 2;
        // These symbols mark which handles are decorated as the current task and the current LSR.
        record.SetSymbolValue(KernelConfigRecord::kCurrentTask, 0x20000200);
        record.SetSymbolValue(KernelConfigRecord::kCurrentLsr, 0x20000400);
        table.LoadFromCapture(tables);
    }
    KernelConfigRecord record;
    HandleTable table{record};
};

TEST_F(CapturedTableTest, HandleNames) {
    struct Case {
        uint32_t handle;
        bool prefix;
        const char* text;
    };
    // 0 reads "NULL" and 0xFFFFFFFF reads "INF". Any other unnamed handle is printed as eight hex
    // digits, with "0x" only when prefix is set.
    for (const Case& c :
         {Case{0, true, "NULL"}, Case{0xFFFFFFFF, false, "INF"}, Case{0x20000100, true, "taskA"},
          Case{0x20000200, true, "taskB"}, Case{0x20000300, true, "0x20000300"},  // only named "ct"
          Case{0x20001234, true, "0x20001234"}, Case{0x20001234, false, "20001234"}}) {
        EXPECT_EQ(table.HandleName(c.handle, c.prefix), c.text) << std::hex << c.handle;
    }
    EXPECT_EQ(table.DisplayName(0x20000100), "taskA");
    EXPECT_EQ(table.DisplayName(0x20001234), "0x20001234");
}

TEST_F(CapturedTableTest, DecoratedNames) {
    // The current task is shown in parentheses and the current LSR in brackets. The 20-character
    // LSR name keeps 19 characters here.
    EXPECT_EQ(table.HandleNameDecorated(0x20000200), "(taskB)");
    EXPECT_EQ(table.HandleNameDecorated(0x20000400), "[a_long_lsr_name_her]");
    EXPECT_EQ(table.HandleNameDecorated(0x20000100), "taskA");
    EXPECT_EQ(table.HandleNameDecorated(0), "NULL");
}

TEST_F(CapturedTableTest, TasksAndSecondKeys) {
    EXPECT_EQ(table.taskRecordCount(), 2);
    // Record 2 holds the current task's TCB, so its name is shown in parentheses.
    EXPECT_EQ(table.currentTaskIndex(), 2);
    EXPECT_EQ(table.TaskName(1), "taskA");
    EXPECT_EQ(table.TaskName(2), "(taskB)");
    // Indices outside 1 to the record count give an empty name.
    EXPECT_EQ(table.TaskName(0), "");
    EXPECT_EQ(table.TaskName(3), "");
    EXPECT_EQ(table.TaskName(-5), "");
    EXPECT_EQ(table.TaskIndexOfTcb(0x20000100), 1);
    // TCB 0 resolves to the current task, and an unknown TCB gives -1.
    EXPECT_EQ(table.TaskIndexOfTcb(0), 2);  // the current task
    EXPECT_EQ(table.TaskIndexOfTcb(0x20009999), -1);

    // A second key maps to the name of its pair. A pair named "ct" gives nullopt, and key 0 gives
    // "NULL".
    EXPECT_EQ(table.NameOfSecondKey(0x30000020), std::optional<std::string>("taskB"));
    EXPECT_EQ(table.NameOfSecondKey(0x30000010), std::nullopt);  // "ct"
    EXPECT_EQ(table.NameOfSecondKey(0), std::optional<std::string>("NULL"));
    EXPECT_EQ(table.NameOfSecondKeyText(0x12), "0x00000012");
}

TEST_F(CapturedTableTest, RoundTripAndBadCounts) {
    const CaptureTables back = table.ToCapture();
    EXPECT_EQ(back.handlePairs.size(), 5u);
    EXPECT_EQ(back.NameAt(0), "taskA");
    EXPECT_EQ(back.taskRecordCount, 2u);
    EXPECT_EQ(back.TaskNameAt(2), "taskB");

    CaptureTables bad;
    // 2500 pairs exceed the cap, so handleCount stops at kMaxHandles. Having fewer names than
    // pairs is tolerated.
    bad.handlePairs.resize(2500);
    bad.handleNames.resize(10);  // fewer names than pairs
    bad.taskRecords.resize(2);
    bad.taskRecordCount = 100;  // more than the records
    table.LoadFromCapture(bad);
    EXPECT_EQ(table.handleCount(), HandleTable::kMaxHandles);
    // A count of 100 is cut to the two records minus the empty slot 0.
    EXPECT_EQ(table.taskRecordCount(), 1);
    EXPECT_EQ(table.HandleName(0x5, true), "0x00000005");
}

TEST_F(CapturedTableTest, AddNameIndex) {
    // An existing name is kept and an empty name adds nothing. The new entry gets second key 0 and
    // a name cut to 22 characters, raising the count from 5 to 6.
    table.AddNameIndex(0x20000100, "other");  // already named
    table.AddNameIndex(0x20005000, "");       // no name
    table.AddNameIndex(0x20006000, "a_control_block_name_longer");
    EXPECT_EQ(table.handleCount(), 6u);
    EXPECT_EQ(table.HandleName(0x20000100, true), "taskA");
    EXPECT_EQ(table.HandleName(0x20006000, true), "a_control_block_name_l");
    EXPECT_EQ(table.pairs().back().secondKey, 0u);
    for (uint32_t i = 0; i < 3000; ++i)
        table.AddNameIndex(0x21000000 + i, "x");
    EXPECT_EQ(table.handleCount(), HandleTable::kMaxHandles);
}

// Tables read live from a simulated 5.2 target.
class LiveTableTest : public ::testing::Test {
  protected:
    // Each call starts from a fresh target, record and model. The port must be set and the capture
    // state reset before CheckTarget reads the target.
    void Start(SimulatedTargetConfig config) {
        target = std::make_unique<SimulatedTarget>();
        TargetImageBuilder builder(std::move(config));
        layout = builder.Build(*target);
        record = KernelConfigRecord();
        model = std::make_unique<KernelModel>(record, notifier);
        model->SetPort(target.get());
        record.ResetCaptureFields();
        model->state() = SessionState{};
        ASSERT_TRUE(model->CheckTarget());
    }
    void NewCapture() {
        record.ResetCaptureFields();
        model->state() = SessionState{};
        // Clearing recheck makes the next access read the target again instead of reusing this
        // capture.
        model->state().recheck = 0;
    }
    uint32_t Address(const std::string& symbol) { return target->Symbol(symbol)->address; }
    std::unique_ptr<SimulatedTarget> target;
    SimulatedTargetLayout layout;
    KernelConfigRecord record;
    RecordingNotifier notifier;
    std::unique_ptr<KernelModel> model;
};

TEST_F(LiveTableTest, TaskRecordsAndReadyStates) {
    Start(SimulatedTargetConfig{});
    HandleTable& table = model->handleTable();
    ASSERT_TRUE(model->RefreshControlBlocks());
    ASSERT_EQ(table.taskRecordCount(), 5);
    const auto& tasks = TargetImageBuilder::DefaultTasks();
    // Record i holds taskTcbs[i - 1]. Record 1 is the null task, and the rest follow
    // DefaultTasks() from index 0.
    for (int32_t i = 1; i <= table.taskRecordCount(); ++i) {
        const TaskRecord& r = table.taskRecords()[i];
        EXPECT_EQ(r.tcbAddress(), layout.taskTcbs[i - 1]);
        EXPECT_EQ(r.Word(TaskRecord::kTimerWord), 1000u + (i - 1));
        if (i == 1) {
            EXPECT_EQ(r.Name(), "kvo_Nulltask");
            continue;
        }
        const SimulatedTask& t = tasks[i - 2];
        EXPECT_EQ(r.Name(), t.name);
        EXPECT_EQ(r.stackSize(), t.stackSize);
        EXPECT_EQ(r.highWater(), t.stackUsed);
        EXPECT_EQ(r.stackTop() - r.stackStart(), t.stackSize);
        EXPECT_EQ(r.Byte(TaskRecord::kNormalisedType), 128);
        EXPECT_EQ(r.Byte(TaskRecord::kStoredType), 14);
        const uint8_t state = t.state == SimulatedTask::kCurrent ? TaskRecord::kStateCurrent
                              : t.state == SimulatedTask::kReady ? TaskRecord::kStateReady
                                                                 : 0;
        EXPECT_EQ(r.state(), state) << t.name;
    }
    EXPECT_EQ(table.currentTaskIndex(), 2);
    EXPECT_EQ(record.ReadyQueueLevels(), 8u);
    // The waiting task waits on the semaphore.
    TcbBaseClass* view = model->tcbView();
    // Loads the TCB of the waiting task so that waitedOn reads the object it blocks on.
    view->load(layout.taskTcbs[4]);
    EXPECT_EQ(view->waitedOn(), layout.objects.at("semA"));
}

TEST_F(LiveTableTest, ControlBlocksAndLsrs) {
    Start(SimulatedTargetConfig{});
    ASSERT_TRUE(model->RefreshControlBlocks());
    // The PCB pool holds two blocks: its own and the extra pool named by the block pool, which is
    // read once and named.
    EXPECT_EQ(model->state().controlBlockTablesLoaded, 1u);
    // The block pool pointed at one pool outside the PCB pool: read once.
    ControlBlockPool* pcbs = model->pool(PoolType::kPcb);
    ASSERT_NE(pcbs, nullptr);
    EXPECT_EQ(pcbs->addresses().size(), 2u);
    EXPECT_TRUE(pcbs->Contains(layout.objects.at("extraPool")));
    EXPECT_EQ(model->handleTable().HandleName(layout.objects.at("extraPool"), true), "extraPool");
    // The ready-queue heads join the queue control blocks.
    ControlBlockPool* queues = model->pool(PoolType::kQcb);
    EXPECT_TRUE(queues->Contains(layout.readyQueue));
    // One queue control block plus one head for each of the 8 ready-queue levels.
    EXPECT_EQ(queues->addresses().size(), 1u + 8u);
    // LSRs.
    const LsrTable& lsrs = model->lsrTable();
    ASSERT_EQ(lsrs.records.size(), 2u);
    EXPECT_EQ(lsrs.countMinusOne(), 1);
    EXPECT_EQ(lsrs.currentIndex, 0);
    EXPECT_EQ(lsrs.records[0].name, "[lsrJ]");
    EXPECT_EQ(lsrs.records[1].name, "lsrK");
    EXPECT_EQ(lsrs.records[1].stackEnd - lsrs.records[1].stackStart, 256u);
    // The current LSR is record 0, shown in brackets.
    EXPECT_EQ(lsrs.records[0].flag9, 1);
    EXPECT_EQ(model->handleTable().HandleNameDecorated(layout.currentLcb), "[lsrJ]");
    // A second refresh in the same capture reads nothing.
    target->ClearRequestLog();
    ASSERT_TRUE(model->RefreshControlBlocks());
    EXPECT_EQ(target->ReadRequests(), 0u);
}

TEST_F(LiveTableTest, HandleTableChangedFlag) {
    Start(SimulatedTargetConfig{});
    HandleTable& table = model->handleTable();
    const uint32_t sem = layout.objects.at("semA");
    EXPECT_EQ(table.HandleName(sem, true), "semA");
    // The model zeroes kvo_htchg after it reads the handle table.
    EXPECT_EQ(target->PeekU8(Address("kvo_htchg")), 0);  // cleared after reading
    // Rename on the target without raising the flag: not read again.
    const uint32_t nameAt = target->PeekU32(sem + 16);
    // A rename without the flag is not seen after a new capture. Raising the flag makes the next
    // capture read the new name.
    target->Poke(nameAt, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("semZ"), 4));
    NewCapture();
    EXPECT_EQ(table.HandleName(sem, true), "semA");
    // Raised: read again.
    target->PokeU8(Address("kvo_htchg"), 1);
    NewCapture();
    EXPECT_EQ(table.HandleName(sem, true), "semZ");
}

TEST_F(LiveTableTest, LongNamesAreCut) {
    SimulatedTargetConfig config;
    config.tasks = {{"a_task_name_of_thirty_chars_xy", 2, 256, 16, SimulatedTask::kCurrent}};
    Start(config);
    HandleTable& table = model->handleTable();
    EXPECT_EQ(table.HandleName(layout.taskTcbs[1], true), "a_task_name_of_thirty_");
    EXPECT_EQ(table.TaskName(2), "(a_task_name_of_thirty_)");
}

TEST_F(LiveTableTest, OversizedAndInvertedHandleTables) {
    Start(SimulatedTargetConfig{});
    HandleTable& table = model->handleTable();
    const uint32_t hti = target->PeekU32(Address("kvo_hti"));
    // kvo_htn minus kvo_hti is taken as the table's byte length, which is 8 bytes for each of 2500
    // entries here. The byte length is stored in full while the entry count stays within
    // kMaxHandles.
    target->PokeU32(Address("kvo_htn"), hti + 8 * 2500);
    NewCapture();
    table.HandleName(1, true);
    EXPECT_EQ(record.HandleTableBytes(), 8u * 2500);
    EXPECT_GE(table.handleCount(), HandleTable::kMaxHandles - 20);
    EXPECT_LE(table.handleCount(), HandleTable::kMaxHandles);

    // An end below the start gives a length of 0.
    target->PokeU32(Address("kvo_htn"), hti - 8);
    target->PokeU8(Address("kvo_htchg"), 1);
    NewCapture();
    table.HandleName(1, true);
    EXPECT_EQ(record.HandleTableBytes(), 0u);
}

TEST_F(LiveTableTest, CorruptReadyQueueEndsTheWalk) {
    Start(SimulatedTargetConfig{});
    // A ready task whose forward link points back at itself.
    const uint32_t ready = layout.taskTcbs[2];
    // A forward link to itself must end the walk, and the refresh still succeeds.
    target->PokeU32(ready, ready);
    NewCapture();
    EXPECT_TRUE(model->RefreshControlBlocks());
    // A queue that names a TCB without a task record.
    target->PokeU32(layout.readyQueue + 16 * 1, 0x20000040);
    NewCapture();
    EXPECT_FALSE(model->RefreshControlBlocks());
    EXPECT_GT(model->handleTable().taskRecordCount(), 0);  // records read so far stay
}

TEST_F(LiveTableTest, UpwardReadyQueueWalk) {
    SimulatedTargetConfig config;
    Start(config);
    // Lowest level on top, walked upward for every priority level.
    target->PokeU32(Address("kvo_pri_up"), 0);
    target->PokeU32(Address("kvo_rqtop"), layout.readyQueue);
    record = KernelConfigRecord();
    model = std::make_unique<KernelModel>(record, notifier);
    model->SetPort(target.get());
    record.ResetCaptureFields();
    model->state() = SessionState{};
    target->PokeU32(layout.tlReadyAddress, 0x11223344);
    ASSERT_TRUE(model->CheckTarget());
    ASSERT_TRUE(model->RefreshControlBlocks());
    const HandleTable& table = model->handleTable();
    EXPECT_EQ(record.PriorityUp().value, 0u);
    EXPECT_EQ(record.ReadyQueueLevels(), 0u);
    EXPECT_EQ(table.taskRecords()[2].state(), TaskRecord::kStateCurrent);
    EXPECT_EQ(table.taskRecords()[3].state(), TaskRecord::kStateReady);
    EXPECT_EQ(table.taskRecords()[4].state(), TaskRecord::kStateReady);
}

TEST_F(LiveTableTest, PoolDescriptorsByRelease) {
    struct Case {
        uint32_t version;
        uint16_t mcbSize;
        uint16_t qcbSize;
    };
    // Start is called on every pass, so each version gets a fresh target and model. An MCB size
    // first appears at 0x441, and QCB and LCB pools appear only at 0x520.
    for (const Case c :
         {Case{0x410, 0, 0}, Case{0x430, 0, 0}, Case{0x441, 24, 0}, Case{0x520, 28, 16}}) {
        SimulatedTargetConfig config;
        config.kernelVersion = c.version;
        Start(config);
        EXPECT_EQ(record.McbPool().ControlBlockSize(), c.mcbSize) << std::hex << c.version;
        EXPECT_EQ(record.QcbPool().ControlBlockSize(), c.qcbSize) << std::hex << c.version;
        EXPECT_EQ(record.TcbPool().first.value, layout.tcbFirst);
        EXPECT_EQ(record.TcbPool().next.value, layout.tcbFirst);
        EXPECT_EQ(record.TcbPool().last.value, layout.tcbLast);
        EXPECT_EQ(record.LsrQueueStart().value, 0x20002000u);
        EXPECT_EQ(record.LcbPool().first.value != 0, c.version >= 0x520);
        EXPECT_EQ(model->pool(PoolType::kLcb) != nullptr, c.version >= 0x520);
        EXPECT_NE(model->pool(PoolType::kBcb), nullptr);
    }
}

// At 0x410 the handle table alone supplies names: its count matches the layout's, and the current
// task is still decorated.
TEST_F(LiveTableTest, OldKernelsTakeNamesFromTheHandleTableOnly) {
    SimulatedTargetConfig config;
    config.kernelVersion = 0x410;
    Start(config);
    HandleTable& table = model->handleTable();
    ASSERT_TRUE(model->RefreshControlBlocks());
    EXPECT_EQ(table.handleCount(), layout.handleCount);
    EXPECT_EQ(table.TaskName(2), "(taskMain)");
    EXPECT_EQ(table.taskRecords()[3].state(), TaskRecord::kStateReady);
}

}  // namespace
}  // namespace kvo
