/*
 * Builds in memory a minimal ELF32 little-endian ARM file that holds only a symbol table and its
 * string tables, then writes it out; SymbolsOf turns a simulated target's symbols into the entries
 * it takes. The file is the ELF header, then the .symtab, .strtab and .shstrtab contents each
 * padded to 4 bytes, then four section headers. The header is filled in last, once the section
 * header offset is known.
 */
#include "elf_writer_fixture.h"

#include <fstream>

#include "viewer/kernel/simulated_target.h"
#include "viewer/platform/byte_order.h"

namespace kvo::test {

namespace {

// Sizes of the ELF32 file header, the section header and the symbol entry.
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 16;

void Put16(std::vector<uint8_t>& out, uint32_t at, uint16_t v) {
    StoreLe16(out.data() + at, v);
}
void Put32(std::vector<uint8_t>& out, uint32_t at, uint32_t v) {
    StoreLe32(out.data() + at, v);
}

struct Section {
    uint32_t name, type, offset, size, link, info, align, entsize;
};

}  // namespace

bool WriteSymbolElf(const std::string& path, const std::vector<ElfSymbolEntry>& symbols) {
    // Locals must come before globals in a symbol table.
    std::vector<ElfSymbolEntry> ordered;
    // For example {global a, local b} is written as b, a.
    for (const bool local : {true, false})
        for (const ElfSymbolEntry& s : symbols)
            if (s.local == local)
                ordered.push_back(s);

    // Both tables start with an empty entry: the string table with a NUL at offset 0, and the
    // symbol table with a null symbol of 16 zero bytes.
    std::string strtab(1, '\0');
    std::vector<uint8_t> symtab(kSymbolSize, 0);  // entry 0 is the null symbol
    // Counts the null symbol plus the locals, which gives the index of the first global; the
    // .symtab header carries it in sh_info. With one local it is 2.
    uint32_t firstGlobal = 1;
    for (const ElfSymbolEntry& s : ordered) {
        std::vector<uint8_t> entry(kSymbolSize, 0);
        // Fields follow the ELF32 symbol layout: name offset into strtab at 0, value at 4, size at
        // 8, info at 12 and section index at 14.
        Put32(entry, 0, static_cast<uint32_t>(strtab.size()));
        Put32(entry, 4, s.address);
        Put32(entry, 8, s.size);
        entry[12] = static_cast<uint8_t>(((s.local ? 0 : 1) << 4) | 1);  // bind, STT_OBJECT
        Put16(entry, 14, 0xFFF1);                                        // SHN_ABS
        symtab.insert(symtab.end(), entry.begin(), entry.end());
        strtab += s.name;
        strtab.push_back('\0');
        if (s.local)
            ++firstGlobal;
    }
    const std::string shstrtab = std::string("\0.symtab\0.strtab\0.shstrtab\0", 27);

    std::vector<uint8_t> file(kHeaderSize, 0);
    // Appends at the end, pads to a multiple of 4 and returns where the data starts; for example,
    // a 5-byte string table placed at 100 leaves the file at 108.
    const auto append = [&file](const void* data, std::size_t size) {
        const uint32_t at = static_cast<uint32_t>(file.size());
        const auto* p = static_cast<const uint8_t*>(data);
        file.insert(file.end(), p, p + size);
        while (file.size() % 4)
            file.push_back(0);
        return at;
    };
    const uint32_t symAt = append(symtab.data(), symtab.size());
    const uint32_t strAt = append(strtab.data(), strtab.size());
    const uint32_t shstrAt = append(shstrtab.data(), shstrtab.size());
    // Names are offsets into shstrtab (.symtab at 1, .strtab at 9, .shstrtab at 17). Type 2 is
    // SHT_SYMTAB and 3 is SHT_STRTAB, and the symbol table links to section 2, its string table.
    const Section sections[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {1, 2, symAt, static_cast<uint32_t>(symtab.size()), 2, firstGlobal, 4, kSymbolSize},
        {9, 3, strAt, static_cast<uint32_t>(strtab.size()), 0, 0, 1, 0},
        {17, 3, shstrAt, static_cast<uint32_t>(shstrtab.size()), 0, 0, 1, 0},
    };
    // The section headers go after all table contents, already aligned by append, and this offset
    // becomes e_shoff.
    const uint32_t shoff = static_cast<uint32_t>(file.size());
    for (const Section& s : sections) {
        std::vector<uint8_t> h(kSectionHeaderSize, 0);
        Put32(h, 0, s.name);
        Put32(h, 4, s.type);
        Put32(h, 16, s.offset);
        Put32(h, 20, s.size);
        Put32(h, 24, s.link);
        Put32(h, 28, s.info);
        Put32(h, 32, s.align);
        Put32(h, 36, s.entsize);
        append(h.data(), h.size());
    }

    const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 1, 1};  // 32-bit, little-endian
    std::copy(std::begin(ident), std::end(ident), file.begin());
    Put16(file, 16, 2);   // ET_EXEC
    Put16(file, 18, 40);  // EM_ARM
    Put32(file, 20, 1);   // EV_CURRENT
    // There are no program headers, so e_phoff and e_phnum stay zero.
    Put32(file, 32, shoff);
    Put16(file, 40, kHeaderSize);
    Put16(file, 46, kSectionHeaderSize);
    Put16(file, 48, 4);  // section count
    Put16(file, 50, 3);  // .shstrtab index

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

std::vector<ElfSymbolEntry> SymbolsOf(const SimulatedTarget& target) {
    std::vector<ElfSymbolEntry> symbols;
    // Names without a symbol are skipped; every entry is global, with its address and size taken
    // from the target.
    for (const std::string& name : target.SymbolNames()) {
        if (const std::optional<TargetSymbol> s = target.Symbol(name))
            symbols.push_back({name, s->address, s->size});
    }
    return symbols;
}

}  // namespace kvo::test
