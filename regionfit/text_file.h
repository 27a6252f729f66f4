#pragma once
// Reading the configuration and map files as 8-bit text the way the tool always
// has: CR LF reads as LF, the text ends at the first NUL, and only a bounded
// prefix of the file is kept so a huge or binary file cannot exhaust memory.

#include <cstddef>
#include <optional>
#include <string>

namespace regionfit {

// True when the path names an existing regular file (or a link to one).
bool FileExists(const std::string& path);

// Reads at most maxChars characters (after CR LF became LF). Empty optional
// when the file cannot be opened for reading.
std::optional<std::string> ReadTextFile(const std::string& path, size_t maxChars);

}  // namespace regionfit
