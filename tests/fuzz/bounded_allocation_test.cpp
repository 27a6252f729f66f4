// Inputs whose headers and fields promise gigabytes, in files of a few
// kilobytes: every reader must refuse or read what is there, holding no more
// than a bounded amount of memory at any time.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_watch.h"
#include "fuzz/entries/fuzz_entries.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/capture/event_trace.h"
#include "viewer/link/command_block.h"

namespace kvo::fuzz {
namespace {

// Far below anything a promised size could make a careless reader take, and
// above the fixed tables the readers keep (the capture reader's largest is
// the region table, 10000 records of 96 bytes).
constexpr int64_t kMostHeld = 4 << 20;

struct PromiseCase {
    std::string name;
    FuzzEntry entry;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> Capture(void (*change)(CaptureBuilder&)) {
    CaptureBuilder capture;
    capture.AddRecord({CaptureBuilder::HeaderWord(0x10, 3), 100, 200});
    change(capture);
    // The builder would pad the file out to what the fields promise.
    capture.truncateAt = 8192;
    return capture.Build();
}

std::vector<uint8_t> Block(uint32_t command, uint32_t size, std::string_view payload) {
    std::vector<uint8_t> block(kPayloadOffset + payload.size(), 0);
    CommandHeader header;
    header.command = command;
    header.address = 0x20000000;
    header.size = size;
    WriteCommandHeader(block.data(), header);
    for (std::size_t i = 0; i < payload.size(); ++i)
        block[kPayloadOffset + i] = static_cast<uint8_t>(payload[i]);
    return block;
}

std::vector<PromiseCase> Cases() {
    return {
        {"capture_record_count", CaptureReaderEntry, Capture([](CaptureBuilder& c) {
             c.recordCount = 0xFFFFFFFF;
             c.bufferByteCount = 0xFFFFFFF0;
         })},
        {"capture_old_layout_counts", CaptureReaderEntry, Capture([](CaptureBuilder& c) {
             c.kernelVersion = 0x400;
             c.recordCount = 0x0AAAAAAA;
             c.bufferByteCount = 0xFFFFFFF0;
         })},
        {"capture_tables", CaptureReaderEntry, Capture([](CaptureBuilder& c) {
             c.config.SetHandleTableCount(0xFFFFFFFF);
             c.config.SetNumTasks(0xFFFFFFFF);
             c.config.SetRegionCount(0xFFFFFFFF);
             c.printRingSize = EventTrace::kMaxPrintRing;
         })},
        {"capture_profile", CaptureReaderEntry, Capture([](CaptureBuilder& c) {
             c.EnableProfile(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1);
             c.config.SetNumTasks(0xFFFF);
         })},
        {"capture_config_size", CaptureReaderEntry, Capture([](CaptureBuilder& c) {
             c.dataFileVersion = 120;
             c.configSize = 0xFFFFFFFF;
         })},
        {"settings_counts", SettingsFileEntry,
         Bytes("[RECENT_DATA_FILES]\ndataFileIndex = 2147483647\nmaxFilesToSave = "
               "2147483647\n[FUZZ]\ntext = " +
               std::string(1 << 20, 'x') + "\n[CONFIGS]\nmemMapUnknownAreaLength = 4294967295\n")},
        {"regionfit_config_sizes", RegionfitConfigEntry,
         Bytes("// REGIONFIT\n"
               "define exported symbol HUGE = 0xFFFFFFFF;\n"
               "define block a with size = HUGE * 8/8, alignment = HUGE { };\n"
               "define block b with size = 0x80000000 { };\n"
               "define block c with fixed order, size = 4G * 7/8 { };\n"
               "define block top with fixed order { block a, block b, block c };\n")},
        {"regionfit_map_sizes", RegionfitMapEntry,
         Bytes("  Section                 Kind         Address      Size  Object\n"
               "  rom_block                        0x0    0xffff'ffff  <Block>\n"
               "    uart                           0x0    0xffff'ffff  <Block>\n"
               "    uart tail                      0xffff'ffff 0xffff'ffff  <Block tail>\n"
               "  rom_block tail                   0x0    0xffff'ffff  <Block tail>\n"
               "define block spare with size = 0xffffffff { }\n" +
               std::string(256, '\n'))},
        {"bus_numbers", BusMessageEntry,
         Bytes("#1034 99999999999999999999999999999999 -99999999999999999999999999999999")},
        {"bus_long_datagram", BusMessageEntry, Bytes("#1 1 " + std::string(100000, '1'))},
        {"command_read_size", CommandBlockEntry, Block(kCommandReadMemory, 0xFFFFFFFF, "")},
        {"command_write_size", CommandBlockEntry, Block(kCommandWriteMemory, 0xFFFFFFFF, "abcd")},
        {"command_symbol_unterminated", CommandBlockEntry,
         Block(kCommandFindSymbol, 0xFFFFFFFF, std::string(kPayloadSize, 'n'))},
    };
}

class BoundedAllocation : public testing::TestWithParam<PromiseCase> {};

TEST_P(BoundedAllocation, PromisedGigabytesAreNeverTaken) {
    const PromiseCase& c = GetParam();
    // First use sets up what an entry keeps between inputs.
    c.entry(nullptr, 0);
    const test::AllocationWatch watch;
    EXPECT_EQ(c.entry(c.bytes.data(), c.bytes.size()), 0);
    EXPECT_LT(watch.PeakBytes(), kMostHeld);
    RecordProperty("peak_bytes", std::to_string(watch.PeakBytes()));
}

INSTANTIATE_TEST_SUITE_P(Readers,
                         BoundedAllocation,
                         testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PromiseCase>& info) {
                             return info.param.name;
                         });

// The watch itself must see a reader's buffers, or the test above proves nothing.
TEST(AllocationWatch, SeesLargeBuffers) {
    const test::AllocationWatch watch;
    std::vector<uint8_t> buffer(kMostHeld);
    // Kept visible, so the allocation cannot be optimised away.
    static volatile uint8_t* sink = nullptr;
    sink = buffer.data();
    EXPECT_NE(sink, nullptr);
    EXPECT_GE(watch.PeakBytes(), kMostHeld);
}

}  // namespace
}  // namespace kvo::fuzz
