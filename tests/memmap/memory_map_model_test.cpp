/*
 * Tests the memory map model: decoding and encoding 96-byte region records, the checks AddRegion
 * applies, how BuildModel groups regions into segments, and how MPU regions that overlap are split
 * into separate display entries. The ModelTest fixture turns a list of regions into encoded
 * records, loads them through LoadRegions and reads the display list back as plain spans. Every
 * model is rebuilt before it is inspected, because segments and display entries exist only after
 * Rebuild or BuildModel. The last test checks the style table that maps a region type to a bar, a
 * colour and an upper-band label.
 */
#include "viewer/memmap/memory_map_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/memmap/region_type.h"

namespace kvo {
namespace {

constexpr uint32_t kSdar = 0x200000;
constexpr uint32_t kTask = 0x400001;

// Builds a region from a start and a size, with end set to the last byte covered. For example,
// start 0x100 and size 16 give end 0x10F. A size of 0 would wrap end below start, which the model
// treats as a damaged record.
MemoryRegion Region(uint32_t start, uint32_t size, uint32_t type, const std::string& name) {
    MemoryRegion r;
    r.start = start;
    r.end = start + size - 1;
    r.size = size;
    r.type = type;
    r.name = name;
    return r;
}

// Concatenates the encoded records in order, so the byte count is 96 times the number of regions,
// as the record test shows.
std::vector<uint8_t> Table(const std::vector<MemoryRegion>& regions) {
    std::vector<uint8_t> bytes;
    for (const MemoryRegion& r : regions) {
        const auto rec = EncodeMemoryRegion(r);
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    }
    return bytes;
}

class ModelTest : public ::testing::Test {
  protected:
    // Fails the test unless every record in the table is accepted. This means records that are
    // dropped later, such as the damaged one, are still loaded and only disappear at rebuild time.
    void Load(const std::vector<MemoryRegion>& regions) {
        const auto bytes = Table(regions);
        ASSERT_EQ(model.LoadRegions(bytes, regions.size()), regions.size());
    }
    struct Span {
        uint32_t start, end, type;
        std::string name;
    };
    // Copies only the fields the assertions compare from the current display list, so it reflects
    // the most recent Rebuild or BuildModel call.
    std::vector<Span> Spans() const {
        std::vector<Span> out;
        for (const DisplayEntry& e : model.DisplayList())
            out.push_back({e.region.start, e.region.end, e.region.type, e.region.name});
        return out;
    }
    MemoryMapModel model;
};

TEST(MemoryRegionRecord, ReadsFieldsAtFixedOffsetsAndRoundTrips) {
    // The name field runs from byte 56 to byte 95, which is 40 bytes. Filling all of it with 'n'
    // leaves no terminator, so the parser keeps 39 characters.
    std::vector<uint8_t> raw(96, 0);
    const uint8_t head[] = {0x00, 0x10, 0x00, 0x20, 0xFF, 0x10, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00,
                            0x07, 0,    0,    0,    0x20, 0,    0,    0,    0x01, 0,    0x40, 0x00};
    std::copy(std::begin(head), std::end(head), raw.begin());
    raw[24] = 0xFE;  // upper left = -2
    raw[25] = raw[26] = raw[27] = 0xFF;
    raw[40 + 12] = 9;                             // lower bottom
    std::fill(raw.begin() + 56, raw.end(), 'n');  // no NUL: the name stops at 39
    const MemoryRegion r = ParseMemoryRegion(std::span<const uint8_t, 96>(raw.data(), 96));
    EXPECT_EQ(r.start, 0x20001000u);
    EXPECT_EQ(r.end, 0x200010FFu);
    EXPECT_EQ(r.size, 0x100u);
    EXPECT_EQ(r.aux, 7u);
    EXPECT_EQ(r.value, 0x20u);
    EXPECT_EQ(r.type, 0x400001u);
    EXPECT_EQ(r.upper.left, -2);
    EXPECT_EQ(r.lower.bottom, 9);
    EXPECT_EQ(r.name, std::string(39, 'n'));
    // Re-encoding reproduces the first 95 bytes exactly. Byte 95 becomes 0 because the
    // 39-character name is written with a terminating NUL in the last slot of its field.
    const auto again = EncodeMemoryRegion(r);
    EXPECT_TRUE(std::equal(again.begin(), again.begin() + 95, raw.begin()));
    EXPECT_EQ(again[95], 0);
}

TEST(MemoryRegionRecord, ShortTableKeepsCompleteRecordsOnly) {
    // Two records take 192 bytes. Cutting the table at 150 bytes leaves one whole record and part
    // of a second, and the partial record is discarded.
    const auto bytes = Table({Region(0x100, 16, kTask, "a"), Region(0x200, 16, kTask, "b")});
    EXPECT_EQ(ParseRegionTable(std::span(bytes).first(150), 2).size(), 1u);
    // A count larger than the table holds is limited by the bytes available: 5 is asked for, but
    // only 2 come back.
    EXPECT_EQ(ParseRegionTable(bytes, 5).size(), 2u);
}

TEST_F(ModelTest, AddRegionChecks) {
    struct Case {
        uint32_t start, size, type, expected;
    };
    // A result of 0 means rejection, and any other result is end + 1 of the stored region. The
    // accepted sizes show that the lower size limit lies above 2 and at most 4.
    const Case cases[] = {
        {0x20000000, 24, kTask, 0x20000018},       // accepted: end + 1
        {0x20000000, 2, kTask, 0},                 // too small
        {0x20000000, 0x40000001, kTask, 0},        // too large
        {0, 16, kTask, 0},                         // address 0 without the MPU bit
        {0, 16, region_type::kMpuPrivileged, 16},  // MPU regions may start at 0
        {0xFFFFFFF0, 0x20, kTask, 0},              // wraps past the top
        {0xFFFFFFF0, 0x10, kTask, 0},              // ends exactly at the top: end + 1 wraps
        {0x10, 4, kTask, 0x14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.AddRegion(c.start, c.size, 0, 0, c.type, "r"), c.expected)
            << std::hex << c.start << " " << c.size;
    }
    // Four regions are stored. Three of them are the cases with a nonzero result. The fourth,
    // judging by the count, is the one ending exactly at the top of the address space, whose
    // result is 0 only because end + 1 wraps.
    EXPECT_EQ(model.Regions().size(), 4u);
    // Gives 0x20000000 + 24 - 1, showing that end is inclusive.
    EXPECT_EQ(model.Regions()[0].end, 0x20000017u);
}

TEST_F(ModelTest, AddRegionCutsTheNameAndStopsAtCapacity) {
    EXPECT_NE(model.AddRegion(0x1000, 16, 0, 0, kTask, std::string(60, 'x')), 0u);
    // 60 characters are cut to 39, the same limit the 40-byte record name field imposes when
    // parsing.
    EXPECT_EQ(model.Regions()[0].name.size(), 39u);
    for (uint32_t i = 1; i < MemoryMapModel::kMaxRegions; ++i)
        model.AddRegion(0x1000 + 16 * i, 16, 0, 0, kTask, "r");
    ASSERT_EQ(model.Regions().size(), MemoryMapModel::kMaxRegions);
    const uint32_t lastEndPlusOne = model.Regions().back().end + 1;
    // When the table is full, the new region is not stored. The call returns end + 1 of the last
    // stored region rather than 0.
    EXPECT_EQ(model.AddRegion(0x900000, 16, 0, 0, kTask, "more"), lastEndPlusOne);
    EXPECT_EQ(model.Regions().size(), MemoryMapModel::kMaxRegions);
}

TEST_F(ModelTest, SegmentsSplitOnlyAtHalfAMegabyteFromTheSegmentStart) {
    // The second region starts 0x19000 bytes (100K) after the first, so it stays in the same
    // segment. The third starts 0x100000 bytes (1M) after the segment start, so it opens a new
    // segment.
    Load({Region(0x20000000, 0x100, kTask, "a"), Region(0x20019000, 0x100, kTask, "100K"),
          Region(0x20100000, 0x100, kTask, "1M")});
    uint32_t flag = 0;
    // BuildModel returns the number of segments and sets the flag to 1.
    EXPECT_EQ(model.BuildModel(flag, false, false), 2u);
    EXPECT_EQ(flag, 1u);
    const auto& s = model.Segments();
    EXPECT_EQ(s[0].start, 0x20000000u);
    EXPECT_EQ(s[0].end, 0x200190FFu);
    // Segment size is end - start + 1: 0x200190FF - 0x20000000 + 1 = 0x19100.
    EXPECT_EQ(s[0].size, 0x19100u);
    EXPECT_EQ(s[1].start, 0x20100000u);
    EXPECT_EQ(s[1].size, 0x100u);
    // A set flag keeps the model as it is.
    model.ClearRegions();
    // Even after the regions are cleared, the count is still 2, because BuildModel leaves the
    // model untouched while the flag is nonzero. Tests that build twice reset the flag for this
    // reason.
    EXPECT_EQ(model.BuildModel(flag, false, false), 2u);
}

TEST_F(ModelTest, EmptyTableGivesOneByteSegmentAtZero) {
    // With no regions at all, the model still yields one segment covering the single byte at
    // address 0.
    model.Rebuild(false);
    ASSERT_EQ(model.Segments().size(), 1u);
    EXPECT_EQ(model.Segments()[0].start, 0u);
    EXPECT_EQ(model.Segments()[0].end, 0u);
    EXPECT_EQ(model.Segments()[0].size, 1u);
}

TEST_F(ModelTest, TwentySixthSegmentFoldsIntoTheLast) {
    std::vector<MemoryRegion> regions;
    // Thirty regions spaced 1M apart would each open their own segment, but the segment list stops
    // at 25 entries.
    for (uint32_t i = 0; i < 30; ++i)
        regions.push_back(Region(0x10000000 + i * 0x100000, 0x100, kTask, "r"));
    Load(regions);
    model.Rebuild(false);
    ASSERT_EQ(model.Segments().size(), 25u);
    // Segment 24 absorbs regions 24 through 29, so it runs from region 24's start to the last byte
    // of region 29.
    EXPECT_EQ(model.Segments()[24].start, 0x10000000u + 24 * 0x100000);
    EXPECT_EQ(model.Segments()[24].end, 0x10000000u + 29 * 0x100000 + 0xFF);
}

TEST_F(ModelTest, AreaInsideABigSegmentDoesNotStartAnOverlappingOne) {
    // The task region starts 1M after the segment start, which would normally split off a new
    // segment. It is inside the 2M SDAR region, so no new segment is opened.
    Load({Region(0x20000000, 0x200000, kSdar, "SDAR"), Region(0x20100000, 0x100, kTask, "t")});
    model.Rebuild(false);
    EXPECT_EQ(model.Segments().size(), 1u);
}

TEST_F(ModelTest, SortsByStartThenLargerEndAndDropsDamagedRecords) {
    MemoryRegion damaged = Region(0x3000, 16, kTask, "bad");
    // An end below start marks the record as damaged. It still loads but is dropped when the model
    // is rebuilt.
    damaged.end = 0x2000;
    Load({Region(0x2000, 0x10, kTask, "small"), Region(0x1000, 0x10, kTask, "c"),
          Region(0x2000, 0x100, kSdar, "big"), damaged});
    model.Rebuild(false);
    const auto spans = Spans();
    // Entries are ordered by ascending start. When two start at the same address, the one with the
    // larger end comes first, so "big" (ending 0x20FF) is placed before "small" (ending 0x200F).
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].name, "c");
    EXPECT_EQ(spans[1].name, "big");
    EXPECT_EQ(spans[2].name, "small");
}

