/*
 * Checks the simulated target used by the kernel tests. It covers mapping of memory ranges, symbol
 * lookup, little-endian reads and writes, and the write and read-request logs. It also covers
 * refusal of accesses outside mapped memory, at injected failing ranges, or while the target is
 * marked down.
 */
#include "viewer/kernel/simulated_target.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

TEST(SimulatedTargetTest, ReadsWritesAndLooksUp) {
    SimulatedTarget target;
    ASSERT_TRUE(target.AddMemory(0x20000000, 0x100));
    // 0x200000F0 to 0x20000110 overlaps the range already mapped at 0x20000000-0x20000100.
    EXPECT_FALSE(target.AddMemory(0x200000F0, 0x20));  // overlaps
    target.PokeU32(0x20000010, 0x11223344);
    target.DefineSymbol("kvo_x", 0x20000010);

    const auto symbol = target.LookUp("kvo_x", 200);
    ASSERT_TRUE(symbol.has_value());
    EXPECT_EQ(symbol->address, 0x20000010u);
    EXPECT_FALSE(target.LookUp("kvo_missing", 200).has_value());

    uint8_t bytes[4] = {};
    EXPECT_TRUE(target.Read(0x20000010, bytes, 0, 1000));
    EXPECT_EQ(bytes[0], 0x44);
    const uint8_t one[2] = {1, 2};
    EXPECT_TRUE(target.Write(0x20000020, one, 200));
    EXPECT_EQ(target.PeekU16(0x20000020), 0x0201);
    ASSERT_EQ(target.Writes().size(), 1u);
    EXPECT_EQ(target.Writes()[0].address, 0x20000020u);
    // Only the Read call counts as a read request; the two lookups do not.
    EXPECT_EQ(target.ReadRequests(), 1u);
}

TEST(SimulatedTargetTest, RefusesOutsideMappedMemoryAndWhenDown) {
    SimulatedTarget target;
    ASSERT_TRUE(target.AddMemory(0x1000, 0x10));
    uint8_t bytes[8] = {};
    // An 8-byte read at 0x100C would end at 0x1014, past the mapped end at 0x1010.
    EXPECT_FALSE(target.Read(0x100C, bytes, 0, 1000));  // runs past the end
    // 0xFFFFFFFC plus 8 wraps past the top of the address space.
    EXPECT_FALSE(target.Read(0xFFFFFFFC, bytes, 0, 1000));
    const uint8_t five[5] = {};
    EXPECT_FALSE(target.Write(0x1000, five, 200));
    EXPECT_FALSE(target.AddMemory(0xFFFFFFF0, 0x20));  // wraps
    target.FailReadsAt(0x1004, 4);
    // A read fails if any of its bytes falls in the failing range; a read at 0x1008 lies after
    // that range.
    EXPECT_FALSE(target.Read(0x1000, std::span<uint8_t>(bytes, 8), 0, 1000));
    EXPECT_TRUE(target.Read(0x1008, std::span<uint8_t>(bytes, 4), 0, 1000));
    target.SetUp(false);
    EXPECT_FALSE(target.IsUp());
    // While the target is down, even a read that succeeded before is refused.
    EXPECT_FALSE(target.Read(0x1008, std::span<uint8_t>(bytes, 4), 0, 1000));
}

}  // namespace
}  // namespace kvo
