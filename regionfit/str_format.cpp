/*
 * Formats printf-style text into a std::string in two passes: the first measures the length, the
 * second writes into a buffer sized for it.
 */
#include "regionfit/str_format.h"

#include <cstdio>
#include <vector>

namespace regionfit {

std::string StrFormatV(const char* format, va_list args) {
    va_list measure;
    // The measuring call uses up its argument list, so it works on a copy and args is still intact
    // for the second call.
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative count (a format error) and an empty result both give an empty string.
    if (needed <= 0) {
        return std::string();
    }
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(needed));
}

std::string StrFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = StrFormatV(format, args);
    va_end(args);
    return text;
}

}  // namespace regionfit