TEST_F(ModelTest, RamRangesOnlyWithAllRamButAlwaysCounted) {
    Load({Region(0x20000000, 0x10000, region_type::kRamRange, "RAM1"),
          Region(0x20000100, 0x100, kTask, "t")});
    model.Rebuild(false);
    // The RAM-range record is left out of the display list until all-RAM mode is on, while
    // RamRanges() lists it either way.
    EXPECT_EQ(model.DisplayList().size(), 1u);
    EXPECT_EQ(model.RamRanges().size(), 1u);
    model.SetAllRam(true);
    model.Rebuild(false);
    EXPECT_EQ(model.DisplayList().size(), 2u);
    EXPECT_EQ(model.RamRanges().size(), 1u);
}

TEST_F(ModelTest, MpuRegionsOnlyInMpuMode) {
    Load({Region(0x1000, 0x100, region_type::kMpuPrivileged, "p"),
          Region(0x1000, 0x100, kTask, "t")});
    uint32_t flag = 0;
    // The flag starts at 0 so that this call really builds the model. It is reset before the
    // second call for the same reason.
    model.BuildModel(flag, true, false);  // present but switched off
    EXPECT_FALSE(model.MpuMode());
    EXPECT_EQ(model.DisplayList().size(), 1u);
    // The MPU record is counted even though MPU mode is off and the record is not displayed.
    EXPECT_EQ(model.MpuCheckedCount(), 1u);
    flag = 0;
    model.BuildModel(flag, true, true);
    EXPECT_TRUE(model.MpuMode());
    EXPECT_EQ(model.DisplayList().size(), 2u);
}

