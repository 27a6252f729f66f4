/*
 * Converts region records between the 96-byte little-endian table layout and MemoryRegion: six
 * 32-bit words at offsets 0 to 20, two 16-byte rectangles at 24 and 40, and a 40-byte name field
 * at 56. ParseRegionTable slices the table into fixed records for ParseMemoryRegion, and
 * EncodeMemoryRegion writes the same layout back. Both pass names through CutRegionName.
 */
#include "viewer/memmap/memory_region.h"

#include <algorithm>

#include "viewer/platform/byte_order.h"

namespace kvo {
namespace {

constexpr std::size_t kUpperRectOffset = 24;
constexpr std::size_t kLowerRectOffset = 40;
constexpr std::size_t kNameOffset = 56;

RegionRect ReadRect(const uint8_t* p) {
    // The words are stored unsigned and reinterpreted here as signed coordinates.
    return RegionRect{static_cast<int32_t>(LoadLe32(p)), static_cast<int32_t>(LoadLe32(p + 4)),
                      static_cast<int32_t>(LoadLe32(p + 8)),
                      static_cast<int32_t>(LoadLe32(p + 12))};
}

void WriteRect(uint8_t* p, const RegionRect& r) {
    StoreLe32(p, static_cast<uint32_t>(r.left));
    StoreLe32(p + 4, static_cast<uint32_t>(r.top));
    StoreLe32(p + 8, static_cast<uint32_t>(r.right));
    StoreLe32(p + 12, static_cast<uint32_t>(r.bottom));
}

}  // namespace

std::string CutRegionName(std::string_view name) {
    // The name ends at the first NUL if there is one, and is then cut to 39 characters, which
    // leaves room for the terminator in a 40-byte field.
    const std::size_t nul = name.find('\0');
    if (nul != std::string_view::npos)
        name = name.substr(0, nul);
    return std::string(name.substr(0, MemoryRegion::kNameCapacity - 1));
}

MemoryRegion ParseMemoryRegion(std::span<const uint8_t, MemoryRegion::kRecordSize> bytes) {
    const uint8_t* p = bytes.data();
    MemoryRegion r;
    r.start = LoadLe32(p + 0);
    r.end = LoadLe32(p + 4);
    r.size = LoadLe32(p + 8);
    r.aux = LoadLe32(p + 12);
    r.value = LoadLe32(p + 16);
    r.type = LoadLe32(p + 20);
    r.upper = ReadRect(p + kUpperRectOffset);
    r.lower = ReadRect(p + kLowerRectOffset);
    const char* name = reinterpret_cast<const char*>(p + kNameOffset);
    r.name = CutRegionName(std::string_view(name, MemoryRegion::kNameCapacity));
    return r;
}

std::vector<MemoryRegion> ParseRegionTable(std::span<const uint8_t> bytes, std::size_t count) {
    // Integer division ignores a trailing partial record: 200 bytes give 2 records.
    const std::size_t available = bytes.size() / MemoryRegion::kRecordSize;
    const std::size_t n = std::min(count, available);
    std::vector<MemoryRegion> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(ParseMemoryRegion(
            bytes.subspan(i * MemoryRegion::kRecordSize).first<MemoryRegion::kRecordSize>()));
    }
    return out;
}

std::array<uint8_t, MemoryRegion::kRecordSize> EncodeMemoryRegion(const MemoryRegion& region) {
    // The array is zero-filled, so the bytes after a name of at most 39 characters are NULs and
    // the field is always terminated.
    std::array<uint8_t, MemoryRegion::kRecordSize> out{};
    uint8_t* p = out.data();
    StoreLe32(p + 0, region.start);
    StoreLe32(p + 4, region.end);
    StoreLe32(p + 8, region.size);
    StoreLe32(p + 12, region.aux);
    StoreLe32(p + 16, region.value);
    StoreLe32(p + 20, region.type);
    WriteRect(p + kUpperRectOffset, region.upper);
    WriteRect(p + kLowerRectOffset, region.lower);
    const std::string name = CutRegionName(region.name);
    std::copy(name.begin(), name.end(), p + kNameOffset);
    return out;
}

}  // namespace kvo
