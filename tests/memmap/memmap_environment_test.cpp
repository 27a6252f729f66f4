/*
 * Checks that the memory map environment takes the kernel version from its argument, the options
 * from the config record, and the current task's name from the handle names.
 */
#include "viewer/memmap/memmap_environment.h"

#include <gtest/gtest.h>

#include "viewer/kernel/handle_names.h"
#include "viewer/kernel/kernel_config_record.h"

namespace kvo {
namespace {

// Names only handle 0x20001000, the value stored in word 0 below.
class OneName : public HandleNames {
  public:
    std::string DisplayName(uint32_t handle) const override {
        return handle == 0x20001000 ? "Idle" : "NULL";
    }
    std::optional<std::string> NameOfSecondKey(uint32_t) const override { return {}; }
};

TEST(MemMapEnvironment, ReadsTheRecordsWordsAndTheCurrentTaskName) {
    KernelConfigRecord record;
    record.SetWord(0, 0x20001000);
    record.SetWord(KernelConfigRecord::kMemoryMapOptions, 6);
    const MemMapEnvironment env = MakeMemMapEnvironment(record, OneName(), 0x510);
    EXPECT_EQ(env.kernelVersion, 0x510u);
    EXPECT_EQ(env.memoryMapOptions, 6u);
    EXPECT_EQ(env.currentTaskName, "Idle");
}

}  // namespace
}  // namespace kvo
