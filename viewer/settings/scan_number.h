#pragma once
// Number scanning with the rules of the scanf integer conversions, bounded
// and without undefined behaviour on huge values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kvo {

template <typename T>
struct Scanned {
    T value;
    size_t length;  // characters used, leading white space included
};

// "%u", "%o", "%x": optional white space and sign ("0x" allowed in base 16);
// the magnitude saturates and a "-" negates modulo 2^64. Nullopt without digits.
std::optional<Scanned<uint64_t>> ScanUnsigned(std::string_view text, int base);

// "%d": as above in base 10, saturated to the signed 64-bit range.
std::optional<Scanned<int64_t>> ScanSigned(std::string_view text);

}  // namespace kvo
