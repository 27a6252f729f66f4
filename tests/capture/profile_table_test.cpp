/*
 * Tests that a profile table is set up from a kernel config record and that its counters can be
 * read back. ProfilingRecord builds a record that has a run-time control symbol and the given
 * task, frame, length and tick figures. SetUpProfileTable turns that record and a counts-per-tick
 * value into the table's derived figures. Counter then reads one column of one frame, or the sum
 * of that column over every complete frame present.
 */
#include "viewer/capture/profile_table.h"

#include <gtest/gtest.h>

#include "viewer/kernel/kernel_config_record.h"

namespace kvo {
namespace {

KernelConfigRecord ProfilingRecord(uint32_t tasks,
                                   uint32_t frames,
                                   uint32_t length,
                                   uint32_t ticksPerSecond) {
    KernelConfigRecord rec;
    // Setting a non-empty run-time control symbol is what lets set-up succeed; clearing it, as the
    // second test does, makes set-up fail and leaves the table not ready.
    rec.SetRunTimeControl(SymbolRecord{0, 0x20001000, 0, 4, 0, 0});
    rec.SetNumTasks(tasks);
    rec.SetProfileFrameCount(frames);
    rec.SetProfileFrameLength(length);
    rec.SetTicksPerSecond(ticksPerSecond);
    return rec;
}

TEST(ProfileTableTest, SetUpDerivesFiguresFromTheRecord) {
    ProfileTable t;
    ASSERT_TRUE(SetUpProfileTable(t, ProfilingRecord(4, 10, 2500, 1000), 8));
    EXPECT_TRUE(t.ready);
    EXPECT_EQ(t.frameCapacity, 10u);
    EXPECT_EQ(t.frameLength, 2500u);
    // Traced: 4 tasks give 9 columns, 10 frames × 9 give 90 counters, 2500 × 8 give 20000 counts
    // per frame, 8 × 1000 give 8000 per second, and 20000 / 8000 truncates to 2.
    EXPECT_EQ(t.columns, 9u);
    EXPECT_EQ(t.counterCount, 90u);
    EXPECT_EQ(t.countsPerTick, 8u);
    EXPECT_EQ(t.countsPerFrame, 20000u);
    EXPECT_EQ(t.countsPerSecond, 8000u);
    EXPECT_EQ(t.secondsPerFrame, 2u);  // integer division
}

TEST(ProfileTableTest, NoSetUpWithoutProfilingOrWithZeroTickRate) {
    ProfileTable t;
    KernelConfigRecord off = ProfilingRecord(4, 10, 2500, 1000);
    off.SetRunTimeControl(SymbolRecord{});
    EXPECT_FALSE(SetUpProfileTable(t, off, 8));
    EXPECT_FALSE(t.ready);

    // With a tick rate of 0, set-up still succeeds and counts per second become 0, so the expected
    // seconds per frame of 0 means a zero rate must never be used as a divisor.
    ASSERT_TRUE(SetUpProfileTable(t, ProfilingRecord(4, 10, 2500, 0), 8));
    EXPECT_EQ(t.secondsPerFrame, 0u);

    // Huge counts do not wrap.
    ASSERT_TRUE(SetUpProfileTable(t, ProfilingRecord(0xFFFFFFFF, 0xFFFFFFFF, 1, 1), 0xFFFFFFFF));
    EXPECT_EQ(t.columns, 0xFFFFFFFFu);
    EXPECT_EQ(t.counterCount, uint64_t{0xFFFFFFFF} * 0xFFFFFFFF);
}

TEST(ProfileTableTest, CounterOfOneFrameAndOfAll) {
    ProfileTable t;
    ASSERT_TRUE(SetUpProfileTable(t, ProfilingRecord(1, 3, 100, 1000), 1));
    t.frameCount = 2;
    // Rows of 6 counters each; the third frame lies beyond frameCount, so its 99s must never be
    // read. Summing column 1 over frames 0 and 1 gives 1 + 6 = 7.
    t.counters = {10, 1,  2,  3,  4,  5,   //
                  20, 6,  7,  8,  9,  10,  //
                  99, 99, 99, 99, 99, 99};
    EXPECT_EQ(t.Counter(0, 0), 10u);
    EXPECT_EQ(t.Counter(1, 5), 10u);
    EXPECT_EQ(t.Counter(-1, 1), 7u);  // frames present only
    EXPECT_EQ(t.Counter(2, 1), 0u);   // not present
    EXPECT_EQ(t.Counter(0, 6), 0u);   // no such column
    t.counters.resize(8);             // short file: only frame 0 complete
    EXPECT_EQ(t.UsableFrameCount(), 1u);
    EXPECT_EQ(t.Counter(-1, 1), 1u);
    EXPECT_EQ(t.Counter(1, 1), 0u);
}

}  // namespace
}  // namespace kvo
