/*
 * Checks how ClassifyToken maps text to a token kind, multiplier and value, and how it cuts text
 * to 31 characters. Also checks ParseNumber's base detection, stop rules and saturation. Each
 * number is checked both directly and through ClassifyToken, so the two must agree.
 */
#include <gtest/gtest.h>

#include "regionfit/token.h"

namespace regionfit {
namespace {

struct ClassifyCase {
    const char* text;
    TokenKind kind;
    int multiplier;
};

TEST(ClassifyToken, KindsFirstMatchWins) {
    // Kinds are tried in a fixed order and the first match wins: a prefix test sends every word
    // starting with block to Block, and keywords are case-sensitive. n/8 for n from 1 to 8 gives
    // multiplier n, 3/4 gives 6, and 9/8 falls through to Number.
    const ClassifyCase cases[] = {
        {";", TokenKind::EndOfStatement, 0},
        {"FINISH", TokenKind::EndOfStatement, 0},
        {"define", TokenKind::Define, 0},
        {"block", TokenKind::Block, 0},
        {"block_a", TokenKind::Block, 0},  // any word starting with the five letters
        {"block uart", TokenKind::Block, 0},
        {"blocks", TokenKind::Block, 0},
        {"bloc", TokenKind::Name, 0},
        {"exported", TokenKind::Exported, 0},
        {"symbol", TokenKind::Symbol, 0},
        {"size", TokenKind::Size, 0},
        {"with", TokenKind::With, 0},
        {"alignment", TokenKind::Alignment, 0},
        {"fixed", TokenKind::Fixed, 0},
        {"order", TokenKind::order, 0},
        {"Order", TokenKind::Order, 0},
        {"region", TokenKind::Region, 0},
        {"mem", TokenKind::Mem, 0},
        {"from", TokenKind::From, 0},
        {"ROM", TokenKind::Rom, 0},
        {"RAM", TokenKind::Ram, 0},
        {"SRAM", TokenKind::Sram, 0},
        {"Size", TokenKind::Name, 0},  // case-sensitive
        {"1/8", TokenKind::Multiplier, 1},
        {"4/8", TokenKind::Multiplier, 4},
        {"5/8", TokenKind::Multiplier, 5},
        {"6/8", TokenKind::Multiplier, 6},
        {"3/4", TokenKind::Multiplier, 6},
        {"7/8", TokenKind::Multiplier, 7},
        {"8/8", TokenKind::Multiplier, 8},
        {"9/8", TokenKind::Number, 0},
        {"0x400", TokenKind::Number, 0},
        {"UART_SZ", TokenKind::Name, 0},
        {"", TokenKind::Name, 0},
    };
    for (const ClassifyCase& c : cases) {
        const Token token = ClassifyToken(c.text);
        EXPECT_EQ(token.kind, c.kind) << c.text;
        EXPECT_EQ(token.multiplier, c.multiplier) << c.text;
    }
}

TEST(ClassifyToken, TextIsCutTo31Characters) {
    const std::string longName(40, 'x');
    const Token token = ClassifyToken(longName);
    // Longer texts keep only their first 31 characters.
    EXPECT_EQ(token.text, std::string(31, 'x'));
    EXPECT_EQ(token.kind, TokenKind::Name);
}

TEST(ParseNumber, BaseDetectionAndStop) {
    // A 0x or 0X prefix means hex and a leading 0 means octal. Parsing stops at the first
    // character the base rejects, so 09 is 0 and 0x4'0000 is 4, and anything above 32 bits
    // saturates to 0xFFFFFFFF.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0x800", 0x800},
        {"0X1F", 0x1F},
        {"010", 8},
        {"0", 0},
        {"3800", 3800},
        {"4K", 4},
        {"09", 0},
        {"0x", 0},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"0x100000000", 0xFFFFFFFFu},
        {"99999999999", 0xFFFFFFFFu},
        {"0x4'0000", 4},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ParseNumber(text), value) << text;
        EXPECT_EQ(ClassifyToken(text).value, value) << text;
    }
}

}  // namespace
}  // namespace regionfit
