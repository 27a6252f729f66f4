/*
 * Drives the comment blanker, the order rewriter and the statement reader through ReaderRun.
 * ReaderRun feeds a whole configuration text and exposes the resulting RunState, the collected
 * fixed-order lists and the diagnostics writer. The cases pin down exact result codes, block rows,
 * region bases, list entries, error and warning strings, and the limits on stored text, so a
 * change to any message or cap shows up here. Position matters: only lists after the marker are
 * collected, while definitions before it still fill the block table.
 */
#include <gtest/gtest.h>

#include "regionfit/statement_reader.h"
#include "regionfit_fixture.h"

namespace regionfit {
namespace {

using test::ReaderRun;

TEST(BlankComments, BlanksEveryCommentForm) {
    // Every expected string keeps the input's length and line breaks, so comment characters are
    // replaced by spaces in place. Nested block comments need one close for each open, and an
    // unclosed comment blanks to the end of the text.
    const std::pair<std::string, std::string> cases[] = {
        {"a /* b */ c", "a         c"},
        {"a // b\nc", "a     \nc"},
        {"a /* x /* y */ z */ c", "a                   c"},  // nested
        {"a /* open to the end", "a                   "},
        {"a // to the end", "a              "},
        {"a /*/ b */c", "a         c"},  // "/*/" does not close itself
        {"x//", "x//"},                  // too close to the end to start
        {"", ""},
        {"/*", "/*"},
    };
    for (const auto& [input, blanked] : cases) {
        std::string text = input;
        BlankComments(text);
        EXPECT_EQ(text, blanked) << input;
    }
}

TEST(RewriteOrder, OnlyFromTheMarkerOn) {
    std::string text = "order REGIONFIT order reorder";
    // The search starts at the marker's offset, 6 here, so the first word is kept. The count of 2
    // includes the letters inside reorder, since any occurrence is rewritten, not only whole
    // words.
    EXPECT_EQ(RewriteOrder(text, text.find("REGIONFIT")), 2u);
    EXPECT_EQ(text, "order REGIONFIT Order reOrder");
}

TEST(StatementReader, ResultsForMarkerAndOrder) {
    EXPECT_EQ(ReaderRun().Read("define block x with fixed order { block a };"), kReadNoMarker);
    // The marker is found even inside a line comment, but order inside either comment form is not
    // counted.
    EXPECT_EQ(ReaderRun().Read("// REGIONFIT\n/* order */ // order\n"), kReadNoOrder);
    // "order" before the marker does not count either.
    EXPECT_EQ(ReaderRun().Read("fixed order\n// REGIONFIT\n"), kReadNoOrder);
    EXPECT_EQ(ReaderRun().Read("// REGIONFIT\nfixed order\n"), kReadProcessed);
    // The text ends at its first NUL.
    EXPECT_EQ(ReaderRun().Read(std::string("abc\0// REGIONFIT order", 22)), kReadNoMarker);
}

TEST(StatementReader, SymbolRowsFromDefinitions) {
    ReaderRun run;
    run.Read(
        "// REGIONFIT\nfixed order;\n"
        "define exported symbol STACK_SZ = 0x800;\n"
        "define symbol HEAP_SZ = 0x400;\n"  // not exported: ignored
        "define exported symbol OCT = 010;\n"
        "define exported symbol K = 4K;\n"
        "define block fixed_sz with size = 0x100, alignment = 8 { };\n"
        "define region ROM = mem:[from 0x08000000 to 0x080FFFFF];\n"
        "define region RAM = mem:[from 0x20000000 to 0x2001FFFF];\n"
        "define region SRAM = mem:[from 0x10000000 to 0x1000FFFF];\n");
    const BlockTable& blocks = run.state.blocks;
    ASSERT_NE(blocks.Find("STACK_SZ"), nullptr);
    // Without a multiplier the row gets 8 eighths, so 0x800 is stored as 2048 with multiplier 8.
    EXPECT_EQ(blocks.Find("STACK_SZ")->value[0], 2048u);
    EXPECT_EQ(blocks.Find("STACK_SZ")->multiplier, 8);
    // Only exported symbols become rows.
    EXPECT_EQ(blocks.Find("HEAP_SZ"), nullptr);
    // Numbers follow C prefixes: 010 is octal 8, and 4K stops at the letter and gives 4.
    EXPECT_EQ(blocks.Find("OCT")->value[0], 8u);
    EXPECT_EQ(blocks.Find("K")->value[0], 4u);
    // A block sized by a number rather than a symbol still gets a row holding that number.
    EXPECT_EQ(blocks.Find("fixed_sz")->value[0], 0x100u);
    // Each region base is the from address of the ROM, RAM or SRAM definition.
    EXPECT_EQ(run.state.bases.rom, 0x08000000u);
    EXPECT_EQ(run.state.bases.ram, 0x20000000u);
    EXPECT_EQ(run.state.bases.sram, 0x10000000u);
}

struct SizedBlockCase {
    const char* multiplier;
    int expected;
    bool error;
};

TEST(StatementReader, SizedBlockMultipliers) {
    // 3/4 is stored as 6 eighths. 2/8 and 4/8 fall outside 5 to 7, so they leave the default 8 and
    // add an error that names the size symbol; no multiplier at all gives 8 with no error.
    const SizedBlockCase cases[] = {
        {" * 6/8", 6, false}, {" * 3/4", 6, false}, {" * 5/8", 5, false}, {" * 7/8", 7, false},
        {"", 8, false},       {" * 2/8", 8, true},  {" * 4/8", 8, true},
    };
    for (const SizedBlockCase& c : cases) {
        ReaderRun run;
        run.Read(std::string("// REGIONFIT\nfixed order;\n"
                             "define exported symbol UART_SZ = 0x400;\n"
                             "define block uart with size = UART_SZ") +
                 c.multiplier + ", alignment = UART_SZ { };\n");
        const blockStruct* row = run.state.blocks.Find("uart");
        ASSERT_NE(row, nullptr) << c.multiplier;
        EXPECT_EQ(row->value[0], 0x400u);
        EXPECT_EQ(row->multiplier, c.expected) << c.multiplier;
        EXPECT_EQ(row->sizeName, "UART_SZ");
        EXPECT_EQ(row->alignmentName, "UART_SZ");
        const std::string message =
            "\n     Error: Multiplier must be 5/8 to 7/8. Reduce defined block UART_SZ sz constant "
            "to half its current size and adjust multiplier.";
        EXPECT_EQ(run.state.runErrors, c.error ? message : "") << c.multiplier;
        // With the marker ahead of the definition the error lands in both strings; compare
        // SymbolErrorsPrecedeTheList, where it does not.
        EXPECT_EQ(run.state.statementErrors, run.state.runErrors);
    }
}

TEST(StatementReader, SizedBlockForms) {
    ReaderRun run;
    run.Read(
        "// REGIONFIT\nfixed order;\n"
        "define exported symbol S = 0x200;\n"
        "define block by_number with size = S, alignment = 32 { };\n"
        "define block unknown_size with size = NOPE, alignment = NOPE { };\n"
        "define block block_a with size = S, alignment = S { };\n");
    const blockStruct* byNumber = run.state.blocks.Find("by_number");
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(byNumber->value[0], 0x200u);
    // A numeric alignment leaves no alignment name, while the size symbol still supplies the
    // value.
    EXPECT_EQ(byNumber->alignmentName, "");
    // An undefined size symbol makes the definition disappear silently.
    EXPECT_EQ(run.state.blocks.Find("unknown_size"), nullptr);
    // A block name that begins with "block" reads as the keyword.
    EXPECT_EQ(run.state.blocks.Find("block_a"), nullptr);
    EXPECT_EQ(run.state.runErrors, "");
}

TEST(StatementReader, ListOverSeveralLinesKeepsExtraItems) {
    ReaderRun run;
    // Names in absent are treated as missing from the map, which gives gone a region size of 0.
    run.lists.absent = {"gone"};
    run.Read(
        "define exported symbol A_SZ = 0x400;\n"
        "define exported symbol B_SZ = 0x100;\n"
        "define block a with size = A_SZ * 6/8, alignment = A_SZ { };\n"
        "define block b with size = B_SZ, alignment = B_SZ { };\n"
        "define block gone with size = B_SZ, alignment = B_SZ { };\n"
        "// REGIONFIT: blocks below are reordered\n"
        "define block rom_block with fixed order\n"
        "{\n"
        "   block a,\n"
        "   block b, section .text_b,\n"
        "   block gone,\n"
        "   block missing,\n"
        "   block b \n"
        "};\n");
    ASSERT_EQ(run.lists.lists.size(), 1u);
    const auto& list = run.lists.lists[0];
    ASSERT_EQ(list.size(), 4u);  // "missing" has no row
    EXPECT_EQ(list[0].name, "a");
    EXPECT_EQ(list[0].regionSize, 0x400u);
    // usedSize is regionSize times the multiplier over 8: 0x400 * 6 / 8 = 0x300.
    EXPECT_EQ(list[0].usedSize, 0x300u);
    EXPECT_EQ(list[0].multiplier, 6);
    EXPECT_EQ(list[0].key, kKeyNotPlaced);
    EXPECT_EQ(list[1].name, "b");
    EXPECT_EQ(list[2].name, "gone");
    EXPECT_EQ(list[2].regionSize, 0u);  // not in the map
    EXPECT_EQ(list[3].name, "b");       // blanks before the brace are not part of it
    EXPECT_EQ(run.lists.containers[0], "rom_block");
    // Text after a block name up to the next entry is kept as extra text, its leading separator
    // included.
    EXPECT_EQ(run.lists.extraTexts[0], ", section .text_b");
    // The stored statement keeps its line breaks and ends at the closing brace, without the
    // semicolon.
    EXPECT_EQ(run.lists.statements[0],
              "define block rom_block with fixed order\n{\n   block a,\n   block b, section "
              ".text_b,\n   block gone,\n   block missing,\n   block b \n}");
    // Each block with no row adds one possible-error line to runErrors and is left out of the
    // list.
    EXPECT_EQ(run.state.runErrors, "\n     Possible error: Cannot find the size of block missing ");
    EXPECT_EQ(run.state.fixedOrderCount, 1);
    // allBlocks holds the same four entries as the list, the duplicate b included.
    ASSERT_EQ(run.state.allBlocks.size(), 4u);
    EXPECT_EQ(run.state.containerNames, std::vector<std::string>{"rom_block"});
}

TEST(StatementReader, ListsBeforeTheMarkerAreLeftAlone) {
    ReaderRun run;
    run.Read(
        "define block early with fixed order { block a };\n"
        "// REGIONFIT\n"
        "define block late with fixed order { block a };\n"
        "define block x_order with fixed order { block a };\n");
    // Only lists after the marker are collected, in order of appearance, so early is left out; the
    // second container name holds the rewritten letters.
    EXPECT_EQ(run.lists.containers, (std::vector<std::string>{"late", "x_Order"}));
    // A name with the letters of "order" after the marker is rewritten.
    EXPECT_EQ(run.lists.statements[1], "define block x_order with fixed Order { block a }");
}

TEST(StatementReader, EntryWarnings) {
    ReaderRun run;
    run.Read(
        "define exported symbol ODD = 0x300;\n"
        "define exported symbol AL = 0x100;\n"
        "define block odd with size = ODD, alignment = ODD { };\n"
        "define block skew with size = AL, alignment = ODD { };\n"
        "// REGIONFIT\n"
        "define block ram_block with fixed order {\n block odd,\n block skew\n};\n");
    // The size 0x300 is printed in hex without its prefix. skew's alignment symbol ODD differs
    // from its size symbol AL, so the warning names AL. Warnings follow list order.
    EXPECT_EQ(run.state.runErrors,
              "\n     Possible error: block odd size 300 is not a power of 2"
              "\n     Possible error: block skew alignment doesn't match AL ");
}

TEST(StatementReader, SymbolErrorsPrecedeTheList) {
    ReaderRun run;
    run.Read(
        "define exported symbol U = 0x400;\n"
        "define block u with size = U * 1/8, alignment = U { };\n"
        "// REGIONFIT\n"
        "define block ram_block with fixed order {\n block u\n};\n");
    // When the faulty definition comes before the marker, the error is printed under the Symbol
    // Errors heading and kept in runErrors but not in statementErrors.
    EXPECT_EQ(run.writer.diagnostics,
              "\nSymbol Errors:\n"
              "\n     Error: Multiplier must be 5/8 to 7/8. Reduce defined block U sz constant to "
              "half its current size and adjust multiplier.\n");
    EXPECT_EQ(run.state.statementErrors, "");
    EXPECT_NE(run.state.runErrors, "");
}

TEST(StatementReader, OnlyTheFirstUnexpectedStatementIsReported) {
    ReaderRun run;
    run.Read(
        "// REGIONFIT\nfixed order;\n"
        "define block x with foo = 3;\n"
        "define block y with bar = 4;\n"
        "define exported symbol Z = 1;\n");
    // Tokens are counted from 1, so define, block, x, with, foo makes foo token 5. The second bad
    // statement adds nothing, and a ReaderRun built with false writes no diagnostics at all.
    EXPECT_EQ(run.writer.diagnostics,
              "\nThis statement was not processed because token 5 was unexpected: \n    "
              "define block x with foo = 3\n");
    ReaderRun quiet(false);
    quiet.Read("// REGIONFIT\nfixed order;\ndefine block x with foo = 3;\n");
    EXPECT_EQ(quiet.writer.diagnostics, "");
}

TEST(StatementReader, StatementsEndWithFinishAndLongStatementsAreBounded) {
    ReaderRun run;
    // FINISH ends a statement like a semicolon, so A is read although its line has none.
    std::string text = "// REGIONFIT\nfixed order;\ndefine exported symbol A = 0x40 FINISH\n";
    // A statement far longer than the token list and the statement text.
    text += "define block long with size = ";
    for (int i = 0; i < 600; ++i) {
        text += "word" + std::to_string(i) + " ";
    }
    text += ";\ndefine exported symbol B = 0x80;\n";
    run.Read(text);
    // B after the 600-word statement is still read, so an over-long statement is cut without
    // swallowing what follows.
    ASSERT_NE(run.state.blocks.Find("A"), nullptr);
    ASSERT_NE(run.state.blocks.Find("B"), nullptr);
    EXPECT_LE(run.state.statementText.size(), kMaxStatementText);
}

TEST(StatementReader, ContainerNamesAreLimited) {
    ReaderRun run;
    std::string text = "// REGIONFIT\n";
    for (int i = 0; i < 120; ++i) {
        text += "define block c" + std::to_string(i) + " with fixed order { };\n";
    }
    run.Read(text);
    // Every fixed-order list is counted, but stored names stop at kMaxContainerNames.
    EXPECT_EQ(run.state.fixedOrderCount, 120);
    EXPECT_EQ(run.state.containerNames.size(), kMaxContainerNames);
}

TEST(StatementReader, ExtraTextStaysBelow400Characters) {
    ReaderRun run;
    std::string text =
        "define exported symbol A = 0x40;\n// REGIONFIT\n"
        "define block c with fixed order {\n block A";
    for (int i = 0; i < 100; ++i) {
        text += ", section .s" + std::to_string(i);
    }
    text += "\n};\n";
    run.Read(text);
    ASSERT_EQ(run.lists.extraTexts.size(), 1u);
    // About 100 section fragments add well over 1000 characters; the stored extra text stays under
    // 400 and keeps its beginning.
    EXPECT_LT(run.lists.extraTexts[0].size(), 400u);
    EXPECT_EQ(run.lists.extraTexts[0].rfind(", section .s0, section .s1,", 0), 0u);
}

}  // namespace
}  // namespace regionfit
