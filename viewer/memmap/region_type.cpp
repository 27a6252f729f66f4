/*
 * Maps a region type code to its RegionStyle. MPU-checked codes get a fixed top-bar style whose
 * colour depends on the code. Other codes are looked up by exact value in kRows, and a code with
 * no row keeps the RegionStyle defaults. Last, the stack bit replaces the fill colour whatever the
 * other bits say. UpperBandLabel reads its label from the same style.
 */
#include "viewer/memmap/region_type.h"

#include <array>

namespace kvo {
namespace {

struct TypeRow {
    uint32_t type;
    RegionStyle style;
};

constexpr RegionBar kTop = RegionBar::kTop;
constexpr RegionBar kMid = RegionBar::kMiddle;
constexpr RegionBar kBot = RegionBar::kBottom;

// Searched front to back for an exact match. Each row gives the bar, fill colour, white-text flag,
// fixed label and whether the region's name is the label. The kRamRange row uses the region's own
// name as its label.
constexpr std::array kRows = {
    TypeRow{0x100000, {kTop, 0xDDEEFE, false, "ADAR", false}},
    TypeRow{0x200000, {kTop, 0xDDEEFE, false, "SDAR", false}},
    TypeRow{0x20000, {kTop, 0xFFFFFF, false, nullptr, true}},
    TypeRow{0x10000, {kTop, 0xFFFFFF, false, nullptr, false}},
    TypeRow{0x4800000, {kTop, 0xFFF7A5, false, "Heap", false}},
    TypeRow{0x80000, {kMid, 0xF4F400, false, "Heap", false}},
    TypeRow{0x2000000, {kMid, 0xFFF7A5, false, "Heap free", false}},
    TypeRow{0x800000, {kMid, 0x4FB64D, false, "Stack Pool", false}},
    TypeRow{0x4400000, {kMid, 0xFFF7A5, false, nullptr, false}},
    TypeRow{0x1000000, {kMid, 0x94D0EB, false, nullptr, false}},
    TypeRow{0x400034, {kMid, 0xF0A81E, false, nullptr, false}},
    TypeRow{0x400033, {kBot, 0x4084F2, false, "Event Buffer", false}},
    TypeRow{0x400001, {kBot, 0x0000FF, true, nullptr, false}},
    TypeRow{0x400002, {kBot, 0x00FF00, true, nullptr, false}},
    TypeRow{0x400003, {kBot, 0xE95044, true, nullptr, false}},
    TypeRow{0x400011, {kBot, 0xE95044, true, nullptr, false}},
    TypeRow{0x400004, {kBot, 0xC0C0C0, false, nullptr, false}},
    TypeRow{0x400005, {kBot, 0x00B400, false, nullptr, false}},
    TypeRow{0x400006, {kBot, 0x80FF80, false, nullptr, false}},
    TypeRow{0x4000000, {kBot, 0x80FF80, false, nullptr, false}},
    TypeRow{0x400007, {kBot, 0x94D0EB, false, nullptr, false}},
    TypeRow{0x400080, {kBot, 0x94D0EB, false, nullptr, false}},
    TypeRow{0x400008, {kBot, 0xF7D63F, false, nullptr, false}},
    TypeRow{0x400032, {kBot, 0xF7D63F, false, nullptr, false}},
    TypeRow{0x400009, {kBot, 0x008000, true, nullptr, false}},
    TypeRow{0x40000A, {kBot, 0x008080, true, nullptr, false}},
    TypeRow{0x40000B, {kBot, 0x4084F2, false, nullptr, false}},
    TypeRow{0x40000C, {kBot, 0x4084F2, false, nullptr, false}},
    TypeRow{0x400030, {kBot, 0x4084F2, false, nullptr, false}},
    TypeRow{0x40000D, {kBot, 0xFF8000, false, nullptr, false}},
    TypeRow{0x40000E, {kBot, 0xFF6776, false, nullptr, false}},
    TypeRow{0x40000F, {kBot, 0x00B400, true, nullptr, false}},
    TypeRow{0x400010, {kBot, 0x00B400, true, nullptr, false}},
    TypeRow{0x400031, {kBot, 0x4FB64D, false, nullptr, false}},
    TypeRow{0x400040, {kBot, 0xF4F400, false, nullptr, false}},
    TypeRow{0x4100000, {kBot, 0xFF7FAA, false, nullptr, false}},
    TypeRow{0x4200000, {kBot, 0xDDEEFE, false, nullptr, false}},
    TypeRow{0, {kBot, 0xFFFFFF, false, nullptr, false}},
};

RegionStyle MpuStyle(uint32_t type) {
    // Base style for every MPU-checked code: top bar and label MPU. Only the unprivileged,
    // privileged and overlap codes change it; any other MPU-checked code keeps the base colour.
    RegionStyle s{kTop, 0xFF0000, false, "MPU", false};
    if (type == region_type::kMpuUnprivileged)
        s.rgb = 0x4FB64D;
    if (type == region_type::kMpuPrivileged)
        s.rgb = 0xFF7FAA;
    if (type == region_type::kMpuOverlap)
        s.whiteText = true;
    return s;
}

}  // namespace

RegionStyle StyleOfRegionType(uint32_t type) {
    RegionStyle style;  // any other type: bottom bar, red
    // The MPU-checked bit takes precedence, so a code that has it never reaches kRows.
    if (IsMpuChecked(type)) {
        style = MpuStyle(type);
    } else {
        for (const TypeRow& row : kRows) {
            if (row.type == type) {
                style = row.style;
                break;
            }
        }
    }
    // A stack keeps its bar but is always green.
    if ((type & region_type::kStackBit) != 0)
        style.rgb = 0x4FB64D;
    return style;
}

std::string UpperBandLabel(uint32_t type, const std::string& name) {
    const RegionStyle style = StyleOfRegionType(type);
    // A name-labelled type shows its name even when the name is empty. Otherwise a missing fixed
    // label yields an empty string.
    if (style.labelIsName)
        return name;
    return style.label != nullptr ? std::string(style.label) : std::string();
}

}  // namespace kvo
