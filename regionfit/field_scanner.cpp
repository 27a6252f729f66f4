/*
 * Moves a cursor through one line of text. Each call first skips the six C white-space characters,
 * then reads a word or a hexadecimal number. Hex moves pos_ past the number only when it read a
 * digit, so a failed Hex leaves the cursor at the sign or prefix after the skipped white space.
 */
#include "regionfit/field_scanner.h"

namespace regionfit {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

void FieldScanner::SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) {
        ++pos_;
    }
}

bool FieldScanner::Word(std::string& out, size_t maxChars) {
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < text_.size() && pos_ - start < maxChars && !IsSpace(text_[pos_])) {
        ++pos_;
    }
    if (pos_ == start) {
        return false;
    }
    out.assign(text_.substr(start, pos_ - start));
    return true;
}

bool FieldScanner::Hex(uint32_t& out) {
    SkipSpace();
    size_t p = pos_;
    bool negative = false;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) {
        negative = text_[p] == '-';
        ++p;
    }
    // The "0x" prefix is skipped only when a hex digit follows it. So "0x" alone reads as the
    // digit 0 and leaves the "x" for the next call.
    if (p + 2 < text_.size() && text_[p] == '0' && (text_[p + 1] == 'x' || text_[p + 1] == 'X') &&
        HexDigit(text_[p + 2]) >= 0) {
        p += 2;
    }
    uint64_t value = 0;
    bool any = false;
    bool overflow = false;
    while (p < text_.size() && HexDigit(text_[p]) >= 0) {
        value = value * 16 + static_cast<uint64_t>(HexDigit(text_[p]));
        // Clamping on every digit keeps value inside 64 bits however many digits follow. For
        // example, "123456789" saturates and reads as 0xFFFFFFFF.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
        any = true;
        ++p;
    }
    if (!any) {
        return false;
    }
    pos_ = p;
    uint32_t result = overflow ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    // A minus sign negates modulo 2^32, so "-10" (hex 16) gives 0xFFFFFFF0. A saturated value
    // stays 0xFFFFFFFF whatever its sign.
    if (negative && !overflow) {
        result = 0u - result;
    }
    out = result;
    return true;
}

}  // namespace regionfit
