#pragma once
// One token of a linker configuration statement and its classification.

#include <cstdint>
#include <string>
#include <string_view>

namespace regionfit {

inline constexpr size_t kMaxTokenText = 31;

enum class TokenKind {
    EndOfStatement,
    Define,
    Block,
    Exported,
    Symbol,
    Memory,
    Size,
    With,
    Alignment,
    Place,
    Fixed,
    order,  // lower case: before the marker, or a list that is left alone
    Order,  // rewritten after the marker: a list to optimise
    Ro,
    Rw,
    Region,
    Mem,
    From,
    Rom,
    Ram,
    Sram,
    Multiplier,
    Number,
    Name,
};

struct Token {
    TokenKind kind = TokenKind::Name;
    std::string text;    // at most kMaxTokenText characters
    uint32_t value = 0;  // number tokens
    int multiplier = 0;  // multiplier tokens, in eighths
};

// Classifies the first kMaxTokenText characters of the text; first match wins.
Token ClassifyToken(std::string_view text);

// Reads an unsigned 32-bit number with base detection ("0x" hexadecimal, a
// leading 0 octal, else decimal), stopping at the first character that does
// not belong to it. Values beyond 32 bits read as 0xFFFFFFFF.
uint32_t ParseNumber(std::string_view text);

}  // namespace regionfit
