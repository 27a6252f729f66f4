#pragma once
// The fuzz entries: one function per reader of outside input, taking the
// bytes an outsider could hand that reader. The libFuzzer executables and the
// replay test both call them, so a saved input replays the very same code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kvo::fuzz {

using FuzzEntry = int (*)(const uint8_t* data, std::size_t size);

struct FuzzTarget {
    std::string_view name;  // the fuzzer is <name>_fuzzer, its inputs fuzz/corpus/<name>
    FuzzEntry entry;
};

// The bytes as a captured data file, read twice on one capture object.
int CaptureReaderEntry(const uint8_t* data, std::size_t size);
// The bytes as the settings file: every section of the viewer read, a
// placement restored, and one section written back into the file.
int SettingsFileEntry(const uint8_t* data, std::size_t size);
// The bytes as a linker configuration file, through a whole run.
int RegionfitConfigEntry(const uint8_t* data, std::size_t size);
// The bytes as the map file of a fixed configuration, through a whole run.
int RegionfitMapEntry(const uint8_t* data, std::size_t size);
// The bytes as a window bus datagram: parsed, and posted to a real window.
int BusMessageEntry(const uint8_t* data, std::size_t size);
// The bytes as a command block a peer left in shared memory for a serving
// channel (header fields, then the payload; missing bytes read as zero).
int CommandBlockEntry(const uint8_t* data, std::size_t size);

std::span<const FuzzTarget> FuzzTargets();
std::optional<FuzzTarget> FindFuzzTarget(std::string_view name);

}  // namespace kvo::fuzz
