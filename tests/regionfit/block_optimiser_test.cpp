/*
 * Tests the regionfit block optimiser. For a "with fixed order" block, it orders the members so
 * that smaller aligned blocks nest into the unused tail of larger ones. PlaceBlocks lays entries
 * out and gives each a key, the order in which it is written. RewrittenStatement prints the
 * statement in that order. The full OptimiserRun reads a linker configuration, rewrites each
 * fixed-order block after a REGIONFIT comment into the output and, with diagnostics on, reports
 * the layouts before and after.
 */
#include <gtest/gtest.h>

#include "regionfit/block_optimiser.h"
#include "regionfit_fixture.h"

namespace regionfit {
namespace {

using test::OptimiserRun;

// `multiplier` holds the eighths of the region actually used. For example, 0xC00 * 8 / 0x1000
// gives 6. The 64-bit product keeps used * 8 from overflowing, and a region of 0 counts as 8/8.
blockFixedOrderStruct Entry(const char* name, uint32_t region, uint32_t used) {
    blockFixedOrderStruct e;
    e.name = name;
    e.regionSize = region;
    e.usedSize = used;
    e.multiplier = region == 0 ? 8 : static_cast<int>(static_cast<uint64_t>(used) * 8 / region);
    return e;
}

// A stable sort, so entries with equal keys keep the list's order, as the written statement does.
std::vector<std::string> OrderByKey(std::vector<blockFixedOrderStruct> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.key < b.key; });
    std::vector<std::string> names;
    for (const auto& e : list) {
        names.push_back(e.name);
    }
    return names;
}

