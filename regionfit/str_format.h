#pragma once
// printf-style formatting into std::string; every report line of Regionfit is a
// fixed printf format, so this is the one formatting helper.

#include <cstdarg>
#include <string>

namespace regionfit {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
StrFormat(const char* format, ...);

std::string StrFormatV(const char* format, va_list args);

}  // namespace regionfit
