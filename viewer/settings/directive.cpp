/*
 * Reads and writes a Directive's bound variable as text. DirectiveIsWellFormed checks that the
 * variant holds the pointer kind the type code expects. ParseDirectiveValue scans a value and
 * stores it with a narrowing cast, and FormatDirectiveValue prints it back ending in "\n". Both do
 * nothing for a malformed directive, and reals go through from_chars and to_chars, so they do not
 * depend on the locale.
 */
#include "viewer/settings/directive.h"

#include "viewer/platform/str_format.h"
#include "viewer/settings/scan_number.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace kvo {
namespace {

bool IsScanSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view SkipSpace(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsScanSpace(s[i]))
        ++i;
    return s.substr(i);
}

std::optional<int64_t> ScanSignedDecimal(std::string_view text) {
    const auto v = ScanSigned(text);
    if (!v)
        return std::nullopt;
    return v->value;
}

std::optional<uint64_t> ScanInteger(std::string_view text, int base) {
    const auto v = ScanUnsigned(text, base);
    if (!v)
        return std::nullopt;
    return v->value;
}

template <typename Real>
std::optional<Real> ScanReal(std::string_view text) {
    // Leading white space and one "+" are skipped by hand because from_chars accepts neither.
    std::string_view s = SkipSpace(text);
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    Real value{};
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    // No digits consumed means no number; text after the number is ignored.
    if (result.ptr == s.data())
        return std::nullopt;
    // Within range from_chars has already set the value; only an out-of-range result needs the
    // rebuild below.
    if (result.ec != std::errc::result_out_of_range)
        return value;
    // Out of range: infinity for a huge value, zero for a tiny one, as strtod gives.
    const std::string_view number(s.data(), static_cast<size_t>(result.ptr - s.data()));
    const bool negative = number[0] == '-';
    const size_t e = number.find_first_of("eE");
    const bool negativeExponent =
        e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    const size_t firstDigit = negative ? 1 : 0;
    const size_t nonZero = number.find_first_of("123456789", firstDigit);
    const size_t point = number.find('.', firstDigit);
    // A mantissa with no non-zero digit, or whose first one comes after the point, counts as tiny.
    const bool tinyMantissa =
        nonZero == std::string_view::npos || (point != std::string_view::npos && nonZero > point);
    // E.g. "2e400" gives infinity, "-2e400" minus infinity and "2e-400" zero through its negative
    // exponent.
    const Real magnitude =
        (negativeExponent || tinyMantissa) ? Real{0} : std::numeric_limits<Real>::infinity();
    return negative ? -magnitude : magnitude;
}

// "%g": six significant digits, independent of the process locale.
std::string FormatReal(double value) {
    char buffer[64];
    // General format with precision 6 matches "%g", e.g. 0.1 gives "0.1" and 1234567 gives
    // "1.23457e+06".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

// Null when the variant holds another pointer kind or monostate, which is how
// DirectiveIsWellFormed tells kinds apart.
template <typename T>
T* Get(const Directive& d) {
    T* const* p = std::get_if<T*>(&d.variable);
    return p ? *p : nullptr;
}

// A text value is written up to its line end: a line break in a variable
// would otherwise start a new setting line in the file.
std::string TextForWriting(const Directive& d, const std::string& value) {
    // bufSize counts the terminating NUL, so 16 allows 15 characters and a bufSize of 0 or less
    // writes an empty text.
    size_t limit = d.bufSize > 0 ? static_cast<size_t>(d.bufSize - 1) : 0;
    size_t n = 0;
    // Also stops at the first CR, LF or NUL: "ab\ncd" is written as "ab".
    while (n < value.size() && n < limit && value[n] != '\n' && value[n] != '\r' &&
           value[n] != '\0') {
        ++n;
    }
    return value.substr(0, n);
}

}  // namespace

bool DirectiveIsWellFormed(const Directive& d) {
    if (d.variable.index() == 0)
        return false;
    switch (d.type) {
        case kValueInt8:
            return Get<int8_t>(d) != nullptr;
        case kValueFlag:
            return Get<uint8_t>(d) != nullptr;
        case kValueInt16:
            return Get<int16_t>(d) != nullptr;
        // Long and Int both bind int32_t; they differ only in the format used for writing.
        case kValueLong:
        case kValueInt:
            return Get<int32_t>(d) != nullptr;
        case kValueOctal16:
        case kValueHex16:
            return Get<uint16_t>(d) != nullptr;
        case kValueOctal32:
        case kValueHex32:
            return Get<uint32_t>(d) != nullptr;
        case kValueFloat:
            return Get<float>(d) != nullptr;
        case kValueDouble:
            return Get<double>(d) != nullptr;
        case kValueChar:
            return Get<char>(d) != nullptr;
        case kValueText:
            return Get<std::string>(d) != nullptr;
        default:
            return false;
    }
}

