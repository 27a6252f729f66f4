#pragma once
// The error window state block of the configuration record (1228 bytes at
// 0x6EC), as the plug-in fills it when it writes a data file: where the
// kernel's error buffer and last error live on the target, the last error,
// and a copy of up to 100 error buffer entries as the kernel keeps them.
//
// Layout (little-endian): u32 error buffer address, u32 entries copied,
// u32 last error (kvo_errno), u32 address of kvo_errno, 12 reserved bytes,
// then the entries, 12 bytes each.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kvo {

struct ErrorWindowState {
    static constexpr uint32_t kMaxEntries = 100;
    static constexpr std::size_t kEntrySize = 12;
    static constexpr std::size_t kHeaderSize = 28;
    static constexpr std::size_t kBlockSize = kHeaderSize + kMaxEntries * kEntrySize;

    uint32_t bufferAddress = 0;
    uint32_t lastError = 0;
    uint32_t lastErrorAddress = 0;
    // Whole raw entries, at most kMaxEntries of them.
    std::vector<uint8_t> entries;

    // A block shorter than kBlockSize reads as far as it goes; the entry
    // count is bounded by the entries the block can hold.
    static ErrorWindowState Read(std::span<const uint8_t> block);
    // Writes into a block of kBlockSize bytes (a shorter one is left alone);
    // entries beyond kMaxEntries are dropped.
    void Write(std::span<uint8_t> block) const;
};

}  // namespace kvo
