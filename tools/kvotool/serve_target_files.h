#pragma once
// A target served from files: raw memory images at base addresses and a
// symbol list, and the reverse, writing a simulated target in those forms.
//
// Symbol list (text): one symbol per line, "name address [size]", separated
// by blanks or tabs; the address in hexadecimal with 0x or in decimal, the
// size in bytes (default 4). Empty lines and everything from '#' on are
// ignored. Names are 1 to 78 printable characters without blanks.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/kernel/simulated_target.h"

namespace kvo::tool {

struct ImageFile {
    std::string path;
    uint32_t base = 0;
};

inline constexpr std::size_t kMaxSymbolNameLength = 78;
inline constexpr std::size_t kMaxSymbols = 100000;
inline constexpr std::size_t kMaxSymbolLineLength = 1000;

// Maps each image at its base and defines the symbols of the list (when
// `symbolsPath` is not empty) in `target`. Empty text on success, else what
// went wrong (file, line).
std::string LoadTargetFiles(const std::vector<ImageFile>& images,
                            const std::string& symbolsPath,
                            SimulatedTarget& target);

// Parses one symbol list text into `target`; `origin` names it in complaints.
std::string LoadSymbolList(const std::string& text,
                           const std::string& origin,
                           SimulatedTarget& target);

// Writes `size` bytes of the target's memory at `base` as a raw image, and
// every symbol as a list in the form above (sorted by name).
std::string SaveTargetFiles(const SimulatedTarget& target,
                            uint32_t base,
                            uint32_t size,
                            const std::string& imagePath,
                            const std::string& symbolsPath);

}  // namespace kvo::tool
