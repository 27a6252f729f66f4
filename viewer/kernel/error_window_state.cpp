/*
 * Converts the error window state block between its little-endian byte layout and the struct,
 * bounding the entry count in both directions.
 */
#include "viewer/kernel/error_window_state.h"

#include <algorithm>

#include "viewer/platform/byte_order.h"

namespace kvo {

namespace {
constexpr std::size_t kCountOffset = 4;
constexpr std::size_t kLastErrorOffset = 8;
constexpr std::size_t kLastErrorAddressOffset = 12;
}  // namespace

ErrorWindowState ErrorWindowState::Read(std::span<const uint8_t> block) {
    ErrorWindowState state;
    if (block.size() < kHeaderSize)
        return state;
    state.bufferAddress = LoadLe32(block.data());
    state.lastError = LoadLe32(block.data() + kLastErrorOffset);
    state.lastErrorAddress = LoadLe32(block.data() + kLastErrorAddressOffset);
    // Example: a 52-byte block has room for (52 - 28) / 12 = 2 entries, so a stored count of 5
    // copies only 2.
    const std::size_t room = (block.size() - kHeaderSize) / kEntrySize;
    const std::size_t count =
        std::min<std::size_t>({LoadLe32(block.data() + kCountOffset), kMaxEntries, room});
    const auto first = block.begin() + kHeaderSize;
    state.entries.assign(first, first + static_cast<std::ptrdiff_t>(count * kEntrySize));
    return state;
}

void ErrorWindowState::Write(std::span<uint8_t> block) const {
    if (block.size() < kBlockSize)
        return;
    // The whole block is zeroed first, so reserved header bytes and unused entry slots end up 0; a
    // trailing partial entry in entries is not written.
    std::fill(block.begin(), block.begin() + kBlockSize, uint8_t{0});
    const std::size_t count = std::min<std::size_t>(entries.size() / kEntrySize, kMaxEntries);
    StoreLe32(block.data(), bufferAddress);
    StoreLe32(block.data() + kCountOffset, static_cast<uint32_t>(count));
    StoreLe32(block.data() + kLastErrorOffset, lastError);
    StoreLe32(block.data() + kLastErrorAddressOffset, lastErrorAddress);
    std::copy_n(entries.begin(), count * kEntrySize, block.begin() + kHeaderSize);
}

}  // namespace kvo
