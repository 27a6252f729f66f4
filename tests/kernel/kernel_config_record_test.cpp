/*
 * Tests KernelConfigRecord, a fixed-size byte block whose named fields sit at fixed little-endian
 * offsets. A SymbolRecord takes 20 bytes: three 32-bit words, another word and two halfwords. A
 * pool descriptor holds three symbol records, with the control-block size in the spare halfword of
 * the first. Further cases cover loading old-size and oversized images, resetting capture fields,
 * and ignoring accesses that reach past the record's end.
 */
#include "viewer/kernel/kernel_config_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvo {
namespace {

TEST(KernelConfigRecordTest, SymbolRecordLayoutIsLittleEndianAtFixedOffsets) {
    KernelConfigRecord rec;
    SymbolRecord s{0x11223344, 0x55667788, 0x99AABBCC, 4, 0x0102, 0x0304};
    rec.SetTimerFrequency(s);
    const auto bytes = rec.Bytes();
    // The 20 bytes at 0x35C are value, address, the third word, 4 as a word, then 0x0102 and
    // 0x0304 as halfwords.
    const uint8_t expected[20] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB,
                                  0xAA, 0x99, 4,    0,    0,    0,    0x02, 0x01, 0x04, 0x03};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bytes[0x35C + i], expected[i]) << i;
    EXPECT_EQ(rec.TimerFrequency(), s);
    EXPECT_EQ(rec.SymbolValue(KernelConfigRecord::kTimerFrequency), 0x11223344u);
    EXPECT_EQ(rec.SymbolAddress(KernelConfigRecord::kTimerFrequency), 0x55667788u);
}

TEST(KernelConfigRecordTest, NamedFieldsSitAtTheirOffsets) {
    struct Case {
        uint32_t offset;
        void (KernelConfigRecord::*set)(const SymbolRecord&);
    };
    // Each setter is called through a member pointer and must place the value word at its listed
    // offset.
    const Case cases[] = {
        {0x000, &KernelConfigRecord::SetCurrentTask},
        {0x014, &KernelConfigRecord::SetReadyQueue},
        {0x0A0, &KernelConfigRecord::SetKernelConfig},
        {0x2F8, &KernelConfigRecord::SetEventBufferEnable},
        {0x348, &KernelConfigRecord::SetTimerDirection},
        {0x384, &KernelConfigRecord::SetClockMode},
        {0x398, &KernelConfigRecord::SetElapsedTime},
        {0x474, &KernelConfigRecord::SetNullTask},
        {0x49C, &KernelConfigRecord::SetRunTimeControl},
        {0x4C4, &KernelConfigRecord::SetNumErrors},
        {0x528, &KernelConfigRecord::SetMemoryMapOptions},
        {0x58C, &KernelConfigRecord::SetCurrentLsr},
        {0xCE4, &KernelConfigRecord::SetSystemStackHighWater},
        {0xCF8, &KernelConfigRecord::SetSystemStackHighWaterValue},
    };
    for (const Case& c : cases) {
        KernelConfigRecord rec;
        (rec.*c.set)(SymbolRecord{0xA1B2C3D4, 0, 0, 0, 0, 0});
        EXPECT_EQ(rec.Word(c.offset), 0xA1B2C3D4u) << std::hex << c.offset;
    }
    KernelConfigRecord rec;
    rec.SetHandleTableCount(7);
    rec.SetRegionCount(9);
    rec.SetBuildFlags(0x55);
    rec.SetBufferRepaired(1);
    EXPECT_EQ(rec.Word(0x5A4), 7u);
    EXPECT_EQ(rec.Word(0x5FC), 9u);
    EXPECT_EQ(rec.Word(0xF64), 0x55u);
    // SetBufferRepaired sets capture-state flag 2.
    EXPECT_EQ(rec.CaptureStateFlag(2), 1u);
    rec.SetNumTasks(12);
    rec.SetProfileFrameLength(100);
    // The config table starts at 0x624 with 4 bytes per index. NumTasks is index 10 and
    // ProfileFrameLength is index 35.
    EXPECT_EQ(rec.Word(0x624 + 4 * 10), 12u);
    EXPECT_EQ(rec.Word(0x624 + 4 * 35), 100u);
    // Index 49 would be at 0x624 + 196, which is 0x6E8; it reads 0 and the write is dropped.
    EXPECT_EQ(rec.ConfigWord(49), 0u);  // past the table
    rec.SetConfigWord(49, 5);           // ignored
    EXPECT_EQ(rec.Word(0x6E8), 0u);
}

