#pragma once
// printf-style formatting into std::string; the system's texts are fixed
// printf format strings, so this is the one formatting helper.

#include <cstdarg>
#include <string>

namespace kvo {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
StrFormat(const char* format, ...);

std::string StrFormatV(const char* format, va_list args);

}  // namespace kvo
