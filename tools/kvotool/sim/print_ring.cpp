#include "tools/kvotool/sim/print_ring.h"

#include "viewer/platform/byte_order.h"

namespace kvo::sim {

PrintRing::PrintRing(uint32_t size, bool bigEndian) : ring_(size, 0), bigEndian_(bigEndian) {}

uint32_t PrintRing::Write(uint32_t check, const std::string& text) {
    const uint32_t r = size();
    if (r < 8)
        return 0;
    // Entries start on a word; a check word never straddles the ring's end.
    uint32_t offset = (next_ + 3) & ~3u;
    if (offset + 4 > r)
        offset = 0;
    if (bigEndian_)
        StoreBe32(ring_.data() + offset, check);
    else
        StoreLe32(ring_.data() + offset, check);
    uint32_t pos = offset + 4 >= r ? 0 : offset + 4;
    // The text and its NUL, wrapping; never longer than the ring itself.
    const std::size_t room = r - 5;
    const std::size_t length = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i <= length; ++i) {
        ring_[pos] = i < length ? static_cast<uint8_t>(text[i]) : 0;
        pos = pos + 1 == r ? 0 : pos + 1;
    }
    next_ = pos;
    ++entries_;
    return offset;
}

std::vector<uint8_t> PrintRing::FileBytes() const {
    std::vector<uint8_t> bytes = ring_;
    if (!bytes.empty()) {
        uint8_t tail[4];
        StoreLe32(tail, next_);
        bytes.insert(bytes.end(), tail, tail + 4);
    }
    return bytes;
}

}  // namespace kvo::sim
