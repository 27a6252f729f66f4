/*
 * Formats printf-style text into a std::string: one pass into a 256-byte stack buffer, and a
 * second pass into an exactly sized string only when the text is longer.
 */
#include "viewer/platform/str_format.h"

#include <cstdio>

namespace kvo {

std::string StrFormatV(const char* format, va_list args) {
    va_list copy;
    // The first pass consumes a copy, so args is still unread for the second pass.
    va_copy(copy, args);
    char small[256];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, needed);
    std::string out(static_cast<size_t>(needed), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string StrFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = StrFormatV(format, args);
    va_end(args);
    return out;
}

}  // namespace kvo
