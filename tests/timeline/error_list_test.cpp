/*
 * Checks how ErrorList turns an ErrorBufferInfo into display rows. A ring of (tick, error code,
 * handle) entries is listed oldest first, starting where the ticks fall. Each row shows the tick,
 * the seconds at ticksPerSecond, a handle name and an error name. Extra rows cover an overflowed
 * buffer, which needs data file version 121, and the no-buffer summary of the last error.
 */
#include "viewer/timeline/error_list.h"

#include <gtest/gtest.h>

#include "timeline/one_handle_name.h"
#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

// The handle table is a function-local static, so the pointer stored in info.handles stays valid
// in every returned copy. Only handle 0x77 has a name, "Worker".
ErrorBufferInfo Buffer(std::vector<ErrorBufferEntry> entries) {
    static const test::OneHandleName names(0x77, "Worker");
    ErrorBufferInfo info;
    info.present = true;
    info.entries = std::move(entries);
    info.ticksPerSecond = 1000;
    info.bufferSize = static_cast<uint32_t>(info.entries.size());
    info.dataFileVersion = 121;
    info.errorNames = {"KVO_OK", "KVO_E_ONE", "KVO_E_TWO"};
    info.handles = &names;
    return info;
}

std::vector<std::string> Texts(const ErrorBufferInfo& info) {
    std::vector<std::string> out;
    for (const ErrorRow& row : ErrorList::Rows(info))
        out.push_back(row.text);
    return out;
}

// The ticks fall from 600 to 100 at the third entry, so listing starts there and wraps. Handles 0,
// 1 and 2 give fixed KVO_ERRH names and 0x55 gives none. Code 9 lies past the three names, so it
// prints in hex. At 1000 ticks per second, tick 100 reads 0.100.
TEST(ErrorList, WrappedRingListsFromTheFall) {
    const ErrorBufferInfo info = Buffer({{500, 1, 0x77}, {600, 2, 1}, {100, 1, 2}, {200, 9, 0x55}});
    const auto rows = Texts(info);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], ErrorList::kHeaderText);
    EXPECT_EQ(rows[1], "00000100    0.100  KVO_ERRH_ISR        KVO_E_ONE");
    EXPECT_EQ(rows[2], "00000200    0.200                      Error 0x9");
    EXPECT_EQ(rows[3], "00000500    0.500  Worker              KVO_E_ONE");
    EXPECT_EQ(rows[4], "00000600    0.600  KVO_ERRH_KVO        KVO_E_TWO");
}

// An all-zero entry ends the listing, so only the header and two rows remain, and errorRowCount
// agrees.
TEST(ErrorList, UnwrappedRingStopsAtTheFirstUnusedEntry) {
    const ErrorBufferInfo info = Buffer({{10, 1, 0}, {20, 2, 0}, {0, 0, 0}, {0, 0, 0}});
    const auto rows = Texts(info);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].substr(0, 8), "00000010");
    EXPECT_EQ(rows[2].substr(0, 8), "00000020");
    EXPECT_EQ(ErrorList::errorRowCount(info), 3);
}

// Five counted errors against two entries add a red overflow row above the header. Version 120
// drops it. Paint reports 5 x 18 pixels and puts the header in the second 18-pixel band, starting
// at x 2.
TEST(ErrorList, OverflowLineByFileVersion) {
    ErrorBufferInfo info = Buffer({{10, 1, 0}, {20, 2, 0}});
    info.errorCounter = 5;
    auto rows = ErrorList::Rows(info);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].red);
    EXPECT_EQ(rows[0].text, ErrorList::kOverflowText);
    EXPECT_EQ(rows[1].text, ErrorList::kHeaderText);
    info.dataFileVersion = 120;
    EXPECT_EQ(ErrorList::Rows(info).size(), 3u);
    RecordingCanvas canvas;
    info.dataFileVersion = 121;
    EXPECT_EQ(ErrorList::Paint(canvas, info, Point{0, 0}), 5 * 18);
    EXPECT_EQ(canvas.FindText("OVERFLOWED")->textColor, (Color{255, 0, 0}));
    EXPECT_EQ(canvas.FindText(ErrorList::kHeaderText)->rect, (Rect{2, 18, 900, 36}));
}

// Handle 0 maps to KVO_ERRH_UNS.
TEST(ErrorList, ZeroTickRateAndOddRingsStayBounded) {
    ErrorBufferInfo info = Buffer({{7, 1, 0}});
    info.ticksPerSecond = 0;  // no division by zero: the seconds read 0
    EXPECT_EQ(Texts(info)[1], "00000007    0.000  KVO_ERRH_UNS        KVO_E_ONE");
    // A ring whose every entry falls lists each entry once.
    EXPECT_EQ(Texts(Buffer({{9, 1, 0}, {8, 1, 0}, {7, 1, 0}, {6, 1, 0}})).size(), 5u);
}

// Here present is left false, so only the summary shows. A nonzero lastError adds four rows to the
// count, and a code past the names prints in hex.
TEST(ErrorList, WithoutABuffer) {
    ErrorBufferInfo info;
    info.errorNames = {"KVO_OK", "KVO_E_ONE"};
    EXPECT_EQ(ErrorList::errorRowCount(info), 1);  // button stays disabled
    EXPECT_EQ(Texts(info).back(), " No Errors");
    info.lastError = 1;
    EXPECT_EQ(ErrorList::errorRowCount(info), 5);
    EXPECT_EQ(Texts(info).back(), " Last Error (xerrno): KVO_E_ONE");
    info.lastError = 0x42;
    EXPECT_EQ(Texts(info).back(), " Last Error (xerrno): 0x42");
    EXPECT_EQ(Texts(Buffer({{0, 0, 0}})), (std::vector<std::string>{" No Errors"}));
}

}  // namespace
}  // namespace kvo