TEST(KernelConfigRecordTest, PoolDescriptorKeepsSizeInFirstRecordSpare) {
    KernelConfigRecord rec;
    PoolDescriptor pool;
    pool.first.value = 0x1000;
    pool.next.value = 0x1040;
    pool.last.value = 0x10C0;
    pool.SetControlBlockSize(0x40);
    rec.SetMcbPool(pool);
    // first, next and last sit 20 bytes apart from 0x154.
    EXPECT_EQ(rec.Word(0x154), 0x1000u);
    EXPECT_EQ(rec.Word(0x168), 0x1040u);
    EXPECT_EQ(rec.Word(0x17C), 0x10C0u);
    // The size halfword is at offset 18 of the first record: 0x154 + 18 is 0x166.
    EXPECT_EQ(rec.Half(0x166), 0x40u);
    EXPECT_EQ(rec.McbPool(), pool);
    rec.SetLcbPool(pool);
    EXPECT_EQ(rec.Half(0xCBA), 0x40u);
}

TEST(KernelConfigRecordTest, OldRecordLeavesFieldsFromOffset3000Alone) {
    KernelConfigRecord rec;
    rec.SetBuildFlags(0xBEEF);
    rec.SetWord(2996, 0x12345678);
    std::vector<uint8_t> old(KernelConfigRecord::kOldSize, 0xAB);
    rec.LoadFrom(old);
    // The old image overwrites everything below byte 3000, including a word set earlier, while
    // byte 3000 and the build flags beyond it keep their values.
    EXPECT_EQ(rec.Word(2996), 0xABABABABu);
    EXPECT_EQ(rec.Bytes()[2999], 0xAB);
    EXPECT_EQ(rec.Bytes()[3000], 0x00);
    EXPECT_EQ(rec.BuildFlags(), 0xBEEFu);
    std::vector<uint8_t> big(5000, 0x01);  // only the first 4044 bytes are kept
    rec.LoadFrom(big);
    EXPECT_EQ(rec.BuildFlags(), 0x01010101u);
}

TEST(KernelConfigRecordTest, ResetStoresResetValuesOnly) {
    KernelConfigRecord rec;
    for (std::size_t i = 0; i < KernelConfigRecord::kSize; ++i)
        rec.MutableBytes()[i] = 0x77;
    KernelConfigRecord before = rec;
    rec.ResetCaptureFields();
    // ResetCaptureFields zeroes these 20 words and sets the next four to 1.
    const uint32_t zeroed[] = {0x5AC, 0x5B0, 0x5B4, 0x5B8, 0x5BC, 0x5C0, 0x5C4,
                               0x5C8, 0x5CC, 0x5D0, 0x5D4, 0x5D8, 0x5DC, 0x5E0,
                               0x5E4, 0x5E8, 0x5FC, 0x600, 0x604, 0xF68};
    const uint32_t ones[] = {0x5EC, 0x5F0, 0x5F4, 0x5F8};
    for (uint32_t off : zeroed) {
        EXPECT_EQ(rec.Word(off), 0u) << std::hex << off;
        // Putting the reset words back to 0x77 lets a whole-record compare prove that no other
        // byte changed.
        rec.SetWord(off, 0x77777777);
    }
    for (uint32_t off : ones) {
        EXPECT_EQ(rec.Word(off), 1u) << std::hex << off;
        rec.SetWord(off, 0x77777777);
    }
    EXPECT_EQ(rec, before);  // nothing else changed
}

TEST(KernelConfigRecordTest, OutOfRangeOffsetsReadZeroAndAreNotWritten) {
    KernelConfigRecord rec;
    // These writes would run past the 4044-byte end (4042 + 4, 4030 + 20, 4000 + 60), so they are
    // all dropped.
    rec.SetWord(4042, 1);
    rec.SetSymbol(4030, SymbolRecord{1, 2, 3, 4, 5, 6});
    rec.SetPool(4000, PoolDescriptor{});
    EXPECT_EQ(rec.Word(4042), 0u);
    EXPECT_EQ(rec.Symbol(4030), SymbolRecord{});
    // An offset near the 32-bit limit must read 0 rather than wrap to the record's start.
    EXPECT_EQ(rec.Word(0xFFFFFFFC), 0u);
    EXPECT_EQ(rec, KernelConfigRecord{});
    EXPECT_EQ(rec.ErrorWindowState().size(), 1228u);
}

}  // namespace
}  // namespace kvo
