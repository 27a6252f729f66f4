/*
 * Classifies configuration tokens and reads numbers. ClassifyToken cuts the text to kMaxTokenText
 * characters, then tries these in order: statement end, "define", any word starting with "block",
 * the keyword table, the multiplier table, a leading digit as a number, and finally a name.
 * ParseNumber chooses the base from the prefix and stops at the first character outside that base.
 */
#include "regionfit/token.h"

#include <array>
#include <utility>

namespace regionfit {

namespace {

struct KeywordKind {
    std::string_view text;
    TokenKind kind;
};

// Matches are exact and case-sensitive, so "order" and "Order" give different kinds.
constexpr std::array<KeywordKind, 18> kKeywords = {{
    {"exported", TokenKind::Exported},
    {"symbol", TokenKind::Symbol},
    {"memory", TokenKind::Memory},
    {"size", TokenKind::Size},
    {"with", TokenKind::With},
    {"alignment", TokenKind::Alignment},
    {"place", TokenKind::Place},
    {"fixed", TokenKind::Fixed},
    {"order", TokenKind::order},
    {"Order", TokenKind::Order},
    {"ro", TokenKind::Ro},
    {"rw", TokenKind::Rw},
    {"region", TokenKind::Region},
    {"mem", TokenKind::Mem},
    {"from", TokenKind::From},
    {"ROM", TokenKind::Rom},
    {"RAM", TokenKind::Ram},
    {"SRAM", TokenKind::Sram},
}};

struct MultiplierText {
    std::string_view text;
    int eighths;
};

// Fractions are stored as eighths; "3/4" and "6/8" both give 6.
constexpr std::array<MultiplierText, 9> kMultipliers = {{
    {"1/8", 1},
    {"2/8", 2},
    {"3/8", 3},
    {"4/8", 4},
    {"5/8", 5},
    {"6/8", 6},
    {"3/4", 6},
    {"7/8", 7},
    {"8/8", 8},
}};

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // 99 is above every base, so any other character ends a number.
    return 99;
}

}  // namespace

uint32_t ParseNumber(std::string_view text) {
    size_t pos = 0;
    uint32_t base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // "0x1F" reads as 31, while "0xg" has no hex digit after the prefix and gives 0.
        if (text.size() > 2 && DigitValue(text[2]) < 16) {
            base = 16;
            pos = 2;
        } else {
            return 0;  // "0x" alone reads as the 0 in front of it
        }
    } else if (!text.empty() && text[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos]);
        if (digit >= static_cast<int>(base)) {
            break;
        }
        value = value * base + static_cast<uint64_t>(digit);
        // Saturates rather than wraps: "4294967296" gives 0xFFFFFFFF.
        if (value > 0xFFFFFFFFull) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<uint32_t>(value);
}

Token ClassifyToken(std::string_view text) {
    Token token;
    token.text = std::string(text.substr(0, kMaxTokenText));
    const std::string_view t = token.text;
    if (t == ";" || t == "FINISH") {
        token.kind = TokenKind::EndOfStatement;
        return token;
    }
    if (t == "define") {
        token.kind = TokenKind::Define;
        return token;
    }
    // This is a prefix test made before the keyword table, so "blocks" or "blockA" is a Block too.
    if (t.substr(0, 5) == "block") {
        token.kind = TokenKind::Block;
        return token;
    }
    for (const KeywordKind& keyword : kKeywords) {
        if (t == keyword.text) {
            token.kind = keyword.kind;
            return token;
        }
    }
    for (const MultiplierText& multiplier : kMultipliers) {
        if (t == multiplier.text) {
            token.kind = TokenKind::Multiplier;
            token.multiplier = multiplier.eighths;
            return token;
        }
    }
    // A digit at the start makes a number even with letters after it: "12k" gives 12.
    if (!t.empty() && t[0] >= '0' && t[0] <= '9') {
        token.kind = TokenKind::Number;
        token.value = ParseNumber(t);
        return token;
    }
    token.kind = TokenKind::Name;
    return token;
}

}  // namespace regionfit
