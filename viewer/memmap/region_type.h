#pragma once
// What a region type code means to the memory map: the bar it is drawn in,
// its fill colour, its text colour and its label in the upper band.

#include <cstdint>
#include <string>

namespace kvo {

namespace region_type {
inline constexpr uint32_t kRamRange = 0x20000;
inline constexpr uint32_t kStackBit = 0x40000;
inline constexpr uint32_t kMpuCheckedBit = 0x8000000;
inline constexpr uint32_t kMpuUnprivileged = 0x8000001;
inline constexpr uint32_t kMpuPrivileged = 0x8000002;
inline constexpr uint32_t kMpuOverlap = 0x8000008;
inline constexpr uint32_t kSystemStack = 0x4000000;
inline constexpr uint32_t kHeapControl = 0x400001;
inline constexpr uint32_t kUnknownArea = 0xFF000000;
}  // namespace region_type

enum class RegionBar { kTop = 0, kMiddle = 1, kBottom = 2 };

struct RegionStyle {
    RegionBar bar = RegionBar::kBottom;
    uint32_t rgb = 0xFF0000;  // fill colour, 0xRRGGBB
    bool whiteText = false;
    const char* label = nullptr;  // fixed upper-band label, or none
    bool labelIsName = false;     // the region's own name is the upper-band label
};

RegionStyle StyleOfRegionType(uint32_t type);

// The text written on the area in the upper band (empty for none).
std::string UpperBandLabel(uint32_t type, const std::string& name);

inline bool IsMpuChecked(uint32_t type) {
    return (type & region_type::kMpuCheckedBit) != 0;
}
// Stacks and the system stack open their dump in stack view.
inline bool IsStackType(uint32_t type) {
    return (type & region_type::kStackBit) != 0 || type == region_type::kSystemStack;
}

}  // namespace kvo
