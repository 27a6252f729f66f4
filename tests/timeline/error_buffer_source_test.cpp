// The Event Error Window's data built from a capture's configuration record
// and from a live target, and the error window state block it reads.

#include "viewer/timeline/error_buffer_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "viewer/kernel/error_window_state.h"
#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/kernel_errors.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/byte_order.h"

namespace kvo {
namespace {

// Raw entries as a kernel from 4.1 on keeps them: the number in the top byte.
std::vector<uint8_t> RawEntries(std::initializer_list<ErrorBufferEntry> entries) {
    // Each entry takes 12 little-endian bytes: the time, then the error number shifted into the
    // top byte, then the handle.
    std::vector<uint8_t> raw;
    for (const ErrorBufferEntry& e : entries) {
        uint8_t b[12];
        StoreLe32(b, e.etime);
        StoreLe32(b + 4, e.errorNumber << 24);
        StoreLe32(b + 8, e.handle);
        raw.insert(raw.end(), b, b + 12);
    }
    return raw;
}

KernelConfigRecord RecordWith(uint32_t bufferEntries, uint32_t numErrors) {
    // A record with the given buffer size and error count, 100 ticks a second and an error counter
    // fixed at 5.
    KernelConfigRecord record;
    record.SetErrorBufferEntries(bufferEntries);
    record.SetTicksPerSecond(100);
    record.SetSymbolValue(KernelConfigRecord::kNumErrors, numErrors);
    record.SetSymbolValue(KernelConfigRecord::kErrorCounter, 5);
    return record;
}

TEST(ErrorBufferSource, CapturedRingIsListedOldestFirst) {
    KernelConfigRecord record = RecordWith(4, 85);
    ErrorWindowState state;
    // Entries are stored in ring order with times 300, 400, 100 and 200. info.entries keeps that
    // order, so entry 1 has error 75. Rows sorts them oldest first after a red first row and a
    // header, so rows[2] starts 00000100. errorRowCount reports 5 where Rows gives 6.
    state.entries = RawEntries({{300, 2, 1}, {400, 75, 2}, {100, 3, 0}, {200, 84, 0x5000}});
    state.lastError = 84;
    state.Write(record.MutableErrorWindowState());
    const auto table = MakeErrorTable(0x520, record);
    const ErrorBufferInfo info = MakeErrorBufferInfo({record, 520, table.get()});
    ASSERT_EQ(info.entries.size(), 4u);
    EXPECT_EQ(info.entries[1].errorNumber, 75u);
    EXPECT_EQ(info.errorCounter, 5u);
    EXPECT_EQ(info.lastError, 84);
    EXPECT_EQ(ErrorList::errorRowCount(info), 5);
    const std::vector<ErrorRow> rows = ErrorList::Rows(info);
    ASSERT_EQ(rows.size(), 6u);  // overflow line, header, four entries
    EXPECT_TRUE(rows[0].red);
    EXPECT_EQ(rows[2].text.substr(0, 8), "00000100");
    EXPECT_NE(rows[2].text.find("kvo BROKEN Q"), std::string::npos);
    EXPECT_NE(rows[4].text.find("kvo BLK IN USE"), std::string::npos);
    EXPECT_NE(rows[5].text.find("kvo ABORT TASK"), std::string::npos);
}

TEST(ErrorBufferSource, NamesAreBoundedByTheTableWhateverTheCount) {
    struct Case {
        uint32_t version;
        uint32_t numErrors;
        std::size_t names;
    };
    // The count of names depends on the version. For 0x520 it follows numErrors up to the table's
    // 85 names, so 10 gives 10 and 0xFFFFFFFF gives 85. The other versions give their own fixed
    // size whatever numErrors holds, and 0x510 gives 100 even with numErrors at 85.
    for (const Case c : {Case{0x400, 85, 75}, Case{0x410, 85, 69}, Case{0x420, 85, 67},
                         Case{0x430, 85, 70}, Case{0x431, 0x7FFFFFFF, 70}, Case{0x510, 85, 100},
                         Case{0x520, 0xFFFFFFFF, 85}, Case{0x520, 10, 10}}) {
        const KernelConfigRecord record = RecordWith(0, c.numErrors);
        const auto table = MakeErrorTable(c.version, record);
        const ErrorBufferInfo info = MakeErrorBufferInfo({record, 520, table.get()});
        EXPECT_EQ(info.errorNames.size(), c.names) << std::hex << c.version;
    }
}

TEST(ErrorBufferSource, CraftedEntryCountsStayWithinTheBlock) {
    KernelConfigRecord record = RecordWith(0xFFFFFFFF, 85);
    std::span<uint8_t> block = record.MutableErrorWindowState();
    // The entry count word at byte 4 of the block is forced to 0xFFFFFFFF. Read limits the result
    // to kMaxEntries entries, and a 40-byte block yields only 12 bytes, one entry.
    StoreLe32(block.data() + 4, 0xFFFFFFFF);
    // Byte 3 of the first entry's error word is its top byte, so the first entry decodes as error
    // 9.
    block[ErrorWindowState::kHeaderSize + 4 + 3] = 9;
    const ErrorWindowState state = ErrorWindowState::Read(block);
    EXPECT_EQ(state.entries.size(), ErrorWindowState::kMaxEntries * ErrorWindowState::kEntrySize);
    EXPECT_EQ(ErrorWindowState::Read(block.first(40)).entries.size(), 12u);
    const auto table = MakeErrorTable(0x520, record);
    const ErrorBufferInfo info = MakeErrorBufferInfo({record, 520, table.get()});
    EXPECT_EQ(info.entries.size(), ErrorWindowState::kMaxEntries);
    EXPECT_EQ(info.entries[0].errorNumber, 9u);
}

TEST(ErrorBufferSource, LiveTargetIsReadInsteadOfTheCapture) {
    // The simulated target holds two entries at kvo_ebi, an error counter of 1 at kvo_errctr and a
    // one-byte last error of 20 at kvo_errno. Passing &access makes MakeErrorBufferInfo take all
    // three from the target instead of the captured entries {1, 3, 1} and {2, 4, 1}.
    SimulatedTarget target;
    ASSERT_TRUE(target.AddMemory(0x3000, 0x200));
    ASSERT_TRUE(target.Poke(0x3000, RawEntries({{7, 20, 1}, {9, 0, 0}})));
    target.DefineSymbol("kvo_ebi", 0x3000);
    target.DefineSymbol("kvo_errctr", 0x3100);
    target.PokeU32(0x3100, 1);
    target.DefineSymbol("kvo_errno", 0x3104, 1);
    target.PokeU8(0x3104, 20);
    TargetAccess access(&target);
    KernelConfigRecord record = RecordWith(2, 85);
    ErrorWindowState captured;
    captured.entries = RawEntries({{1, 3, 1}, {2, 4, 1}});
    captured.Write(record.MutableErrorWindowState());
    const auto table = MakeErrorTable(0x520, record);
    const ErrorBufferInfo info = MakeErrorBufferInfo({record, 520, table.get(), nullptr, &access});
    ASSERT_EQ(info.entries.size(), 2u);
    EXPECT_EQ(info.entries[0].etime, 7u);
    EXPECT_EQ(info.entries[0].errorNumber, 20u);
    EXPECT_EQ(info.errorCounter, 1u);
    EXPECT_EQ(info.lastError, 20);
    EXPECT_EQ(ErrorList::errorRowCount(info), 2);
}

}  // namespace
}  // namespace kvo
