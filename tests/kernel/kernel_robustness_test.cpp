// Corrupt target memory must never crash, hang or over-read the model.

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

TEST(KernelRobustnessTest, CorruptWordsEverywhere) {
    // A fixed seed makes every run corrupt the same words with the same values.
    std::mt19937 random(20261216);
    for (uint32_t version : {0x400u, 0x410u, 0x420u, 0x441u, 0x510u, 0x520u}) {
        for (int round = 0; round < 12; ++round) {
            SimulatedTargetConfig config;
            config.kernelVersion = version;
            // Odd rounds build the target with an MPU and even rounds without.
            config.mpu = (round & 1) != 0;
            SimulatedTarget target;
            const SimulatedTargetLayout layout = TargetImageBuilder(config).Build(target);
            ASSERT_NE(layout.kernelVersion, 0u);
            // Overwrite words with values that look like pointers, sizes or junk.
            std::uniform_int_distribution<uint32_t> offset(0, 0x4000 / 4);
            for (int i = 0; i < 64; ++i) {
                const uint32_t at = TargetImageBuilder::kRamBase + 0x100 + offset(random) * 4;
                uint32_t value = random();
                // Each branch is taken a quarter of the time: a pointer into the first 0x8000
                // bytes of RAM, a small count below 64, a value near the top of the address space,
                // or the raw random word.
                switch (random() % 4) {
                    case 0:
                        value = TargetImageBuilder::kRamBase + (value % 0x8000);
                        break;
                    case 1:
                        value %= 64;
                        break;
                    case 2:
                        value = 0xFFFFFFF0;
                        break;
                    default:
                        break;
                }
                target.PokeU32(at, value);
            }
            KernelConfigRecord record;
            record.ResetCaptureFields();
            RecordingNotifier notifier;
            KernelModel model(record, notifier);
            model.SetPort(&target);
            // A corruption that makes the start-up fail is acceptable; only a passing start-up
            // goes on to the reads.
            if (!model.CheckTarget())
                continue;
            model.RefreshControlBlocks();
            HandleTable& table = model.handleTable();
            // Indices run one past the task count to probe the end of the table.
            for (int32_t i = 0; i <= table.taskRecordCount() + 1; ++i)
                table.TaskName(i);
            for (uint32_t tcb : layout.taskTcbs) {
                table.HandleNameDecorated(tcb);
                model.tcbView()->load(tcb);
                model.tcbView()->waitedOn();
            }
            // The handle table and the task records stay within their caps however the words were
            // corrupted; the task list may hold one record more than kMaxTasks.
            EXPECT_LE(table.handleCount(), HandleTable::kMaxHandles);
            EXPECT_LE(table.taskRecords().size(), KernelModel::kMaxTasks + 1);
        }
    }
}

}  // namespace
}  // namespace kvo
