#pragma once
// Conversions between addresses, bytes and pixels shared by the parts of the
// Memory Map view (layout, pointer input, painting).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "viewer/memmap/memory_map_model.h"

namespace kvo {

// Bytes per pixel of a laid-out segment; 0 for a one-byte or collapsed one.
inline double SegmentBpp(const MemorySegment& s) {
    const double width = s.right - s.left;
    return width > 0 ? (static_cast<double>(s.end) - s.start) / width : 0.0;
}

inline uint32_t RoundDown4(double address) {
    if (address <= 0)
        return 0;
    const double capped = std::min(address, static_cast<double>(0xFFFFFFFCu));
    return static_cast<uint32_t>(capped) & ~3u;
}

inline int ToPixel(double x) {
    return static_cast<int>(std::floor(x));
}

}  // namespace kvo
