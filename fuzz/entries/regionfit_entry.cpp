// Feeds the bytes to Regionfit as a linker configuration file, and as the map
// file of a previous link next to a fixed configuration: files any linker
// and any user may have written.

#include <string>
#include <string_view>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/scratch_folder.h"
#include "regionfit/regionfit_run.h"

namespace kvo::fuzz {

namespace {

// Two fixed-order lists whose blocks and containers the map can name.
constexpr std::string_view kMapConfiguration =
    "define exported symbol A_SZ = 0x1000;\n"
    "define exported symbol B_SZ = 0x400;\n"
    "define block uart with size = A_SZ * 6/8, alignment = A_SZ { };\n"
    "define block dma with size = B_SZ, alignment = B_SZ { };\n"
    "define block spare with size = 0x200, alignment = 0x200 { };\n"
    "define block cfg with size = 0x100 { };\n"
    "// REGIONFIT\n"
    "define block rom_block with fixed order\n"
    "{ block spare, block uart, block dma };\n"
    "define block ram_block with fixed order { block cfg, section .log };\n";

const ScratchFolder& Folder() {
    static const ScratchFolder folder("regionfit");
    return folder;
}

}  // namespace

int RegionfitConfigEntry(const uint8_t* data, std::size_t size) {
    const std::string config = Folder().Write("fuzz.icf", data, size);
    if (config.empty())
        return 0;
    regionfit::Run(config, "", regionfit::RunOptions{.diagnostics = true, .armv8 = false});
    regionfit::Run(config, "", regionfit::RunOptions{.diagnostics = false, .armv8 = true});
    return 0;
}

int RegionfitMapEntry(const uint8_t* data, std::size_t size) {
    static const std::string config =
        Folder().Write("map.icf", reinterpret_cast<const uint8_t*>(kMapConfiguration.data()),
                       kMapConfiguration.size());
    const std::string map = Folder().Write("fuzz.map", data, size);
    if (config.empty() || map.empty())
        return 0;
    regionfit::Run(config, map, regionfit::RunOptions{.diagnostics = true, .armv8 = false});
    return 0;
}

}  // namespace kvo::fuzz
