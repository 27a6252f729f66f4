// The Stack Usage figures taken from a captured handle table through the
// kernel release's TCB view.

#include "viewer/timeline/usage_stack_source.h"

#include <gtest/gtest.h>

#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/stack_scanner.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

class StackSourceTest : public ::testing::Test {
  protected:
    // A 5.2 capture with one task whose record carries `flags`.
    void Load(uint32_t flags) {
        model = std::make_unique<KernelModel>(record, notifier);
        SessionState& state = model->state();
        state.handlesRead = 1;
        state.taskRecordsRead = 1;
        state.poolDescriptorsLoaded = 1;
        state.controlBlockTablesLoaded = 1;
        model->SetKernelVersion(0x520);
        model->SelectVersionViews();
        CaptureTables tables;
        tables.handlePairs = {{kTcb, 0x30000}};
        tables.handleNames.resize(1);
        tables.taskRecords.resize(2);
        TaskRecord r;
        r.SetWord(TaskRecord::kTcbAddress, kTcb);
        r.SetName("taskA");
        r.SetWord(TaskRecord::kFlags, flags);
        r.SetByte(TaskRecord::kStoredType, 14);
        r.SetWord(TaskRecord::kHighWater, 200);
        r.SetWord(TaskRecord::kStackSize, 512);
        r.SetWord(TaskRecord::kWord44, 0x20001000 - 64);
        r.SetWord(TaskRecord::kStackTop, 0x20001000);
        std::copy(r.bytes.begin(), r.bytes.end(), tables.taskRecords[1].begin());
        tables.taskRecordCount = 1;
        model->handleTable().LoadFromCapture(tables);
    }
    static constexpr uint32_t kTcb = 0x20000400;
    KernelConfigRecord record;
    RecordingNotifier notifier;
    std::unique_ptr<KernelModel> model;
};

TEST_F(StackSourceTest, TaskFiguresFromTheRecordAndItsFlags) {
    struct Case {
        uint32_t flags;
        bool reliable;
        bool shared;
    };
    // 5.2: bit 10 marks a verified mark, bit 12 a task with its own stack.
    for (const Case c : {Case{0x1000, false, false}, Case{0x1400, true, false},
                         Case{0x0400, true, true}, Case{0, false, true}}) {
        SCOPED_TRACE(c.flags);
        Load(c.flags);
        SessionStackFigures source(*model, nullptr);
        const auto figures = source.TaskFigures(kTcb);
        ASSERT_TRUE(figures.has_value());
        EXPECT_EQ(figures->stack.used, 200u);
        EXPECT_EQ(figures->stack.size, 512u);
        EXPECT_EQ(figures->stack.reliable, c.reliable);
        EXPECT_EQ(figures->sharedStack, c.shared);
        EXPECT_EQ(figures->stackTop - figures->savedStackPointer, 64u);
        EXPECT_FALSE(source.TaskFigures(0x1234).has_value());
        // Without a scanner there is nothing for LSRs and the system stack.
        EXPECT_FALSE(source.LsrFigures(0x5000).has_value());
        EXPECT_EQ(source.SystemStackFigures().size, 0u);
    }
}

TEST_F(StackSourceTest, DataSetChangesMarkARescan) {
    Load(0);
    StackScanner scanner(*model);
    SessionStackFigures source(*model, &scanner);
    source.BeginStackPaint(false);
    EXPECT_TRUE(scanner.RescanNeeded());
    // Back on the live capture the scan is started (here it logs and stops
    // at once: stack testing is off in this capture).
    source.BeginStackPaint(true);
    EXPECT_FALSE(scanner.RescanNeeded());
    scanner.Join();
    EXPECT_EQ(scanner.State(), StackScanner::kStateIdle);
}

}  // namespace
}  // namespace kvo
