// The start-up against simulated targets of every kernel layout.

#include <gtest/gtest.h>

#include <memory>

#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

using R = KernelConfigRecord;

// Builds the target image, then a model on it with no session, then resets the capture fields and
// session state, so the first CheckTarget call makes a full start.
struct Live {
    explicit Live(SimulatedTargetConfig config) : builder(std::move(config)) {
        layout = builder.Build(target);
        model = std::make_unique<KernelModel>(record, notifier);
        model->SetPort(&target);
        record.ResetCaptureFields();
        model->state() = SessionState{};
    }
    TargetImageBuilder builder;
    SimulatedTarget target;
    SimulatedTargetLayout layout;
    KernelConfigRecord record;
    RecordingNotifier notifier;
    std::unique_ptr<KernelModel> model;
};

// Every other setting keeps the builder's default.
SimulatedTargetConfig Config(uint32_t version, bool mpu = false) {
    SimulatedTargetConfig config;
    config.kernelVersion = version;
    config.mpu = mpu;
    return config;
}

struct VersionCase {
    uint32_t version;
    bool mpu;
    const char* tcbView;
    const char* errorTable;
    // tcbBase is the expected baseSize of the TCB view; the full TCB size is checked against the
    // layout's stride instead.
    int32_t tcbBase;
};

class StartupByVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(StartupByVersion, FillsRecordViewsAndNames) {
    const VersionCase& c = GetParam();
    Live live(Config(c.version, c.mpu));
    ASSERT_NE(live.layout.kernelVersion, 0u);
    ASSERT_TRUE(live.model->CheckTarget()) << std::hex << c.version;
    // gtest streams the message only on failure, so front() is read only when the list is not
    // empty.
    EXPECT_TRUE(live.notifier.messages.empty()) << live.notifier.messages.front();
    EXPECT_TRUE(live.model->initialised());
    EXPECT_TRUE(live.model->targetReadyNotice());
    EXPECT_EQ(live.model->kernelVersion(), c.version);
    // The handshake went 0x11223344 -> 1 -> 119.
    EXPECT_EQ(live.target.PeekU32(live.layout.tlReadyAddress), 119u);
    // The record keeps 1 while the target's word ends at 119.
    EXPECT_EQ(live.record.TracelensReady().value, 1u);

    // Views chosen for the release.
    ASSERT_NE(live.model->tcbView(), nullptr);
    EXPECT_STREQ(live.model->tcbView()->ClassName(), c.tcbView);
    EXPECT_EQ(live.model->tcbView()->baseSize(), c.tcbBase);
    EXPECT_EQ(live.model->tcbView()->tcbSize(), static_cast<int32_t>(live.layout.tcbStride));
    ASSERT_NE(live.model->errorTable(), nullptr);
    EXPECT_STREQ(live.model->errorTable()->ClassName(), c.errorTable);
    EXPECT_EQ(live.record.MpuPresent(), c.mpu ? 1u : 0u);

    // Configuration words carried by kvo_cf.
    for (const auto& [word, value] : live.layout.configWords) {
        EXPECT_EQ(live.record.ConfigWord(word), value) << "word " << word;
    }
    EXPECT_EQ(live.record.HighestPriority(), 7u);
    EXPECT_EQ(live.record.StackFillPattern(), 0xCDCDCDCDu);
    EXPECT_EQ(live.record.NumErrors().value, 85u);
    EXPECT_EQ(live.record.NumTasks(), live.layout.numTasks);
    EXPECT_EQ(live.record.TicksPerSecond(), 1000u);
    EXPECT_EQ(live.record.EventBufferSize(), 0x1000u);

    // Pools and system stack.
    EXPECT_EQ(live.model->state().poolDescriptorsLoaded, 1u);
    EXPECT_EQ(live.record.TcbPool().first.value, live.layout.tcbFirst);
    EXPECT_EQ(live.record.TcbPool().last.value, live.layout.tcbLast);
    EXPECT_EQ(live.record.SystemStackTop().address, live.layout.systemStackTop);
    EXPECT_EQ(live.record.SystemStackEnd().address, live.layout.systemStackEnd);
    EXPECT_EQ(live.record.CurrentTask().address != 0, true);

