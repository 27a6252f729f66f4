#pragma once
// One record of the captured region table: a memory area of the target with
// its type code, name and the rectangles it last occupied in the two bands.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvo {

// Rectangle as stored in the record; a point is inside when
// left <= x < right and top <= y < bottom.
struct RegionRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const RegionRect&) const = default;
};

struct MemoryRegion {
    static constexpr std::size_t kRecordSize = 96;
    static constexpr std::size_t kNameCapacity = 40;  // 39 characters and the NUL

    uint32_t start = 0;  // first address
    uint32_t end = 0;    // last address
    uint32_t size = 0;
    uint32_t aux = 0;    // second size word, carried but not used
    uint32_t value = 0;  // misalignment boundary (MPU-checked) or dump marker
    uint32_t type = 0;
    RegionRect upper;
    RegionRect lower;
    std::string name;  // at most 39 characters
};

// Reads one 96-byte little-endian record; the name stops at the first NUL or
// after 39 characters.
MemoryRegion ParseMemoryRegion(std::span<const uint8_t, MemoryRegion::kRecordSize> bytes);

// Reads up to `count` records from a packed table; a short table yields only
// the complete records it holds.
std::vector<MemoryRegion> ParseRegionTable(std::span<const uint8_t> bytes, std::size_t count);

// The exact inverse of ParseMemoryRegion (names longer than 39 characters are cut).
std::array<uint8_t, MemoryRegion::kRecordSize> EncodeMemoryRegion(const MemoryRegion& region);

// Cuts a name to what a record can hold.
std::string CutRegionName(std::string_view name);

}  // namespace kvo
