/*
 * Checks the bytes CaptureBuilder writes: each field in file order with its width, stated sizes
 * taking precedence over the data's own, the shorter layout of old kernels, truncation, and the
 * profile counter count following the configuration record. Each test builds, then walks or
 * measures the resulting byte vector.
 */
#include "viewer/capture/capture_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "viewer/platform/byte_order.h"

namespace kvo {
namespace {

uint32_t WordAt(const std::vector<uint8_t>& bytes, std::size_t offset) {
    // Reads a little-endian 32-bit word at a byte offset of the built file.
    return ReadLe32At(bytes, offset);
}

TEST(CaptureBuilderTest, WritesFieldsInFileOrder) {
    CaptureBuilder b;
    b.kernelVersion = 0x441;
    b.tracelensVersion = 0x40;
    b.dataFileVersion = 420;
    b.bufferStart = 0x100;
    b.bufferEnd = 0x200;
    b.AddRecord({CaptureBuilder::HeaderWord(9, 4), 1, 2, 3});
    b.printRingSize = 100;
    b.printRing.assign(104, 0xAA);
    b.AddHandle(0x10, 0x20, "Name");
    b.AddTask(0x30, "Task", 0x40);
    const std::vector<uint8_t> bytes = b.Build();

    std::size_t at = 0;
    // next(width) returns where the field starts and moves past it, so each check reads one field
    // and the walk's final position must equal the file size.
    auto next = [&](std::size_t width) {
        const std::size_t here = at;
        at += width;
        return here;
    };
    EXPECT_EQ(WordAt(bytes, next(4)), 0x441u);
    EXPECT_EQ(WordAt(bytes, next(4)), 0x40u);
    EXPECT_EQ(WordAt(bytes, next(4)), 420u);
    EXPECT_EQ(WordAt(bytes, next(4)), 1u);      // N
    EXPECT_EQ(WordAt(bytes, next(4)), 0x100u);  // buffer start
    EXPECT_EQ(WordAt(bytes, next(4)), 0x200u);  // buffer end
    EXPECT_EQ(WordAt(bytes, next(4)), 16u);     // S
    // The one record added takes 16 bytes, four words, which matches the size word S of 16 just
    // before it.
    EXPECT_EQ(WordAt(bytes, next(16)), 0x55550904u);
    EXPECT_EQ(WordAt(bytes, next(4)), 4044u);
    // The configuration record follows its 4044-byte size word. The handle count is read at 0x5A4
    // inside it.
    const std::size_t config = next(4044);
    EXPECT_EQ(WordAt(bytes, config + 0x5A4), 1u);  // handle count
    EXPECT_EQ(WordAt(bytes, next(16)), 100u);      // print ring header
    EXPECT_EQ(bytes[next(104)], 0xAA);
    EXPECT_EQ(WordAt(bytes, next(4)), 0x10u);  // handle pair
    EXPECT_EQ(WordAt(bytes, next(4)), 0x20u);
    EXPECT_EQ(bytes[next(24)], 'N');         // handle name
    // Task record 0 is written though unused, so one AddTask yields two 80-byte records while the
    // count word written later says 1.
    EXPECT_EQ(WordAt(bytes, next(80)), 0u);  // unused task record 0
    const std::size_t task = next(80);
    EXPECT_EQ(WordAt(bytes, task), 0x30u);
    EXPECT_EQ(bytes[task + 4], 'T');
    EXPECT_EQ(WordAt(bytes, next(4)), 0x40u);  // task word
    EXPECT_EQ(WordAt(bytes, next(4)), 1u);     // task record count
    EXPECT_EQ(WordAt(bytes, next(4)), 480u);   // resource usage size
    next(480);
    next(56);  // profile header, not present
    EXPECT_EQ(at, bytes.size());
}

TEST(CaptureBuilderTest, StatedSizesWinOverTheData) {
    CaptureBuilder b;
    b.AddRecord({CaptureBuilder::HeaderWord(9, 4), 1, 2, 3});
    b.bufferByteCount = 4;  // cut
    b.configSize = 3000;
    b.resourceUsageSize = 8;  // cut
    const std::size_t small = b.Build().size();
    EXPECT_EQ(small, 28 + 4 + 4 + 3000 + 16 + 80 + 4 + 4 + 8 + 56);  // task record 0 always

    b.bufferByteCount = 40;  // padded
    // Padding the buffer from 4 to 40 bytes grows the file by exactly 36, so no other field
    // depends on the buffer byte count.
    EXPECT_EQ(b.Build().size(), small + 36);
}

TEST(CaptureBuilderTest, OldKernelsHaveNoUsageOrProfileFields) {
    CaptureBuilder b;
    b.kernelVersion = 0x401;
    b.AddOldRecord(1, 0, 5, 6, 7, 8, 9);
    const std::vector<uint8_t> bytes = b.Build();
    // Old kernels write neither the usage size, the usage bytes, nor the 56-byte profile header.
    // Here the old record is 24 bytes, holding 1 at its start and 9 at byte 20.
    EXPECT_EQ(bytes.size(), 28 + 24 + 4 + 4044 + 16 + 80 + 4);
    EXPECT_EQ(WordAt(bytes, 28), 1u);
    EXPECT_EQ(WordAt(bytes, 28 + 20), 9u);
}

TEST(CaptureBuilderTest, TruncationCutsCheaplyEvenWithHugeCounts) {
    CaptureBuilder b;
    b.config.SetNumTasks(0xFFFFFFFF);
    b.config.SetRegionCount(0xFFFFFFFF);
    b.truncateAt = 5000;
    // Even with both counts at 0xFFFFFFFF, the output is exactly truncateAt bytes. A truncateAt of
    // 0 yields no bytes at all.
    EXPECT_EQ(b.Build().size(), 5000u);
    b.truncateAt = 0;
    EXPECT_TRUE(b.Build().empty());
}

TEST(CaptureBuilderTest, ProfileCounterCountFollowsTheRecord) {
    CaptureBuilder b;
    b.AddTask(1, "A");
    b.EnableProfile(2, 1, 50, 4);
    EXPECT_EQ(b.profileHeader[ProfileTable::kHdrColumns], 6u);
    EXPECT_EQ(b.profileHeader[ProfileTable::kHdrCounterCount], 12u);
    EXPECT_EQ(b.profileHeader[ProfileTable::kHdrCountsPerFrame], 200u);
    const std::size_t with = b.Build().size();
    b.config.SetRunTimeControl(SymbolRecord{});  // off: word 4 decides
    b.profileHeader[ProfileTable::kHdrCounterCount] = 3;
    // With run-time control off, the header's counter count of 3 is used instead of 12, so the
    // file shrinks by 12 − 3 = 9 words, that is 36 bytes.
    EXPECT_EQ(b.Build().size(), with - 9 * 4);
}

}  // namespace
}  // namespace kvo