TEST_F(ModelTest, NestedMpuRegionWithSameStartBecomesOverlap) {
    Load({Region(0x1000, 0x400, region_type::kMpuUnprivileged, "outer"),
          Region(0x1000, 0x100, region_type::kMpuPrivileged, "inner")});
    model.Rebuild(true);
    const auto spans = Spans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].start, 0x1000u);
    EXPECT_EQ(spans[0].end, 0x10FFu);
    // The outer region is placed first because it has the larger end. The shared range is
    // therefore named "outer+inner".
    EXPECT_EQ(spans[0].type, region_type::kMpuOverlap);
    EXPECT_EQ(spans[0].name, "outer+inner");
    EXPECT_EQ(spans[1].start, 0x1100u);
    EXPECT_EQ(spans[1].end, 0x13FFu);
    EXPECT_EQ(spans[1].name, "outer");
    // The detail text keeps the record's own extent.
    EXPECT_EQ(model.DisplayList()[1].originalStart, 0x1000u);
    EXPECT_EQ(model.DisplayList()[1].originalEnd, 0x13FFu);
}

TEST_F(ModelTest, NestedMpuRegionInTheMiddleSplitsTheOuterOne) {
    Load({Region(0x1000, 0x400, region_type::kMpuUnprivileged, "outer"),
          Region(0x1100, 0x100, region_type::kMpuPrivileged, "inner")});
    model.Rebuild(true);
    const auto spans = Spans();
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].start, 0x1000u);
    EXPECT_EQ(spans[0].end, 0x10FFu);
    EXPECT_EQ(spans[1].start, 0x1100u);
    EXPECT_EQ(spans[1].type, region_type::kMpuOverlap);
    EXPECT_EQ(spans[2].start, 0x1200u);
    EXPECT_EQ(spans[2].end, 0x13FFu);
    EXPECT_EQ(spans[2].type, region_type::kMpuUnprivileged);
    // The count is 3 for two records, so it counts the MPU entries that remain after splitting,
    // not the records that were loaded.
    EXPECT_EQ(model.MpuCheckedCount(), 3u);
}

