/*
 * Checks that StrFormat handles output far longer than a short line, and that the byte-order
 * readers build values independent of host order, returning 0 when a read would pass the end, as
 * for 4 bytes at offset 3 of 6.
 */
#include "viewer/platform/str_format.h"
#include "viewer/platform/byte_order.h"

#include <gtest/gtest.h>

#include <array>

namespace kvo {
namespace {

TEST(StrFormat, ShortAndLongTexts) {
    EXPECT_EQ(StrFormat("%.2f uS", 1.5), "1.50 uS");
    const std::string longText(1000, 'x');
    EXPECT_EQ(StrFormat("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(ByteOrder, ReadsIgnoreHostOrderAndStopAtTheEnd) {
    const std::array<uint8_t, 6> bytes{0x78, 0x56, 0x34, 0x12, 0xAB, 0xCD};
    EXPECT_EQ(LoadLe32(bytes.data()), 0x12345678u);
    EXPECT_EQ(LoadBe32(bytes.data()), 0x78563412u);
    EXPECT_EQ(ReadLe16At(bytes, 4), 0xCDABu);
    EXPECT_EQ(ReadLe32At(bytes, 3), 0u);  // would run past the end
    EXPECT_EQ(ReadU8At(bytes, 6), 0u);
}

}  // namespace
}  // namespace kvo
