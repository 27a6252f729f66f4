/*
 * Holds the region table and derives from it what the memory map draws. Records arrive through
 * LoadRegions or AddRegion. Rebuild runs three steps in order: BuildDisplayList filters and sorts
 * the records, SplitMpuOverlaps (only in MPU mode) cuts overlapping MPU-checked entries into parts
 * and overlap pieces, and BuildSegments groups the sorted entries into segments. BuildModel calls
 * Rebuild only while the state flag is 0. Each step clears its own vectors first, so the derived
 * lists show the table as it was at the last rebuild.
 */
#include "viewer/memmap/memory_map_model.h"

#include <algorithm>

#include "viewer/memmap/region_type.h"

namespace kvo {
namespace {

constexpr uint32_t kMinRegionSize = 4;
constexpr uint32_t kMaxRegionSize = 0x40000000;
constexpr uint64_t kSegmentGap = 0x80000;            // 512 KB starts a new segment
constexpr uint32_t kSegmentStartLimit = 0xFFF80000;  // no new segment above this

// Joins the names with '+' and cuts the result to 39 characters, so a long pair loses the end of
// the inner name.
std::string OverlapName(const std::string& outer, const std::string& inner) {
    return CutRegionName(outer + "+" + inner);
}

bool IsEmpty(const DisplayEntry& e) {
    return e.region.start > e.region.end;
}

// Marks an entry as covering nothing; such entries are dropped after the split.
void MakeEmpty(DisplayEntry& e) {
    e.region.start = 1;
    e.region.end = 0;
}

}  // namespace

std::size_t MemoryMapModel::LoadRegions(std::span<const uint8_t> bytes, std::size_t count) {
    // The count is capped at kMaxRegions, and ParseRegionTable also stops at the last complete
    // record, so the result can be smaller than both.
    regions_ = ParseRegionTable(bytes, std::min(count, kMaxRegions));
    return regions_.size();
}

uint32_t MemoryMapModel::AddRegion(uint32_t start,
                                   uint32_t size,
                                   uint32_t aux,
                                   uint32_t value,
                                   uint32_t type,
                                   std::string_view name) {
    if (start == 0 && !IsMpuChecked(type))
        return 0;
    if (size < kMinRegionSize || size > kMaxRegionSize)
        return 0;
    // Done in 64 bits so that, for example, start 0xFFFFF000 with size 0x2000 gives 0x100000FFF
    // and is rejected instead of wrapping.
    const uint64_t last = static_cast<uint64_t>(start) + size - 1;
    if (last > 0xFFFFFFFFu)
        return 0;
    // A full table takes nothing more but still answers with the end + 1 of its last record, not
    // 0.
    if (regions_.size() >= kMaxRegions)
        return regions_.back().end + 1;
    MemoryRegion r;
    r.start = start;
    r.end = static_cast<uint32_t>(last);
    r.size = size;
    r.aux = aux;
    r.value = value;
    r.type = type;
    r.name = CutRegionName(name);
    regions_.push_back(r);
    return r.end + 1;
}

// A caller that resets the flag to 0 makes the next call rebuild. MPU mode needs both an MPU
// present and the setting on.
std::size_t MemoryMapModel::BuildModel(uint32_t& stateFlag, bool mpuPresent, bool mpuSetting) {
    if (stateFlag == 0) {
        Rebuild(mpuPresent && mpuSetting);
        stateFlag = 1;
    }
    return segments_.size();
}

void MemoryMapModel::Rebuild(bool mpuMode) {
    mpuMode_ = mpuMode;
    BuildDisplayList();
    if (mpuMode_)
        SplitMpuOverlaps();
    BuildSegments();
}

// Sorts by start, and on an equal start puts the longer entry first, so a region comes before any
// region that starts with it inside it. stable_sort keeps table order for identical ranges, and
// SplitMpuOverlaps relies on this order.
void MemoryMapModel::SortDisplayList() {
    std::stable_sort(display_.begin(), display_.end(),
                     [](const DisplayEntry& a, const DisplayEntry& b) {
                         if (a.region.start != b.region.start)
                             return a.region.start < b.region.start;
                         return a.region.end > b.region.end;
                     });
}

void MemoryMapModel::BuildDisplayList() {
    display_.clear();
    ramRanges_.clear();
    mpuCheckedCount_ = 0;
    // RAM ranges and the MPU-checked count come from every record, before the display filters
    // below, so they do not depend on allRam_ or mpuMode_.
    for (const MemoryRegion& r : regions_) {
        const bool ramRange = r.type == region_type::kRamRange;
        const bool mpu = IsMpuChecked(r.type);
        if (ramRange && ramRanges_.size() < kMaxRamRanges)
            ramRanges_.push_back(r);
        if (mpu)
            ++mpuCheckedCount_;
        if (ramRange && !allRam_)
            continue;
        if (mpu && !mpuMode_)
            continue;
        // A record from a damaged file may end before it starts: it has no extent.
        if (r.end < r.start)
            continue;
        if (display_.size() >= kMaxDisplayEntries)
            break;
        DisplayEntry e;
        e.region = r;
        e.region.upper = RegionRect{};
        e.region.lower = RegionRect{};
        e.originalStart = r.start;
        e.originalEnd = r.end;
        display_.push_back(std::move(e));
    }
    SortDisplayList();
}

void MemoryMapModel::SplitMpuOverlaps() {
    const std::size_t n = display_.size();  // entries appended below are not walked
    auto nextMpu = [&](std::size_t from) {
        for (std::size_t k = from; k < n; ++k) {
            if (IsMpuChecked(display_[k].region.type))
                return k;
        }
        return n;
    };
    // Walks consecutive MPU-checked entries as pairs (i, j), and i then moves to j. Each entry is
    // therefore compared only with the next MPU-checked one, using its already cut range. Entries
    // that are not MPU-checked are skipped.
    for (std::size_t i = nextMpu(0); i < n;) {
        const std::size_t j = nextMpu(i + 1);
        if (j >= n)
            break;
        const bool room = display_.size() < kMaxDisplayEntries;
        // Copies, because appending may move the list.
        DisplayEntry a = display_[i];
        DisplayEntry b = display_[j];
        MemoryRegion& ri = a.region;
        MemoryRegion& rj = b.region;
        const bool intersect =
            !IsEmpty(a) && !IsEmpty(b) && rj.start >= ri.start && rj.start <= ri.end;
        if (intersect && rj.end <= ri.end) {
            // j lies inside i.
            if (ri.start == rj.start) {
                if (rj.end < ri.end) {
                    ri.start = rj.end + 1;
                } else {
                    MakeEmpty(a);  // j covers all of i
                }
                rj.type = region_type::kMpuOverlap;
                rj.name = OverlapName(ri.name, rj.name);
            } else if (rj.end == ri.end || room) {
                if (rj.end < ri.end) {
                    DisplayEntry after = a;
                    after.region.start = rj.end + 1;
                    display_.push_back(std::move(after));
                    ++mpuCheckedCount_;
                }
                ri.end = rj.start - 1;
                rj.type = region_type::kMpuOverlap;
                rj.name = OverlapName(ri.name, rj.name);
            }
        } else if (intersect && room) {
            // Partial overlap: i, the shared part, then j.
            DisplayEntry shared = a;
            shared.region.start = rj.start;
            shared.region.end = ri.end;
            shared.region.type = region_type::kMpuOverlap;
            shared.region.name = OverlapName(ri.name, rj.name);
            const uint32_t iEnd = ri.end;
            ri.end = rj.start - 1;
            rj.start = iEnd + 1;
            display_.push_back(std::move(shared));
            ++mpuCheckedCount_;
        }
        display_[i] = std::move(a);
        display_[j] = std::move(b);
        i = j;
    }
    std::erase_if(display_, IsEmpty);
    SortDisplayList();
}

void MemoryMapModel::BuildSegments() {
    segments_.clear();
    if (display_.empty()) {
        segments_.push_back(MemorySegment{});
        return;
    }
    MemorySegment current;
    current.start = display_.front().region.start;
    current.end = display_.front().region.end;
    for (std::size_t k = 1; k < display_.size(); ++k) {
        const MemoryRegion& r = display_[k].region;
        // An entry inside the current segment never starts a new one, so
        // segments do not overlap.
        const bool farAway = current.start < kSegmentStartLimit &&
                             static_cast<uint64_t>(r.start) >= current.start + kSegmentGap &&
                             r.start > current.end;
        // A new segment opens only when the current one starts below kSegmentStartLimit, the entry
        // starts at least 512 KB past the current start and lies past the current end. For
        // example, with a current segment of 0x20000000-0x20000FFF, an entry at 0x20080000 opens a
        // segment, while one at 0x20010000 only extends it. The size + 1 test leaves room for the
        // final push, so there are at most 25 segments.
        if (farAway && segments_.size() + 1 < kMaxSegments) {
            segments_.push_back(current);
            current = MemorySegment{};
            current.start = r.start;
            current.end = r.end;
        } else if (r.end > current.end) {
            current.end = r.end;
        }
    }
    segments_.push_back(current);
    // Sizes are computed in 64 bits, so a segment 0x00000000-0xFFFFFFFF gets 0x100000000.
    for (MemorySegment& s : segments_)
        s.size = static_cast<uint64_t>(s.end) - s.start + 1;
}

}  // namespace kvo
