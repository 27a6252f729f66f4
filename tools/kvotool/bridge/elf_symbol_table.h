#pragma once
// The firmware's symbols, read once from its ELF symbol table through libelf:
// name -> address and size. A name asked for with a C type in front
// ("long _kvo_hti") is looked up by its last word.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "viewer/kernel/target_port.h"

namespace kvo::bridge {

class ElfSymbolTable {
  public:
    // Reads the symbols of `path` (.symtab, else .dynsym). Empty text on
    // success, else why the file could not be read.
    std::string Load(const std::string& path);

    std::optional<TargetSymbol> Find(std::string_view name) const;
    std::size_t Size() const { return symbols_.size(); }

  private:
    struct Entry {
        TargetSymbol symbol;
        bool global = false;
    };
    std::unordered_map<std::string, Entry> symbols_;
};

// The last blank-separated word of `name` ("long _kvo_hti" -> "_kvo_hti").
std::string_view SymbolKey(std::string_view name);

}  // namespace kvo::bridge
