#pragma once
// A minimal ELF32 little-endian ARM file holding only a symbol table: what the
// tests hand the bridge as the firmware.

#include <cstdint>
#include <string>
#include <vector>

namespace kvo::test {

struct ElfSymbolEntry {
    std::string name;
    uint32_t address = 0;
    uint32_t size = 4;
    bool local = false;
};

// False when the file could not be written.
bool WriteSymbolElf(const std::string& path, const std::vector<ElfSymbolEntry>& symbols);

}  // namespace kvo::test

namespace kvo {
class SimulatedTarget;
}

namespace kvo::test {

// Every symbol of a simulated target, for its firmware ELF.
std::vector<ElfSymbolEntry> SymbolsOf(const SimulatedTarget& target);

}  // namespace kvo::test