void ParseDirectiveValue(const Directive& d, std::string_view value) {
    if (!DirectiveIsWellFormed(d))
        return;
    switch (d.type) {
        case kValueInt8:
            // Scanned as a 64-bit number and then cast, so an out-of-range value keeps only its
            // low bits: "300" in an int8 becomes 44.
            if (auto v = ScanSignedDecimal(value))
                *Get<int8_t>(d) = static_cast<int8_t>(*v);
            break;
        case kValueFlag:
            *Get<uint8_t>(d) = (value == "FALSE" || value == "No") ? 0 : 1;
            break;
        case kValueInt16:
            if (auto v = ScanSignedDecimal(value))
                *Get<int16_t>(d) = static_cast<int16_t>(*v);
            break;
        case kValueLong:
        case kValueInt:
            if (auto v = ScanSignedDecimal(value))
                *Get<int32_t>(d) = static_cast<int32_t>(*v);
            break;
        case kValueOctal16:
        case kValueHex16:
            if (auto v = ScanInteger(value, d.type == kValueHex16 ? 16 : 8)) {
                *Get<uint16_t>(d) = static_cast<uint16_t>(*v);
            }
            break;
        case kValueOctal32:
        case kValueHex32:
            if (auto v = ScanInteger(value, d.type == kValueHex32 ? 16 : 8)) {
                *Get<uint32_t>(d) = static_cast<uint32_t>(*v);
            }
            break;
        case kValueFloat:
            if (auto v = ScanReal<float>(value))
                *Get<float>(d) = *v;
            break;
        case kValueDouble:
            if (auto v = ScanReal<double>(value))
                *Get<double>(d) = *v;
            break;
        case kValueChar:
            // An empty value leaves the character unchanged; a longer one keeps only its first
            // character.
            if (!value.empty())
                *Get<char>(d) = value[0];
            break;
        case kValueText: {
            // Unlike writing, reading keeps line breaks within the limit; a bufSize of 1 or less
            // stores an empty text.
            const size_t limit = d.bufSize > 0 ? static_cast<size_t>(d.bufSize - 1) : 0;
            Get<std::string>(d)->assign(value.substr(0, limit));
            break;
        }
        default:
            break;
    }
}

std::optional<std::string> FormatDirectiveValue(const Directive& d) {
    if (!DirectiveIsWellFormed(d))
        return std::nullopt;
    switch (d.type) {
        case kValueInt8:
            return StrFormat("%hd\n", static_cast<short>(*Get<int8_t>(d)));
        case kValueFlag:
            // "Yes" and "No" read back as the same flag value.
            return StrFormat("%s\n", *Get<uint8_t>(d) ? "Yes" : "No");
        case kValueInt16:
            return StrFormat("%hd\n", *Get<int16_t>(d));
        case kValueLong:
            return StrFormat("%ld\n", static_cast<long>(*Get<int32_t>(d)));
        case kValueInt:
            return StrFormat("%d\n", static_cast<int>(*Get<int32_t>(d)));
        case kValueOctal16:
            return StrFormat("%ho\n", *Get<uint16_t>(d));
        case kValueOctal32:
            return StrFormat("%lo\n", static_cast<unsigned long>(*Get<uint32_t>(d)));
        case kValueHex16:
            return StrFormat("%hx\n", *Get<uint16_t>(d));
        case kValueHex32:
            return StrFormat("%lx\n", static_cast<unsigned long>(*Get<uint32_t>(d)));
        case kValueFloat:
            return FormatReal(*Get<float>(d)) + "\n";
        case kValueDouble:
            return FormatReal(*Get<double>(d)) + "\n";
        case kValueChar:
            return StrFormat("%c\n", *Get<char>(d));
        case kValueText:
            return TextForWriting(d, *Get<std::string>(d)) + "\n";
        default:
            return std::nullopt;
    }
}

}  // namespace kvo