    // Names: tasks, the current task decorated, objects and unknown handles.
    ASSERT_TRUE(live.model->RefreshControlBlocks());
    ASSERT_TRUE(live.model->RefreshControlBlocks());
    HandleTable& table = live.model->handleTable();
    EXPECT_EQ(table.taskRecordCount(), static_cast<int32_t>(live.layout.numTasks));
    // Tcb 0 looks up the current task's index, which must be above 0.
    const int32_t current = table.TaskIndexOfTcb(0);
    ASSERT_GT(current, 0);
    // The current task's name is bracketed in the task list and by the decorated lookup, but plain
    // from HandleName.
    EXPECT_EQ(table.TaskName(current), "(taskMain)");
    EXPECT_EQ(table.taskRecords()[current].state(), TaskRecord::kStateCurrent);
    EXPECT_EQ(table.HandleName(live.layout.currentTcb, true), "taskMain");
    EXPECT_EQ(table.HandleNameDecorated(live.layout.currentTcb), "(taskMain)");
    EXPECT_EQ(table.HandleName(live.layout.objects.at("semA"), true), "semA");
    // Unknown handles print as 0x-prefixed hex, 0 prints as NULL, and 0xFFFFFFFF shows as INF in
    // the display name.
    EXPECT_EQ(table.HandleName(0x20001234, true), "0x20001234");
    EXPECT_EQ(table.HandleName(0, true), "NULL");
    EXPECT_EQ(table.DisplayName(0xFFFFFFFF), "INF");
    // Timers are named from their pool only on kernels that index control blocks.
    EXPECT_EQ(table.HandleName(live.layout.objects.at("timerF"), false),
              c.version >= 0x420 ? std::string("timerF")
                                 : StrFormat("%8.8x", live.layout.objects.at("timerF")));
}

// Builds the name from the three hex digits of the version, so 0x441 with an MPU gives "v441mpu".
std::string Name(const ::testing::TestParamInfo<VersionCase>& info) {
    return std::string("v") + std::to_string(info.param.version >> 8) +
           std::to_string((info.param.version >> 4) & 0xF) +
           std::to_string(info.param.version & 0xF) + (info.param.mpu ? "mpu" : "");
}

// Each row is one layout; the MPU rows have larger TCB bases: 84 becomes 92 on 0x441 and 108 on
// 0x510, and 96 becomes 120 on 0x520.
INSTANTIATE_TEST_SUITE_P(
    AllLayouts,
    StartupByVersion,
    ::testing::Values(VersionCase{0x400, false, "Tcb40Cls", "kvoErrors40Cls", 76},
                      VersionCase{0x401, false, "Tcb40Cls", "kvoErrors40Cls", 76},
                      VersionCase{0x410, false, "Tcb41Cls", "kvoErrors41Cls", 76},
                      VersionCase{0x420, false, "Tcb42Cls", "kvoErrors42Cls", 80},
                      VersionCase{0x430, false, "Tcb42Cls", "kvoErrors43Cls", 80},
                      VersionCase{0x431, false, "Tcb42Cls", "kvoErrors43Cls", 80},
                      VersionCase{0x440, false, "Tcb42Cls", "kvoErrors43Cls", 80},
                      VersionCase{0x441, false, "Tcb441Cls", "kvoErrors43Cls", 84},
                      VersionCase{0x441, true, "Tcb441Cls", "kvoErrors43Cls", 92},
                      VersionCase{0x500, false, "Tcb441Cls", "kvoErrors43Cls", 84},
                      VersionCase{0x510, false, "Tcb441Cls", "kvoErrors51Cls", 84},
                      VersionCase{0x510, true, "Tcb441Cls", "kvoErrors51Cls", 108},
                      VersionCase{0x520, false, "Tcb520Cls", "kvoErrors52Cls", 96},
                      VersionCase{0x520, true, "Tcb520Cls", "kvoErrors52Cls", 120}),
    Name);

}  // namespace
}  // namespace kvo
