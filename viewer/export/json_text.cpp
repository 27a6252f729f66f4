/*
 * Formats JSON tokens in small stack buffers and passes the bytes straight to BufferedFile::Write,
 * so no string is built for each value.
 */
#include "viewer/export/json_text.h"

#include <charconv>
#include <cmath>

namespace kvo {

void WriteJsonString(BufferedFile& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    char buffer[256];
    std::size_t used = 0;
    const auto flush = [&] {
        out.Write(buffer, used);
        used = 0;
    };
    buffer[used++] = '"';
    for (const char c : text) {
        // Flushes while six bytes still fit, the length of the longest escape, so a character is
        // never split across two writes.
        if (used + 6 > sizeof buffer)
            flush();
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            buffer[used++] = '\\';
            buffer[used++] = c;
        } else if (byte < 0x20 || byte > 0x7E) {
            buffer[used++] = '\\';
            buffer[used++] = 'u';
            buffer[used++] = '0';
            buffer[used++] = '0';
            buffer[used++] = kHex[byte >> 4];
            buffer[used++] = kHex[byte & 0xF];
        } else {
            buffer[used++] = c;
        }
    }
    buffer[used++] = '"';
    flush();
}

void WriteJsonNumber(BufferedFile& out, double value, int decimals) {
    // NaN and infinities are written as 0, because JSON has no literal for them.
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[64];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.Write(buffer, static_cast<std::size_t>(r.ptr - buffer));
}

void WriteJsonInteger(BufferedFile& out, int64_t value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.Write(buffer, static_cast<std::size_t>(r.ptr - buffer));
}

}  // namespace kvo
