/*
 * Exercises TargetAccess over a small simulated memory: the guarded addresses, zero-length reads,
 * unmapped reads, a missing channel, string cutting, write splitting and symbol lookup. Guarded
 * and empty reads are refused before any request reaches the target. Failed reads still zero the
 * buffer, but only readMemoryChecked reports the failure.
 */
#include "viewer/kernel/target_access.h"

#include <gtest/gtest.h>

#include "viewer/kernel/simulated_target.h"

namespace kvo {
namespace {

class TargetAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 0x1000 holds 0x44332211 little-endian, so the byte at 0x1000 is 0x11 and the half-word
        // is 0x2211; the symbol tests below expect exactly these.
        ASSERT_TRUE(target.AddMemory(0x1000, 0x100));
        target.PokeU32(0x1000, 0x44332211);
        // sizeof name is 31, the thirty characters plus the terminator, so the string in target
        // memory ends in a zero byte.
        const char name[] = "a name of thirty characters!!!";
        target.Poke(0x1040,
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name), sizeof name));
        target.DefineSymbol("kvo_word", 0x1000);
        // A symbol at address 0 lets findSymbol show that a zero address counts as not found.
        target.DefineSymbol("kvo_zero", 0);
        // Setup pokes do not count as requests, so ReadRequests sees only what each test issues.
        target.ClearRequestLog();
    }
    SimulatedTarget target;
    TargetAccess access{&target};
};

TEST_F(TargetAccessTest, GuardedAndEmptyReadsIssueNoRequest) {
    for (uint32_t address : {0u, 0xFFFFFFFFu, 0xCDCDCDCDu}) {
        uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_FALSE(access.readMemory(bytes, address));
        // A refused read still clears the caller's buffer, so stale bytes never look like target
        // data.
        EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
    }
    uint8_t none[1] = {7};
    EXPECT_FALSE(access.readMemory(std::span<uint8_t>(none, 0), 0x1000));
    EXPECT_EQ(target.ReadRequests(), 0u);
}

TEST_F(TargetAccessTest, FailedReadIsZerosButReportsTrue) {
    uint8_t bytes[4] = {9, 9, 9, 9};
    // readMemory reports true even for unmapped memory and only zero-fills; callers that must tell
    // failure apart use readMemoryChecked.
    EXPECT_TRUE(access.readMemory(bytes, 0x5000));  // unmapped
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
    EXPECT_FALSE(access.readMemoryChecked(bytes, 0x5000));
    EXPECT_TRUE(access.readMemoryChecked(bytes, 0x1000));
    EXPECT_EQ(bytes[0], 0x11);

    // A default-constructed access has no channel: reads give zeros, and symbol words come back as
    // 0.
    TargetAccess without;  // no channel at all
    EXPECT_TRUE(without.readMemory(bytes, 0x1000));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(without.symbolWord("kvo_word"), 0u);
}

TEST_F(TargetAccessTest, ReadStringCutsAndTerminates) {
    // The limit counts the terminator: 23 keeps 22 characters, and a limit of 1 leaves room for
    // the terminator alone.
    EXPECT_EQ(access.readString(0x1040, 23), "a name of thirty chara");  // 22 characters
    EXPECT_EQ(access.readString(0x1040, 100), "a name of thirty characters!!!");
    EXPECT_EQ(access.readString(0, 23), "");
    EXPECT_EQ(access.readString(0xFFFFFFFF, 23), "");
    EXPECT_EQ(access.readString(0x1040, 1), "");
}

TEST_F(TargetAccessTest, WritesSplitThreeBytesAndRefuseGuarded) {
    const uint8_t bytes[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    // Three bytes go out as a 2-byte write at 0x1010 and a 1-byte write at 0x1012; the fourth byte
    // stays 0.
    EXPECT_TRUE(access.writeValue(std::span<const uint8_t>(bytes, 3), 0x1010));
    const auto writes = target.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, 0x1010u);
    EXPECT_EQ(writes[0].bytes.size(), 2u);
    EXPECT_EQ(writes[1].address, 0x1012u);
    EXPECT_EQ(writes[1].bytes, std::vector<uint8_t>{0xA3});
    EXPECT_EQ(target.PeekU32(0x1010), 0x00A3A2A1u);

    // Five bytes are refused, and so are the guarded addresses 0 and 0xFFFFFFFF, for writes as
    // well as reads.
    EXPECT_FALSE(access.writeValue(std::span<const uint8_t>(bytes, 5), 0x1010));
    EXPECT_FALSE(access.writeValue(std::span<const uint8_t>(bytes, 4), 0));
    EXPECT_FALSE(access.writeValue(std::span<const uint8_t>(bytes, 4), 0xFFFFFFFF));
    EXPECT_TRUE(access.writeWord(0x1020, 0x12345678, 4));
    EXPECT_EQ(target.PeekU32(0x1020), 0x12345678u);
}

TEST_F(TargetAccessTest, FindSymbolWidths) {
    struct Case {
        int32_t width;
        uint32_t readWidth;
        uint32_t value;
    };
    // Widths are cut to one the target reads: 3 becomes 2 and 8 becomes 4.
    for (const Case& c : {Case{4, 4, 0x44332211}, Case{3, 2, 0x2211}, Case{2, 2, 0x2211},
                          Case{1, 1, 0x11}, Case{8, 4, 0x44332211}}) {
        SymbolRecord record;
        // Preset to 5 to show findSymbol resets memorySpace to 0.
        record.memorySpace = 5;
        EXPECT_TRUE(access.findSymbol("kvo_word", record, c.width));
        EXPECT_EQ(record.address, 0x1000u);
        EXPECT_EQ(record.width, c.readWidth);
        EXPECT_EQ(record.value, c.value);
        EXPECT_EQ(record.memorySpace, 0);
    }
    SymbolRecord missing;
    // The preset 77 shows that a failed lookup clears value and address.
    missing.value = 77;
    EXPECT_FALSE(access.findSymbol("kvo_none", missing, 4));
    EXPECT_EQ(missing.value, 0u);
    EXPECT_EQ(missing.address, 0u);
    EXPECT_FALSE(access.findSymbol("kvo_zero", missing, 4));  // address 0 counts as missing
    EXPECT_EQ(access.symbolHalf("kvo_word"), 0x2211u);
    EXPECT_EQ(access.symbolByte("kvo_word"), 0x11u);
    EXPECT_EQ(access.symbolWord("kvo_none"), 0u);
}

}  // namespace
}  // namespace kvo
