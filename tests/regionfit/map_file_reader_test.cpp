/*
 * Tests MapFileReader, which reads a linker map to answer whether a block is placed and how much
 * free space a block's tail has, and writes the map part of the diagnostic report. Row builds
 * placement lines in fixed columns below a marker heading, and Trailer adds the closing lines the
 * scans skip. The fixture gives the reader a RunState whose writer collects diagnostics in memory.
 * Report and Tails run WriteMapReport and cut out the section a test compares. Blocks and
 * container names are added to the state before a reader is built, because the report sorts tails
 * by them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "regionfit/map_file_reader.h"
#include "regionfit/str_format.h"
#include "regionfit_fixture.h"

namespace regionfit {
namespace {

using test::TempDir;
using test::WriteFile;

// This is the heading the reader looks for. Only rows after it count as placements, and a map
// without it is read as having no placements.
constexpr const char* kMarkerLine =
    "  Section                 Kind         Address      Size  Object\n"
    "  -------                 ----         -------      ----  ------\n";

// The closing summary of a map: the scans never look at its last lines.
std::string Trailer() {
    // One blank line and four lines of 79 asterisks, so 321 characters in all.
    std::string text = "\n";
    for (int i = 0; i < 4; ++i) {
        text += std::string(79, '*') + "\n";
    }
    return text;
}

// One placement line: name, kind, address from column 35, size, tag.
std::string Row(const std::string& name,
                const std::string& kind,
                const std::string& address,
                const std::string& size,
                const std::string& tag) {
    std::string line = "  " + name;
    line.resize(26, ' ');
    line += kind;
    line.resize(35, ' ');
    line += address;
    // The size is right-aligned to a width of 10, or gets one space if it has 10 or more
    // characters. For example, "0x1000" gets four spaces before it and "  <Block>" after it.
    line += std::string(size.size() < 10 ? 10 - size.size() : 1, ' ') + size + "  " + tag + "\n";
    return line;
}

class MapFileReaderTest : public ::testing::Test {
  protected:
    // Diagnostics are on, so the report text collects in writer_.diagnostics.
    MapFileReaderTest() : writer_(true) { state_.writer = &writer_; }

    void AddBlock(const std::string& name, uint32_t size, int multiplier) {
        blockStruct row;
        row.name = name;
        // value[0] holds the region size that the tail keys compare against.
        row.value[0] = size;
        row.multiplier = multiplier;
        state_.blocks.Add(row);
    }
    std::string Map(const std::string& body) {
        const std::string path = dir_.File("app.map");
        WriteFile(path, body + Trailer());
        return path;
    }
    std::string Report(const std::string& body) {
        MapFileReader reader(state_, Map(body));
        // Diagnostics add up across calls, so tests that report more than once clear
        // writer_.diagnostics in between.
        EXPECT_EQ(reader.WriteMapReport(), MapReport::Ok);
        return writer_.diagnostics;
    }
    // The Block Tails lines between the heading and the key.
    std::string Tails(const std::string& body) {
        const std::string report = Report(body);
        const std::string heading = "\n\nBlock Tails (Wastage)\n\n";
        const size_t start = report.find(heading) + heading.size();
        // The result includes each container heading and its tail rows, and stops just before the
        // key.
        return report.substr(start, report.find("\nOptimization Key") - start);
    }

    TempDir dir_;
    RunState state_;
    StringLineWriter writer_;
};

TEST_F(MapFileReaderTest, BlockPresence) {
    const std::string map =
        Map("define block old with size = 0x400 { };\n" + std::string(kMarkerLine) +
            Row("uart", "", "0x800'1000", "0x1000", "<Block>"));
    MapFileReader reader(state_, map);
    EXPECT_TRUE(reader.BlockPresent("uart"));
    EXPECT_TRUE(reader.BlockPresent("uar"));   // plain substring search
    EXPECT_FALSE(reader.BlockPresent("old"));  // only before the placement marker
    EXPECT_FALSE(reader.BlockPresent("dma"));

    // An empty map path means every block counts as present, and so do a missing file and a map
    // without the marker heading.
    MapFileReader noMap(state_, "");
    EXPECT_TRUE(noMap.BlockPresent("dma"));
    MapFileReader missing(state_, dir_.File("missing.map"));
    EXPECT_TRUE(missing.BlockPresent("dma"));
    MapFileReader noMarker(state_, Map("uart only\n"));
    EXPECT_TRUE(noMarker.BlockPresent("dma"));
}

TEST_F(MapFileReaderTest, EndFreeReadsTheContainersOwnTail) {
    const std::string body = std::string(kMarkerLine) +
                             Row("rom_block", "", "0x800'0000", "0x2800", "<Block>") +
                             Row("uart tail", "", "0x800'19a0", "0x660", "<Block tail>") +
                             Row("rom_block tail", "", "0x800'2800", "0x1'8000", "<Block tail>");
    // The last lines of a map are never examined, so give it a long ending.
    const std::string path = Map(body + std::string(300, '#') + "\n");
    MapFileReader reader(state_, path);
    // Apostrophes in sizes are dropped before reading, so "0x1'8000" gives 0x18000. Only the row
    // named "<name> tail" is used, which is why "uart" gives 0x660 and a block with no tail gives
    // 0.
    EXPECT_EQ(reader.EndFree("rom_block"), 0x18000u);
    EXPECT_EQ(reader.EndFree("uart"), 0x660u);
    EXPECT_EQ(reader.EndFree("ram_block"), 0u);
    const std::string shortPath = dir_.File("short.map");
    WriteFile(shortPath, body);
    MapFileReader shortMap(state_, shortPath);
    // This file has no trailer, so the tail row lies at the very end.
    EXPECT_EQ(shortMap.EndFree("rom_block"), 0u);  // within 201 characters of the end
    MapFileReader noMap(state_, "");
    EXPECT_EQ(noMap.EndFree("rom_block"), 0u);
}

struct TailKeyCase {
    uint32_t region;
    int multiplier;
    uint32_t tail;
    const char* expected;
};

const std::string kTailsHead =
    "                                        addr           tail         subreg      opt\n"
    "                                        ----           ----         ------      ---\n";

// The total is printed in hexadecimal at width 10 and then in decimal.
std::string Total(uint32_t total) {
    return "                                                 ----------\n"
           "                                          Total: " +
           StrFormat("%#10x (%d)\n\n", total, static_cast<int>(total));
}

TEST_F(MapFileReaderTest, TailKeys) {
    const TailKeyCase cases[] = {
        // tail == region
        {0x400, 8, 0x400,
         "     blk                tail         0x00001000       0x400           0x80       - \n"},
        // below one subregion
        {0x400, 8, 0x40,
         "     blk                tail         0x00001000        0x40           0x80         \n"},
        // content 0x200 is at most half the region
        {0x400, 6, 0x100,
         "     blk                tail         0x00001000       0x100           0x80       R \n"},
        // content 0x300
        {0x400, 8, 0x100,
         "     blk                tail         0x00001000       0x100           0x80       S \n"},
        // small regions never get "S" and have no subregion column
        {0x80, 8, 0x20,
         "     blk                tail         0x00001000        0x20                        \n"},
        {0x80, 6, 0x40,
         "     blk                tail         0x00001000        0x40                      R \n"},
    };
    for (const TailKeyCase& c : cases) {
        // Assigning a fresh RunState clears the writer pointer, so it is set again and the
        // collected text is cleared for each case.
        state_ = RunState();
        state_.writer = &writer_;
        writer_.diagnostics.clear();
        AddBlock("blk", c.region, c.multiplier);
        state_.AddContainerName("box");
        // The "other" section line between the block and its tail is not listed. The container's
        // own tail is not listed either, so each total equals the one block tail.
        const std::string tails =
            Tails(std::string(kMarkerLine) + Row("box", "", "0x1000", "0x1000", "<Block>") +
                  Row("blk", "", "0x1000", "0x1000", "<Block>") +
                  Row("other", "ro code", "0x1000", "0x10", "x.o") +
                  Row("blk tail", "", "0x1000", StrFormat("%#x", c.tail), "<Block tail>") +
                  Row("box tail", "", "0x2000", "0x800", "<Block tail>"));
        // The subregion column is one eighth of the region (0x400 gives 0x80). The content figures
        // in the case comments equal region × multiplier / 8 minus the tail: 0x400·6/8 − 0x100 =
        // 0x200, and 0x400·8/8 − 0x100 = 0x300.
        EXPECT_EQ(tails, "box\n" + kTailsHead + c.expected + Total(c.tail))
            << c.region << " " << c.tail;
    }
}

TEST_F(MapFileReaderTest, ContainersGroupTheirTails) {
    AddBlock("uart", 0x1000, 6);
    state_.AddContainerName("rom_block");
    state_.AddContainerName("ram_block");
    state_.AddContainerName("sram_block");
    // Three containers are named: rom_block holds one known and one unknown tail, ram_block has
    // none, and sram_block holds a tail of size zero.
    const std::string tails =
        Tails(std::string(kMarkerLine) + Row("rom_block", "", "0x0", "0x2000", "<Block>") +
              Row("uart", "", "0x0", "0x1000", "<Block>") +
              Row("uart tail", "", "0x9a0", "0x660", "<Block tail>") +
              Row("unknown tail", "", "0x1000", "0x10", "<Block tail>") +
              Row("rom_block tail", "", "0x2000", "0x6000", "<Block tail>") +
              Row("ram_block", "", "0x2000'0000", "0x400", "<Block>") +
              Row("sram_block", "", "0x1000'0000", "0x400", "<Block>") +
              Row("x tail", "", "0x1000'0000", "0x0", "<Block tail>"));
    // uart's region is 0x1000, so its subregion is 0x200, and 0x1000·6/8 − 0x660 = 0x5a0 is at
    // most half the region, which gives R. The unknown block has no region, so its subregion
    // column is empty. The total is 0x660 + 0x10 = 0x670, and a zero-size tail prints as 0.
    EXPECT_EQ(
        tails,
        "rom_block\n" + kTailsHead +
            "     uart               tail         0x000009a0       0x660          0x200       R \n"
            "     unknown            tail         0x00001000        0x10                      R "
            "\n" +
            Total(0x670) + "ram_block\n     (none)\nsram_block\n" + kTailsHead +
            "     x                  tail         0x10000000           0                      - \n"
            "     (none)\n");
}

TEST_F(MapFileReaderTest, ReservedBlockThatIsAllTailIsNotListed) {
    AddBlock("spare", 0x200, 8);
    state_.AddContainerName("rom_block");
    const std::string definition = "define block spare with size = 0x200, alignment = 0x200 { };\n";
    const std::string head =
        std::string(kMarkerLine) + Row("rom_block", "", "0x0", "0x400", "<Block>");
    const std::string block = Row("spare", "", "0x0", "0x200", "<Block>");
    const std::string tail = Row("spare tail", "", "0x0", "0x200", "<Block tail>");
    // Here spare is defined with an empty list and its tail comes straight after its block line,
    // so rom_block shows no tails.
    EXPECT_EQ(Tails(definition + head + block + tail), "rom_block\n     (none)\n");
    writer_.diagnostics.clear();
    // Not directly after its block line: listed.
    EXPECT_NE(Tails(definition + head + block + Row(".x", "ro code", "0x0", "0x0", "a.o") + tail),
              "rom_block\n     (none)\n");
    writer_.diagnostics.clear();
    // Not defined with an empty list: listed.
    EXPECT_NE(Tails(head + block + tail), "rom_block\n     (none)\n");
}

TEST_F(MapFileReaderTest, InternalGaps) {
    blockFixedOrderStruct listed;
    listed.name = "cfg";
    // Only blocks in allBlocks are checked for internal gaps, so cfg's nested block is looked at,
    // while the other rows are plain placements.
    state_.allBlocks.push_back(listed);
    const std::string section15 = Row(".bss", "zero", "0x2000'0000", "0x1f1", "main.o [1]");
    const std::string stack = Row("CSTACK", "", "0x2000'0200", "0x800", "<Block>");
    const std::string section16 = Row(".data", "data", "0x2000'0a00", "0xf0", "main.o [1]");
    const std::string heap = Row("HEAP", "", "0x2000'0b00", "0x400", "<Block>");
    const std::string section20 = Row(".noinit", "uninit", "0x2000'0f00", "0xe0", "main.o [1]");
    const std::string cfg = Row("cfg", "", "0x2000'1000", "0x400", "<Block>");
    const std::string cfgInner = Row("inner", "", "0x2000'1100", "0x100", "<Block>");
    const std::string report = Report(std::string(kMarkerLine) + section15 + stack + section16 +
                                      heap + section20 + cfg + cfgInner);
    const std::string gaps =
        report.substr(report.find("\n\n" + std::string(82, '-') + "\n\nInternal Gaps"));
    // The expected lines are the map rows as the reader keeps them: without apostrophes and
    // without their trailing newline.
    auto strip = [](std::string line) {
        line.erase(std::remove(line.begin(), line.end(), '\''), line.end());
        line.pop_back();
        return line;
    };
    // .data starts at 0x2000'0a00 with size 0xf0 and ends at 0x2000'0af0, while HEAP starts at
    // 0x2000'0b00. That leaves the reported gap of 0x10 between them.
    EXPECT_EQ(gaps, "\n\n" + std::string(82, '-') + "\n\nInternal Gaps\n\n" + strip(section16) +
                        "\n" + strip(heap) + "\n        gap         0x10 \n\n");
}

TEST_F(MapFileReaderTest, MissingEmptyAndNoMap) {
    MapFileReader missing(state_, dir_.File("gone.map"));
    // A path that names no file is an error, but an empty path only means no map and writes
    // nothing.
    EXPECT_EQ(missing.WriteMapReport(), MapReport::MapMissing);
    MapFileReader none(state_, "");
    EXPECT_EQ(none.WriteMapReport(), MapReport::Ok);
    EXPECT_EQ(writer_.diagnostics, "");

    const std::string path = dir_.File("empty.map");
    WriteFile(path, "");
    MapFileReader empty(state_, path);
    EXPECT_TRUE(empty.BlockPresent("anything"));
    EXPECT_EQ(empty.EndFree("rom_block"), 0u);
    EXPECT_EQ(empty.WriteMapReport(), MapReport::Ok);
    // An empty map still gets every report heading, "(none)" for the tails and the full key. The
    // gap section is skipped because no "<Block>" line exists.
    EXPECT_EQ(
        writer_.diagnostics,
        "\n\n" + std::string(82, '-') +
            "\n\nBlock Tails (Wastage)\n\n     (none)\n"
            "\nOptimization Key\n\n"
            "     R  tail >= 1/2 region      Divide region size by 2 in .icf, and change "
            "multipler to 8/8\n"
            "     S  tail >  subregion size  In size =, reduce multiplier (e.g. 6/8 to 5/8) in "
            ".icf\n"
            "     -  tail == region size     Delete region since empty\n"
            "\nInternal Gaps section skipped, <Block> not found\n\n");
}

TEST_F(MapFileReaderTest, ReportOnlyWithDiagnostics) {
    StringLineWriter quiet(false);
    state_.writer = &quiet;
    MapFileReader reader(state_, Map(std::string(kMarkerLine)));
    EXPECT_EQ(reader.WriteMapReport(), MapReport::Ok);
    // With diagnostics off the reader still returns Ok but writes no report.
    EXPECT_EQ(quiet.diagnostics, "");
}

TEST(MapLineReader, KeepsAtMost199CharactersWithoutApostrophes) {
    // The second line has 250 characters and then an apostrophe, which lets one test show both the
    // length cap and the apostrophe removal on a single line.
    const std::string text = "a'b'c\n" + std::string(250, 'x') + "'\nlast";
    MapLineReader lines(text, 0);
    std::string line;
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line, "abc");
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line, std::string(199, 'x'));
    ASSERT_TRUE(lines.Next(line));
    // A last line with no newline is still returned, and after it nothing remains and Next fails.
    EXPECT_EQ(line, "last");
    EXPECT_EQ(lines.Remaining(), 0u);
    EXPECT_FALSE(lines.Next(line));
}

}  // namespace
}  // namespace regionfit