TEST_F(ModelTest, PartialMpuOverlapGivesThreeEntries) {
    Load({Region(0x1000, 0x200, region_type::kMpuUnprivileged, "A"),
          Region(0x1100, 0x200, region_type::kMpuPrivileged, "B")});
    model.Rebuild(true);
    const auto spans = Spans();
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].end, 0x10FFu);
    EXPECT_EQ(spans[0].name, "A");
    EXPECT_EQ(spans[1].start, 0x1100u);
    EXPECT_EQ(spans[1].end, 0x11FFu);
    EXPECT_EQ(spans[1].type, region_type::kMpuOverlap);
    // A runs from 0x1000 to 0x11FF and B from 0x1100 to 0x12FF. This gives A alone up to 0x10FF,
    // the shared part 0x1100–0x11FF, and B alone from 0x1200.
    EXPECT_EQ(spans[1].name, "A+B");
    EXPECT_EQ(spans[2].start, 0x1200u);
    EXPECT_EQ(spans[2].end, 0x12FFu);
    EXPECT_EQ(spans[2].name, "B");
}

TEST_F(ModelTest, IdenticalMpuRegionsLeaveOnlyTheOverlap) {
    Load({Region(0x1000, 0x100, region_type::kMpuUnprivileged, "A"),
          Region(0x1000, 0x100, region_type::kMpuPrivileged, "B")});
    model.Rebuild(true);
    const auto spans = Spans();
    // Two regions that cover exactly the same range produce no empty leftover pieces on either
    // side.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].type, region_type::kMpuOverlap);
    EXPECT_EQ(spans[0].name, "A+B");
}

