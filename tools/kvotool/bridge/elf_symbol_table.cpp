/*
 * Loads a firmware ELF file's symbol table into a map from name to address and size through
 * libelf, and answers lookups against it. Load opens the file, picks the symbol section and walks
 * its entries, keeping defined, named symbols and preferring a global definition when a name
 * repeats. Find reduces the asked name to its last word with SymbolKey and looks that word up. The
 * map is rebuilt on each Load.
 */
#include "tools/kvotool/bridge/elf_symbol_table.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <memory>

namespace kvo::bridge {

namespace {

class FileHandle {
  public:
    // A failed open leaves fd_ negative; Load checks Fd() before use, and the destructor skips
    // close for it.
    explicit FileHandle(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileHandle() {
        if (fd_ >= 0)
            close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Fd() const { return fd_; }

  private:
    int fd_;
};

struct ElfEnd {
    void operator()(Elf* elf) const { elf_end(elf); }
};

std::string ElfError() {
    const char* text = elf_errmsg(-1);
    return text ? text : "unknown libelf error";
}

// The symbol table section: .symtab, else .dynsym; null when there is none.
Elf_Scn* SymbolSection(Elf* elf) {
    Elf_Scn* dynamic = nullptr;
    // Stops at the first SHT_SYMTAB; a SHT_DYNSYM is only remembered as the fallback, and sections
    // whose header cannot be read are skipped.
    for (Elf_Scn* s = elf_nextscn(elf, nullptr); s; s = elf_nextscn(elf, s)) {
        GElf_Shdr header;
        if (!gelf_getshdr(s, &header))
            continue;
        if (header.sh_type == SHT_SYMTAB)
            return s;
        if (header.sh_type == SHT_DYNSYM)
            dynamic = s;
    }
    return dynamic;
}

}  // namespace

std::string_view SymbolKey(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    // Trailing blanks are trimmed first, so "char *buf " yields "buf": the cut falls after the
    // last space, tab or '*'.
    const std::size_t blank = name.find_last_of(" \t*");
    return blank == std::string_view::npos ? name : name.substr(blank + 1);
}

std::string ElfSymbolTable::Load(const std::string& path) {
    // Cleared first, so symbols of an earlier load never mix with this file's.
    symbols_.clear();
    if (elf_version(EV_CURRENT) == EV_NONE)
        return "libelf is out of date";
    const FileHandle file(path);
    if (file.Fd() < 0)
        return "cannot open " + path;
    // Declared after `file`, so elf_end runs before the descriptor is closed.
    const std::unique_ptr<Elf, ElfEnd> elf(elf_begin(file.Fd(), ELF_C_READ, nullptr));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF)
        return path + " is not an ELF file";
    Elf_Scn* section = SymbolSection(elf.get());
    if (!section)
        return path + " has no symbol table";
    GElf_Shdr header;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (!gelf_getshdr(section, &header) || !data || header.sh_entsize == 0)
        return path + ": " + ElfError();
    const std::size_t count = header.sh_size / header.sh_entsize;
    // Index 0 is skipped: it is the reserved null symbol of every ELF symbol table.
    for (std::size_t i = 1; i < count; ++i) {
        GElf_Sym sym;
        if (!gelf_getsym(data, static_cast<int>(i), &sym))
            return path + ": " + ElfError();
        const int type = GELF_ST_TYPE(sym.st_info);
        if (sym.st_shndx == SHN_UNDEF || type == STT_SECTION || type == STT_FILE)
            continue;
        // sh_link of the symbol section names its string table.
        const char* name = elf_strptr(elf.get(), header.sh_link, sym.st_name);
        if (!name || !*name)
            continue;
        // A global definition wins over a local one of the same name.
        const bool global = GELF_ST_BIND(sym.st_info) != STB_LOCAL;
        // Address and size are cut to 32 bits to fit TargetSymbol.
        Entry entry{
            TargetSymbol{static_cast<uint32_t>(sym.st_value), static_cast<uint32_t>(sym.st_size)},
            global};
        auto [at, added] = symbols_.emplace(name, entry);
        if (!added && global && !at->second.global)
            at->second = entry;
    }
    return {};
}

std::optional<TargetSymbol> ElfSymbolTable::Find(std::string_view name) const {
    const auto at = symbols_.find(std::string(SymbolKey(name)));
    // A symbol at address 0 is reported as not found.
    if (at == symbols_.end() || at->second.symbol.address == 0)
        return std::nullopt;
    return at->second.symbol;
}

}  // namespace kvo::bridge
