// Symbols of the firmware, read from its ELF symbol table through libelf.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <unistd.h>

#include "elf_writer_fixture.h"
#include "tools/kvotool/bridge/elf_symbol_table.h"

namespace kvo::bridge {
namespace {

// The process id in the name keeps test processes running at the same time from writing the same
// file.
std::string TempPath(const char* stem) {
    return std::string("/tmp/") + stem + "-" + std::to_string(getpid()) + ".elf";
}

TEST(ElfSymbolTable, FindsSymbolsByTheLastWordOfTheName) {
    const std::string path = TempPath("kvo-elf");
    // tl_ready appears twice, first as a file-local symbol, so the lookup has to prefer the global
    // one.
    ASSERT_TRUE(test::WriteSymbolElf(path, {{"kvo_Version", 0x20000010, 4},
                                            {"_kvo_hti", 0x20000400, 8},
                                            {"tl_ready", 0x20000020, 4, true},
                                            {"tl_ready", 0x20000024, 4},
                                            {"at_zero", 0, 4}}));
    ElfSymbolTable table;
    ASSERT_EQ(table.Load(path), "");
    // The file is removed right after Load, so every lookup below works from the loaded table
    // alone.
    std::remove(path.c_str());

    const struct {
        const char* asked;
        uint32_t address;
        uint32_t size;
    } cases[] = {
        {"kvo_Version", 0x20000010, 4},
        {"long _kvo_hti", 0x20000400, 8},
        {"unsigned long  _kvo_hti ", 0x20000400, 8},
        {"tl_ready", 0x20000024, 4},  // the global one, not the file-local one
        {"kvo_missing", 0, 0},
        {"long kvo_hti", 0, 0},
        {"at_zero", 0, 0},  // address 0 reads as missing, as the channel expects
        {"", 0, 0},
    };
    // A lookup takes the last word of the asked name, so "long kvo_hti" misses because its last
    // word lacks the leading underscore of _kvo_hti; a miss gives 0 and 0.
    for (const auto& c : cases) {
        const std::optional<TargetSymbol> s = table.Find(c.asked);
        EXPECT_EQ(s ? s->address : 0u, c.address) << c.asked;
        EXPECT_EQ(s ? s->size : 0u, c.size) << c.asked;
    }
    EXPECT_EQ(SymbolKey("long _kvo_hti"), "_kvo_hti");
    // The key drops the type words and the pointer star.
    EXPECT_EQ(SymbolKey("char *name"), "name");
}

TEST(ElfSymbolTable, FilesWithoutSymbolsAreRefusedWithAReason) {
    ElfSymbolTable table;
    EXPECT_NE(table.Load("/nonexistent/firmware.elf").find("cannot open"), std::string::npos);
    const std::string path = TempPath("kvo-notelf");
    std::ofstream(path) << "not an ELF file at all";
    EXPECT_NE(table.Load(path).find("not an ELF file"), std::string::npos);
    std::remove(path.c_str());
    // Two failed loads leave the table with no symbols.
    EXPECT_EQ(table.Size(), 0u);
}

}  // namespace
}  // namespace kvo::bridge