TEST(AlignUp, MultiplesAndZero) {
    // An alignment of 0 leaves the value unchanged. With 0x300, the value 0x301 rounds up to
    // 0x600.
    const uint32_t cases[][3] = {
        {0, 0x400, 0},     {1, 0x400, 0x400},     {0x400, 0x400, 0x400}, {0x401, 0x400, 0x800},
        {0x123, 0, 0x123}, {0x301, 0x300, 0x600},  // sizes need not be powers of two
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AlignUp(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    }
}

TEST(PlaceBlocks, NestsTheSmallerRegionIntoTheTail) {
    // Sorted by used size: 0x1000 (6/8), 0x400, 0x200.
    std::vector<blockFixedOrderStruct> list = {
        Entry("big", 0x1000, 0xC00), Entry("mid", 0x400, 0x400), Entry("small", 0x200, 0x200)};
    PlaceBlocks(list);
    EXPECT_EQ(list[0].start, 0u);
    // "big" uses 0..0xBFF of its 0x1000 region, so its 0x400-byte tail holds "mid" exactly.
    EXPECT_EQ(list[1].start, 0xC00u);   // inside the big block's tail
    EXPECT_EQ(list[2].start, 0x1000u);  // a new anchor after it
    EXPECT_EQ(OrderByKey(list), (std::vector<std::string>{"big", "mid", "small"}));
}

TEST(PlaceBlocks, FillsTheHoleInFrontOfABlock) {
    // The anchor uses up to 0x9FF. "c" must lie on a 0x400 boundary, so it goes to 0xC00 and
    // leaves a 0x200 hole that "d" fills.
    std::vector<blockFixedOrderStruct> list = {Entry("anchor", 0x1000, 0xA00),
                                               Entry("c", 0x400, 0x400), Entry("d", 0x200, 0x200)};
    PlaceBlocks(list);
    EXPECT_EQ(list[2].start, 0xA00u);  // d fills 0xA00..0xBFF before c at 0xC00
    EXPECT_EQ(list[1].start, 0xC00u);
    // Keys follow addresses: d at 0xA00 is written before c at 0xC00.
    EXPECT_EQ(OrderByKey(list), (std::vector<std::string>{"anchor", "d", "c"}));
}

TEST(PlaceBlocks, HolesBelowFourBytesStayEmpty) {
    // Only 0xBFE..0xBFF is free before c, a 2-byte hole that "d" does not take.
    std::vector<blockFixedOrderStruct> list = {Entry("anchor", 0x1000, 0xBFE),
                                               Entry("c", 0x400, 0x400), Entry("d", 0x4, 0x2)};
    PlaceBlocks(list);
    EXPECT_EQ(OrderByKey(list), (std::vector<std::string>{"anchor", "c", "d"}));
}

TEST(PlaceBlocks, EqualSizesKeepTheWrittenOrderAndEmptyEntriesStayLast) {
    std::vector<blockFixedOrderStruct> list;
    for (const char* name : {"p", "q", "r", "s"}) {
        list.push_back(Entry(name, 0x100, 0x100));
    }
    // An entry keyed kKeyEmpty is inserted between equal-sized ones; placement leaves its key as
    // it was.
    list.insert(list.begin() + 1, Entry("empty", 0, 0));
    list[1].key = kKeyEmpty;
    PlaceBlocks(list);
    EXPECT_EQ(OrderByKey(list), (std::vector<std::string>{"p", "q", "r", "s", "empty"}));
    EXPECT_EQ(list[1].key, kKeyEmpty);
}

TEST(RewrittenStatement, FourEntriesThenThreeALine) {
    std::vector<blockFixedOrderStruct> list;
    for (const char* name : {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"}) {
        list.push_back(Entry(name, 0x100, 0x100));
    }
    const std::string blanks24(24, ' ');
    const std::string blanks25(25, ' ');
    // Only the first line of the header is kept, with "Order" lowercased. Four entries follow
    // after 24 blanks and "{", then three a line after 25 blanks, so 8 entries split as 4 + 3 + 1.
    EXPECT_EQ(RewrittenStatement("define block c with fixed Order\n{ block e1", list, ""),
              "define block c with fixed order\n" + blanks24 +
                  "{block e1, block e2, block e3, block e4, \n" + blanks25 +
                  "block e5, block e6, block e7, \n" + blanks25 + "block e8}; \n");
    list.resize(4);
    // The third argument is appended before the closing brace.
    EXPECT_EQ(RewrittenStatement("define block c with fixed order", list, ", section .x"),
              "define block c with fixed order\n" + blanks24 +
                  "{block e1, block e2, block e3, block e4, section .x}; \n");
    list.resize(1);
    // A "\r\n" ending and the old "{" are dropped with the rest of the header.
    EXPECT_EQ(RewrittenStatement("define block c with fixed order\r\n{", list, ""),
              "define block c with fixed order\n" + blanks24 + "{block e1}; \n");
    // With no entries there is no "{" line, and the suffix follows the header directly.
    EXPECT_EQ(RewrittenStatement("define block c with fixed order", {}, ", keep"),
              "define block c with fixed order\n, keep}; \n");
}

constexpr const char* kWorkedExample =
    "define exported symbol A_SZ = 0x200;\n"
    "define exported symbol B_SZ = 0x1000;\n"
    "define exported symbol C_SZ = 0x400;\n"
    "define block a with size = A_SZ, alignment = A_SZ { };\n"
    "define block b with size = B_SZ * 6/8, alignment = B_SZ { };\n"
    "define block c with size = C_SZ, alignment = C_SZ { };\n"
    "define region ROM = mem:[from 0x08000000 to 0x080FFFFF];\n"
    "// REGIONFIT: blocks below are reordered\n"
    "define block rom_block with fixed order\n"
    "{\n"
    "    block a,\n"
    "    block b,\n"
    "    block c\n"
    "};\n";

TEST(BlockOptimiser, WorkedExampleWithBothLayouts) {
    // The diagnostics hold both layouts here.
    OptimiserRun run(true, true);
    // The free space reported after the region's last block.
    run.endFree = 0x40;
    ASSERT_EQ(run.Read(kWorkedExample), kReadProcessed);
    const std::string rewritten =
        "define block rom_block with fixed order\n"
        "                        {block b, block c, block a}; \n";
    // Optimised order: b (0xC00 used, aligned 0x1000) at 0, c in b's 0x400 tail at 0xC00, then a
    // at 0x1000. Total gaps are 0, against 0xE00 for the written order a, b, c.
    EXPECT_EQ(run.writer.output, "\n" + rewritten);
    // In the written order, b must start on a 0x1000 boundary, which leaves 0x200..0xFFF empty
    // after a. Addresses start at the ROM region's base. The 32-byte layout puts the used sizes
    // back to back.
    const std::string expected = "\n" + std::string(107, '-') +
                                 " \n\n*** Unoptimized Fixed Order Region ***"
                                 "\n\ndefine block rom_block with fixed order\n{\n    block a,\n   "
                                 " block b,\n    block c\n}\n"
                                 "\nDetails for Region  rom_block  ARMv7 MPU Alignment\n"
                                 "       Block a             Size     200   8/8-size    200   "
                                 "Start 08000000  End 080001ff \n"
                                 "       (gap)               Size     e00                     "
                                 "Start 08000200  End 08000fff  * \n"
                                 "       Block b             Size    1000   6/8-size    c00   "
                                 "Start 08001000  End 08001bff  *\n"
                                 "       Block c             Size     400   8/8-size    400   "
                                 "Start 08001c00  End 08001fff \n"
                                 "       Total Gaps          Size     e00 \n"
                                 "       End Free            Size      40 \n"
                                 "\nDetails for Region  rom_block on 32 byte ARMv8 MPU alignment\n"
                                 "       Block a             Size     200   8/8-size    200   "
                                 "Start 08000000  End 080001ff \n"
                                 "       Block b             Size    1000   6/8-size    c00   "
                                 "Start 08000200  End 08000dff \n"
                                 "       Block c             Size     400   8/8-size    400   "
                                 "Start 08000e00  End 080011ff \n"
                                 "\n\n*** Optimized Fixed Order Region ***\n" +
                                 rewritten +
                                 "\nDetails for Region  rom_block  ARMv7 MPU Alignment\n"
                                 "       Block b             Size    1000   6/8-size    c00   "
                                 "Start 08000000  End 08000bff  *\n"
                                 "       Block c             Size     400   8/8-size    400   "
                                 "Start 08000c00  End 08000fff \n"
                                 "       Block a             Size     200   8/8-size    200   "
                                 "Start 08001000  End 080011ff \n"
                                 "       Total Gaps          Size       0 \n"
                                 "       End Free            Size      40 \n";
    EXPECT_EQ(run.writer.diagnostics, expected);
    // The final layout stays in the list.
    ASSERT_EQ(run.state.currentList.size(), 3u);
    // The list is kept in used-size order b, c, a, so index 2 is a at base + 0x1000. Index 0's
    // tail is b's 0x1000 - 0xC00.
    EXPECT_EQ(run.state.currentList[2].start, 0x08001000u);
    EXPECT_EQ(run.state.currentList[0].tail, 0x400u);
}

TEST(BlockOptimiser, WithoutDiagnosticsOnlyTheStatementReachesTheDiagnosticFile) {
    OptimiserRun run(false);
    // With diagnostics off, only the rewritten statement reaches the diagnostic file.
    run.Read(kWorkedExample);
    EXPECT_EQ(run.writer.diagnostics,
              "define block rom_block with fixed order\n"
              "                        {block b, block c, block a}; \n");
}

TEST(BlockOptimiser, AbsentBlockIsEmptyAndWrittenLast) {
    OptimiserRun run(true);
    // A block named in `absent` gets no size and is keyed last.
    run.absent = {"gone"};
    run.Read(
        "define exported symbol S = 0x100;\n"
        "define block gone with size = S, alignment = S { };\n"
        "define block here with size = S, alignment = S { };\n"
        "// REGIONFIT\n"
        "define block other with fixed order {\n block gone,\n block here\n};\n");
    EXPECT_EQ(run.writer.output,
              "\ndefine block other with fixed order {\n"
              "                        {block here, block gone}; \n");
    const std::string emptyLine = "       Block gone          Size       - \n";
    const std::string& diagnostics = run.writer.diagnostics;
    const size_t first = diagnostics.find(emptyLine);
    ASSERT_NE(first, std::string::npos);
    // The empty block's row, with size "-", appears more than once, once per layout printed.
    EXPECT_NE(diagnostics.find(emptyLine, first + 1), std::string::npos);
    // No base for this container: the layout starts at 0.
    EXPECT_NE(diagnostics.find("       Block here          Size     100   8/8-size    100   Start "
                               "00000000  End 000000ff \n"),
              std::string::npos);
}

TEST(BlockOptimiser, ErrorsOfTheListGoToTheDiagnosticFileAndAreCleared) {
    OptimiserRun run(false);
    // The member's size is defined nowhere, so the list ends up empty.
    run.Read("// REGIONFIT\ndefine block ram_block with fixed order {\n block nothing\n};\n");
    EXPECT_EQ(run.writer.output, "\ndefine block ram_block with fixed order {\n}; \n");
    EXPECT_EQ(run.writer.diagnostics,
              "\n     Possible error: Cannot find the size of block nothing "
              "define block ram_block with fixed order {\n}; \n");
    // The error is cleared from the statement but kept in the run's errors.
    EXPECT_EQ(run.state.statementErrors, "");
    EXPECT_NE(run.state.runErrors, "");
}

TEST(BlockOptimiser, NonPowerOfTwoSizeIsStillLaidOut) {
    OptimiserRun run(true);
    run.Read(
        "define exported symbol ODD = 0x300;\n"
        "define block odd with size = ODD, alignment = ODD { };\n"
        "// REGIONFIT\n"
        "define block x with fixed order {\n block odd,\n block odd\n};\n");
    // The second "odd" starts at AlignUp(0x300, 0x300) = 0x300, although 0x300 is not a power of
    // two.
    EXPECT_NE(run.writer.diagnostics.find("Start 00000300  End 000005ff"), std::string::npos);
}

}  // namespace
}  // namespace regionfit