TEST_F(ModelTest, InnerRegionEndingWithTheOuterLeavesNoEmptyPart) {
    Load({Region(0x1000, 0x200, region_type::kMpuUnprivileged, "A"),
          Region(0x1100, 0x100, region_type::kMpuPrivileged, "B")});
    model.Rebuild(true);
    const auto spans = Spans();
    // The inner region ends at 0x11FF, the same as the outer one, so no zero-length piece is
    // created after the overlap.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].end, 0x10FFu);
    EXPECT_EQ(spans[1].start, 0x1100u);
    EXPECT_EQ(spans[1].end, 0x11FFu);
    EXPECT_EQ(spans[1].type, region_type::kMpuOverlap);
}

TEST(RegionTypeStyle, BarsColoursAndLabels) {
    struct Case {
        uint32_t type;
        RegionBar bar;
        uint32_t rgb;
        bool white;
        std::string label;
    };
    // Each row gives a type together with its expected bar, background colour, white-text flag and
    // upper-band label. The label for one type is the RAM name passed into UpperBandLabel, and a
    // type with no entry of its own gets the last fallback row.
    const Case cases[] = {
        {0x100000, RegionBar::kTop, 0xDDEEFE, false, "ADAR"},
        {0x20000, RegionBar::kTop, 0xFFFFFF, false, "RAMNAME"},
        {0x8000001, RegionBar::kTop, 0x4FB64D, false, "MPU"},
        {0x8000008, RegionBar::kTop, 0xFF0000, true, "MPU"},
        {0x800000, RegionBar::kMiddle, 0x4FB64D, false, "Stack Pool"},
        {0x2000000, RegionBar::kMiddle, 0xFFF7A5, false, "Heap free"},
        {0x400033, RegionBar::kBottom, 0x4084F2, false, "Event Buffer"},
        {0x400001, RegionBar::kBottom, 0x0000FF, true, ""},
        {0x40000F, RegionBar::kBottom, 0x00B400, true, ""},
        {0, RegionBar::kBottom, 0xFFFFFF, false, ""},
        {0x12345, RegionBar::kBottom, 0xFF0000, false, ""},
        {0x41000, RegionBar::kBottom, 0x4FB64D, false, ""},  // stacks are green
    };
    for (const Case& c : cases) {
        const RegionStyle s = StyleOfRegionType(c.type);
        EXPECT_EQ(s.bar, c.bar) << std::hex << c.type;
        EXPECT_EQ(s.rgb, c.rgb) << std::hex << c.type;
        EXPECT_EQ(s.whiteText, c.white) << std::hex << c.type;
        EXPECT_EQ(UpperBandLabel(c.type, "RAMNAME"), c.label) << std::hex << c.type;
    }
    // IsStackType returns true for two types besides the task type used throughout these tests,
    // and false for the task type itself.
    EXPECT_TRUE(IsStackType(0x4000000));
    EXPECT_TRUE(IsStackType(0x42000));
    EXPECT_FALSE(IsStackType(0x400001));
}

}  // namespace
}  // namespace kvo
