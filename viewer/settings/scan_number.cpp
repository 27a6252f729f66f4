/*
 * Scans integers as scanf's integer conversions do. ScanMagnitude skips white space, takes a sign,
 * an optional "0x" in base 16 and a run of digits, saturates the magnitude at the uint64 maximum
 * and reports how many characters it used. ScanUnsigned negates modulo 2^64 for a minus sign,
 * while ScanSigned clamps to the int64 range.
 */
#include "viewer/settings/scan_number.h"

#include <limits>

namespace kvo {
namespace {

bool IsScanSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // 99 is not below any base passed, so a non-digit ends the digit run.
    return 99;
}

struct Magnitude {
    bool negative = false;
    uint64_t value = 0;
    size_t length = 0;
};

std::optional<Magnitude> ScanMagnitude(std::string_view s, int base) {
    size_t i = 0;
    while (i < s.size() && IsScanSpace(s[i]))
        ++i;
    Magnitude m;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        m.negative = s[i] == '-';
        ++i;
    }
    // "0x" is skipped only when a hex digit follows it, so "0x" alone scans as the digit 0 with
    // length 1.
    if (base == 16 && i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        DigitValue(s[i + 2]) < 16) {
        i += 2;
    }
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const uint64_t b = static_cast<uint64_t>(base);
    const size_t first = i;
    for (; i < s.size(); ++i) {
        const int d = DigitValue(s[i]);
        if (d >= base)
            break;
        const uint64_t digit = static_cast<uint64_t>(d);
        // The test is the overflow check for m.value * b + digit; once it trips, the value stays
        // at kMax for all later digits.
        m.value = m.value > (kMax - digit) / b ? kMax : m.value * b + digit;
    }
    // Only white space or a sign with no digit after it gives nullopt.
    if (i == first)
        return std::nullopt;
    // i counts from the start of the text, so the length includes the skipped white space, sign
    // and "0x".
    m.length = i;
    return m;
}

}  // namespace

std::optional<Scanned<uint64_t>> ScanUnsigned(std::string_view text, int base) {
    const auto m = ScanMagnitude(text, base);
    if (!m)
        return std::nullopt;
    // Example: "-1" in base 10 gives 2^64 - 1.
    return Scanned<uint64_t>{m->negative ? 0 - m->value : m->value, m->length};
}

std::optional<Scanned<int64_t>> ScanSigned(std::string_view text) {
    const auto m = ScanMagnitude(text, 10);
    if (!m)
        return std::nullopt;
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    int64_t v;
    if (m->negative) {
        // Example: "-9223372036854775808" has magnitude 2^63, above kLimit, and yields int64 min,
        // which is its exact value.
        v = m->value > kLimit ? std::numeric_limits<int64_t>::min()
                              : -static_cast<int64_t>(m->value);
    } else {
        v = m->value > kLimit ? std::numeric_limits<int64_t>::max()
                              : static_cast<int64_t>(m->value);
    }
    return Scanned<int64_t>{v, m->length};
}

}  // namespace kvo
