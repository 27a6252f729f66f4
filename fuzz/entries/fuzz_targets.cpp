/*
 * Holds the fixed table that maps each fuzzer name to its entry function. FuzzTargets hands out
 * the whole table, and FindFuzzTarget looks one up by exact name, giving nullopt when no name
 * matches.
 */
#include "fuzz/entries/fuzz_entries.h"

#include <array>

namespace kvo::fuzz {

namespace {

constexpr std::array kTargets{
    FuzzTarget{"capture_reader", CaptureReaderEntry},
    FuzzTarget{"settings_file", SettingsFileEntry},
    FuzzTarget{"regionfit_config", RegionfitConfigEntry},
    FuzzTarget{"regionfit_map", RegionfitMapEntry},
    FuzzTarget{"bus_message", BusMessageEntry},
    FuzzTarget{"command_block", CommandBlockEntry},
};

}  // namespace

std::span<const FuzzTarget> FuzzTargets() {
    return kTargets;
}

std::optional<FuzzTarget> FindFuzzTarget(std::string_view name) {
    for (const FuzzTarget& target : kTargets) {
        if (target.name == name)
            return target;
    }
    return std::nullopt;
}

}  // namespace kvo::fuzz
