#pragma once
// The memory map model: the captured region table, the sorted display list
// (overlapping MPU-checked regions split into their parts and overlaps) and
// the contiguous segments that the upper band draws side by side.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/memmap/memory_region.h"

namespace kvo {

// A region as the display list holds it: possibly cut by an overlap, with the
// record's own start and end kept for the detail text.
struct DisplayEntry {
    MemoryRegion region;
    uint32_t originalStart = 0;
    uint32_t originalEnd = 0;
};

// A run of memory drawn as one piece; sizes are 64-bit so that a segment
// spanning the whole address space does not wrap to 0.
struct MemorySegment {
    uint32_t start = 0;
    uint32_t end = 0;
    uint64_t size = 1;
    double left = 0.0;  // x range in its band
    double right = 0.0;
    uint32_t scale = 0x10000;
};

class MemoryMapModel {
  public:
    static constexpr std::size_t kMaxRegions = 10000;
    static constexpr std::size_t kMaxDisplayEntries = 10032;
    static constexpr std::size_t kMaxSegments = 25;
    static constexpr std::size_t kMaxRamRanges = 25;

    // --- region table (belongs to the capture) ---
    void ClearRegions() { regions_.clear(); }
    // Replaces the table by the first `count` records of a packed 96-byte
    // record table (at most 10,000; a short table gives what it holds).
    std::size_t LoadRegions(std::span<const uint8_t> bytes, std::size_t count);
    // Appends a checked record; gives its end + 1, or 0 when rejected.
    uint32_t AddRegion(uint32_t start,
                       uint32_t size,
                       uint32_t aux,
                       uint32_t value,
                       uint32_t type,
                       std::string_view name);
    const std::vector<MemoryRegion>& Regions() const { return regions_; }

    // --- derived model ---
    // Rebuilds when `stateFlag` (the memory-map state flag of the kernel
    // configuration record) is 0, then sets it. Gives the segment count.
    std::size_t BuildModel(uint32_t& stateFlag, bool mpuPresent, bool mpuSetting);
    // Rebuilds the display list and the segments unconditionally.
    void Rebuild(bool mpuMode);

    void SetAllRam(bool on) { allRam_ = on; }
    bool AllRam() const { return allRam_; }
    bool MpuMode() const { return mpuMode_; }

    const std::vector<DisplayEntry>& DisplayList() const { return display_; }
    std::vector<DisplayEntry>& MutableDisplayList() { return display_; }
    const std::vector<MemoryRegion>& RamRanges() const { return ramRanges_; }
    const std::vector<MemorySegment>& Segments() const { return segments_; }
    std::vector<MemorySegment>& MutableSegments() { return segments_; }
    std::size_t MpuCheckedCount() const { return mpuCheckedCount_; }

  private:
    void BuildDisplayList();
    void SplitMpuOverlaps();
    void BuildSegments();
    void SortDisplayList();

    std::vector<MemoryRegion> regions_;
    std::vector<DisplayEntry> display_;
    std::vector<MemoryRegion> ramRanges_;
    std::vector<MemorySegment> segments_{MemorySegment{}};
    std::size_t mpuCheckedCount_ = 0;
    bool allRam_ = false;
    bool mpuMode_ = false;
};

}  // namespace kvo
