/*
 * Feeds the configuration reader and the map reader with seeded random texts and checks only that
 * each call stays within its bounds. The texts are built from the keywords and fragments these
 * readers react to, mixed with raw bytes. Configuration rounds go through OptimiserRun and check
 * the read result and the caps on container names and statement text. Map rounds rebuild a
 * RunState with one block row, one container and one fixed-order entry before each MapFileReader
 * call. Fixed seeds make every round repeat exactly, so a failing round can be rerun.
 */
#include <gtest/gtest.h>

#include <random>

#include "regionfit/map_file_reader.h"
#include "regionfit_fixture.h"

namespace regionfit {
namespace {

using test::OptimiserRun;
using test::TempDir;
using test::WriteFile;

// Random texts built from the words the readers react to, plus raw bytes.
std::string RandomText(std::mt19937& random, const std::vector<std::string>& words, size_t count) {
    std::string text;
    // The range includes words.size(), one past the last word, and that extra outcome picks a
    // random byte instead. With the 41 configuration words each draw has 42 outcomes, so about one
    // piece in 42 is a raw byte, which may be a NUL or half of a line break.
    std::uniform_int_distribution<size_t> pick(0, words.size());
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t i = 0; i < count; ++i) {
        const size_t w = pick(random);
        text += w == words.size() ? std::string(1, static_cast<char>(byte(random))) : words[w];
    }
    return text;
}

TEST(Robustness, RandomConfigurationTexts) {
    const std::vector<std::string> words = {
        "define ",
        "block ",
        "block a",
        "with ",
        "fixed ",
        "order ",
        "Order ",
        "size ",
        "= ",
        "{ ",
        "}",
        ";",
        ", ",
        "/*",
        "*/",
        "//",
        "\n",
        "\r\n",
        "REGIONFIT",
        "exported ",
        "symbol ",
        "alignment ",
        "region ",
        "ROM ",
        "RAM ",
        "mem ",
        "from ",
        "0x400 ",
        "0x0 ",
        "0xFFFFFFFF ",
        "1/8 ",
        "6/8 ",
        "3/4 ",
        "a ",
        "rom_block ",
        "ram_block ",
        "FINISH ",
        std::string(50, 'n'),
        "block " + std::string(40, 'z'),
        "0x100000000 ",
        "010 ",
    };
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        std::string text = RandomText(random, words, 400);
        // Most rounds get a well-formed prefix so that lists really reach the optimiser.
        if (round % 3 != 0) {
            // Prepending rather than appending puts a defined symbol, a sized block, the marker
            // and an open fixed-order list ahead of the noise, so the random words land inside
            // that list.
            text =
                "define exported symbol a = 0x400;\n"
                "define block a with size = a * 6/8, alignment = a { };\n"
                "// REGIONFIT\ndefine block rom_block with fixed order {\n block a,\n" +
                text;
        }
        // The two flags follow the round number: round 0 runs with both true and no prefix, round
        // 1 with both false and the prefix, and round 4 with both true and the prefix.
        OptimiserRun run(round % 2 == 0, round % 4 == 0);
        const int result = run.Read(text);
        // Only the range is checked, which relies on kReadNoMarker and kReadProcessed bounding
        // every value Read can return.
        EXPECT_GE(result, kReadNoMarker);
        EXPECT_LE(result, kReadProcessed);
        EXPECT_LE(run.state.containerNames.size(), kMaxContainerNames);
        EXPECT_LE(run.state.statementText.size(), kMaxStatementText);
    }
}

TEST(Robustness, RandomMapTexts) {
    const std::vector<std::string> words = {
        "  Section                 Kind\n",
        " <Block>",
        " <Block tail>",
        "\n",
        "'",
        "0x",
        "0x800'1000 ",
        "0x1'0000 ",
        "-0x10 ",
        "ffffffffff ",
        "rom_block ",
        "uart ",
        "a ",
        "define block a with size = 4 { };\n",
        "{ }",
        "cp_heap ",
        std::string(70, ' '),
        std::string(250, 'x'),
        "tail ",
        "\t",
    };
    TempDir dir;
    std::mt19937 random(777);
    for (int round = 0; round < 200; ++round) {
        RunState state;
        StringLineWriter writer(true);
        state.writer = &writer;
        blockStruct row;
        row.name = "uart";
        // Every fifth round the row's size is 0, so the map report also meets a block with no
        // size.
        row.value[0] = round % 5 == 0 ? 0 : 0x400;
        row.multiplier = 6;
        state.blocks.Add(row);
        state.AddContainerName("rom_block");
        blockFixedOrderStruct entry;
        entry.name = "a";
        state.allBlocks.push_back(entry);
        const std::string path = dir.File("random.map");
        // Each round overwrites the same file in the temporary folder, and the report must come
        // out Ok whatever the map text holds.
        WriteFile(path, RandomText(random, words, 300));
        MapFileReader reader(state, path);
        reader.BlockPresent("uart");
        reader.EndFree("rom_block");
        EXPECT_EQ(reader.WriteMapReport(), MapReport::Ok);
    }
}

}  // namespace
}  // namespace regionfit
