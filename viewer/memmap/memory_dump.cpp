/*
 * Holds the bytes of one memory area and turns them into listing lines. SetData copies the
 * request's bytes into a buffer padded with kSpareBytes zeros, and ReadUp and ReadDown grow that
 * buffer at either end through ReadOrCount, which reads a live target or else fills counting
 * bytes. BuildLines walks the dump one line (16 bytes, or 4 in stack view) at a time, adds rulers
 * where the area's start and end fall, marks the stack line and can add a hint; Lines and CopyText
 * both use it. The unit and byte-order settings change only the formatting, and KeepTopLine keeps
 * a scroll position across rebuilt listings by matching addresses.
 */
#include "viewer/memmap/memory_dump.h"

#include <algorithm>

#include "viewer/kernel/target_access.h"
#include "viewer/memmap/region_type.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

constexpr uint64_t kAddressSpace = 0x100000000ull;
constexpr uint32_t kReadTimeoutMs = 1000;
constexpr std::size_t kRulerWidth = 90;
constexpr const char* kHint = "click Down for more... ";

// Gives five dashes, the word, then dashes up to 90 characters in all; "top" is followed by 82
// dashes.
std::string Ruler(const char* word) {
    std::string ruler = std::string("-----") + word;
    ruler.resize(kRulerWidth, '-');
    return ruler;
}

}  // namespace

bool IsLive(TargetAccess* target) {
    return target != nullptr && target->Port() != nullptr && target->Port()->IsUp();
}

// When live, the span is zeroed first so any bytes past the top of memory stay 0. At address
// 0xFFFFFFF8 with 16 bytes, room is 8, so 8 bytes are read and 8 stay 0. Otherwise byte i gets the
// low byte of address + i.
void ReadOrCount(TargetAccess* target, uint32_t address, std::span<uint8_t> destination) {
    if (IsLive(target)) {
        // Never ask for bytes past the top of the address space.
        std::fill(destination.begin(), destination.end(), uint8_t{0});
        const uint64_t room = kAddressSpace - address;
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>(destination.size(), room));
        target->readMemory(destination.first(n), address);
        return;
    }
    for (std::size_t i = 0; i < destination.size(); ++i) {
        destination[i] = static_cast<uint8_t>(address + i);
    }
}

bool MemoryDump::StackType() const {
    return IsStackType(type_);
}

// The unit is reset from the type on every call, so stack types start in stack view with 4 bytes
// per line. When the end is unknown, areaStart_ is 0 and no rulers are drawn.
void MemoryDump::SetData(const DumpRequest& request) {
    type_ = request.type;
    unit_ = IsStackType(type_) ? DumpUnit::kStack : DumpUnit::k32;
    areaEnd_ = request.areaEnd;
    marker_ = request.value;
    areaStart_ = areaEnd_ == kUnknownEnd ? 0 : request.start;
    dumpStart_ = request.start;
    // Only the bytes handed over are shown, and none past the top of memory.
    const uint64_t room = kAddressSpace - dumpStart_;
    // Start 0xFFFFFF80 with size 0x100 gives room 0x80 and a size of 0x80; a shorter buffer limits
    // the size too.
    dumpSize_ =
        static_cast<uint32_t>(std::min<uint64_t>({request.size, room, request.buffer.size()}));
    name_ = request.name;
    // Bytes the request holds past dumpSize_ go into the spare bytes, up to kSpareBytes of them;
    // the rest stay 0.
    buffer_.assign(static_cast<std::size_t>(dumpSize_) + kSpareBytes, 0);
    const std::size_t n = std::min(buffer_.size(), request.buffer.size());
    std::copy_n(request.buffer.begin(), n, buffer_.begin());
}

uint8_t MemoryDump::ByteAt(uint64_t offset) const {
    // Offsets past the buffer read as 0, so formatting may run past the dump.
    return offset < buffer_.size() ? buffer_[static_cast<std::size_t>(offset)] : 0;
}

uint32_t MemoryDump::ItemBytes() const {
    switch (unit_) {
        case DumpUnit::k8:
            return 1;
        case DumpUnit::k16:
            return 2;
        case DumpUnit::k64:
            return 8;
        case DumpUnit::k32:
        case DumpUnit::kStack:
            break;
    }
    return 4;
}

// Byte k goes into bits 8k, so the first byte is the least significant. When the view's byte order
// differs from the target's, the bytes are taken in reverse: the bytes 12 34 as a 16-bit item give
// 3412, or 1234 when reversed. A last partial item takes its missing bytes from ByteAt.
std::string MemoryDump::FormatItems(uint64_t offset, uint32_t count) const {
    const uint32_t itemBytes = ItemBytes();
    const bool reverse = bigEndianView_ != targetBigEndian_;
    std::string out;
    for (uint32_t done = 0; done < count; done += itemBytes) {
        uint64_t value = 0;
        for (uint32_t k = 0; k < itemBytes; ++k) {
            const uint32_t from = reverse ? itemBytes - 1 - k : k;
            value |= static_cast<uint64_t>(ByteAt(offset + done + from)) << (8 * k);
        }
        switch (itemBytes) {
            case 1:
                out += StrFormat("%02X ", static_cast<unsigned>(value));
                break;
            case 2:
                out += StrFormat("%04X ", static_cast<unsigned>(value));
                break;
            case 4:
                out += StrFormat("%08X ", static_cast<unsigned>(value));
                break;
            default:
                out += StrFormat("%016llX ", static_cast<unsigned long long>(value));
                break;
        }
    }
    return out;
}

std::string MemoryDump::FormatChars(uint64_t offset, uint32_t count) const {
    std::string out;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t b = ByteAt(offset + k);
        // Printable ASCII is shown as is; every other byte shows as '.'.
        out += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
    }
    return out;
}

// Pads the missing items with blanks so the character column of a short line starts where a full
// line's does. For 32-bit items (9 characters each) and 6 bytes, 2 items are shown and 18 blanks
// added.
std::string MemoryDump::LeftAlignedLine(uint64_t address, uint32_t count) const {
    const uint64_t offset = address - dumpStart_;
    const uint32_t itemBytes = ItemBytes();
    const uint32_t itemWidth = 2 * itemBytes + 1;
    const uint32_t itemsPerLine = BytesPerLine() / itemBytes;
    const uint32_t shown = (count + itemBytes - 1) / itemBytes;
    std::string line = StrFormat("%08X  ", static_cast<unsigned>(address));
    line += FormatItems(offset, count);
    if (shown < itemsPerLine)
        line.append((itemsPerLine - shown) * itemWidth, ' ');
    line += " |" + FormatChars(offset, count) + "|";
    return line;
}

// The part of a split line after the end ruler. Its address text is cut to 9 characters, blanks
// stand for the skipped items, and `skipped` blanks go before the character column.
std::string MemoryDump::RightAlignedRest(uint64_t lineAddress,
                                         uint32_t skipped,
                                         uint32_t count) const {
    const uint64_t offset = lineAddress - dumpStart_ + skipped;
    const uint32_t itemWidth = 2 * ItemBytes() + 1;
    std::string line = StrFormat("%08X  ", static_cast<unsigned>(lineAddress)).substr(0, 9);
    line.append((skipped / ItemBytes()) * itemWidth, ' ');
    line += FormatItems(offset, count);
    line.append(skipped, ' ');
    line += " |" + FormatChars(offset, count) + "|";
    return line;
}

std::vector<DumpLine> MemoryDump::BuildLines(bool withHint) const {
    std::vector<DumpLine> lines;
    const uint32_t perLine = BytesPerLine();
    const uint64_t dumpEnd = static_cast<uint64_t>(dumpStart_) + dumpSize_;
    const bool known = areaEnd_ != kUnknownEnd;
    const bool stackView = unit_ == DumpUnit::kStack;
    const bool stack = StackType();
    // True when `address` lies in the line starting at `a`.
    auto inLine = [perLine](uint64_t a, uint32_t address) {
        return address >= a && address < a + perLine;
    };

    std::string markers;
    // Each marker is added only when every bit of its mask is set in type_; the system-stack
    // marker needs any bit of its flag.
    if (stackView) {
        if ((type_ & 0x41000) == 0x41000)
            markers += "  <-sp";
        if ((type_ & 0x42000) == 0x42000)
            markers += "  <-tcb.sp";
        if ((type_ & 0x44000) == 0x44000)
            markers += "  <-tcb.sbp";
        if ((type_ & region_type::kSystemStack) != 0)
            markers += "  <-sp";
    }

    for (uint64_t a = dumpStart_; a < dumpEnd; a += perLine) {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(perLine, dumpEnd - a));
        const uint32_t address = static_cast<uint32_t>(a);
        const std::string& mark = (stackView && a == marker_) ? markers : std::string();
        // The start ruler goes before the line holding areaStart_, and before the end ruler when
        // both fall in the same line.
        if (known && inLine(a, areaStart_)) {
            lines.push_back({DumpLineKind::kRuler, address, Ruler(stack ? "top" : "start")});
        }
        if (known && inLine(a, areaEnd_)) {
            const std::string endRuler = Ruler(stack ? "bottom" : "end");
            // The line is split only when the area ends before the line's last byte and items are
            // wider than a byte. With 16 bytes per line at 0x1000 and an end at 0x1005, first is
            // 6: 6 bytes, the ruler, then the other 10 bytes. Those 10 bytes can lie past the
            // dump, where the spare bytes or 0 supply them.
            if (areaEnd_ < a + perLine - 1 && unit_ != DumpUnit::k8) {
                const uint32_t first = static_cast<uint32_t>(areaEnd_ - a + 1);
                lines.push_back({DumpLineKind::kData, address, LeftAlignedLine(a, first) + mark});
                lines.push_back({DumpLineKind::kRuler, address, endRuler});
                lines.push_back(
                    {DumpLineKind::kData, address, RightAlignedRest(a, first, perLine - first)});
            } else {
                lines.push_back({DumpLineKind::kData, address, LeftAlignedLine(a, count) + mark});
                lines.push_back({DumpLineKind::kRuler, address, endRuler});
            }
            // Skips the plain push below, so the end line is not added twice.
            continue;
        }
        lines.push_back({DumpLineKind::kData, address, LeftAlignedLine(a, count) + mark});
    }
    // The hint is added when the area reaches the end of the dump or goes past it; it carries
    // areaEnd_ as its address.
    if (withHint && known && areaEnd_ >= dumpEnd) {
        lines.push_back({DumpLineKind::kHint, areaEnd_, kHint});
    }
    return lines;
}

std::vector<DumpLine> MemoryDump::Lines() const {
    return BuildLines(true);
}

std::string MemoryDump::CopyText() const {
    std::string text;
    for (const DumpLine& line : BuildLines(false)) {
        // Lines are joined by CR LF, with none after the last.
        if (!text.empty())
            text += "\r\n";
        text += line.text;
    }
    return text;
}

uint32_t MemoryDump::ReadUp(TargetAccess* target) {
    // Never reads below address 0: at a start of 0x300 only 0x300 bytes are read, and the start
    // becomes 0.
    const uint32_t n = std::min(kReadMoreBytes, dumpStart_);
    if (n == 0)
        return 0;
    // The new bytes go in front, and the old buffer, spare bytes included, follows them.
    std::vector<uint8_t> grown(n + buffer_.size());
    ReadOrCount(target, dumpStart_ - n, std::span<uint8_t>(grown).first(n));
    std::copy(buffer_.begin(), buffer_.end(), grown.begin() + n);
    buffer_ = std::move(grown);
    dumpStart_ -= n;
    dumpSize_ += n;
    return n;
}

uint32_t MemoryDump::ReadDown(TargetAccess* target) {
    const uint64_t dumpEnd = static_cast<uint64_t>(dumpStart_) + dumpSize_;
    // Brings the new size to a multiple of 16. For size 19, (19 + 2048) % 16 = 3, so amount is
    // 2045 and the size becomes 2064 = 129 * 16. The limits that follow may then shorten it.
    uint64_t amount = kReadMoreBytes - (static_cast<uint64_t>(dumpSize_) + kReadMoreBytes) % 16;
    amount = std::min(amount, kAddressSpace - dumpEnd);
    // The size word stays below 4 GB even for a dump of the whole address space.
    amount = std::min<uint64_t>(amount, 0xFFFFFFF0u - std::min<uint64_t>(dumpSize_, 0xFFFFFFF0u));
    if (amount == 0)
        return 0;
    // The spare bytes after the new end are read as well: a split last line shows them.
    const uint64_t readable = std::min<uint64_t>(amount + kSpareBytes, kAddressSpace - dumpEnd);
    // The old spare bytes are dropped first, so the new bytes land straight after the dump; the
    // second resize adds zeroed room for the amount and the new spare bytes.
    buffer_.resize(dumpSize_);
    buffer_.resize(static_cast<std::size_t>(dumpSize_ + amount + kSpareBytes), 0);
    ReadOrCount(target, static_cast<uint32_t>(dumpEnd),
                std::span<uint8_t>(buffer_).subspan(dumpSize_, static_cast<std::size_t>(readable)));
    dumpSize_ += static_cast<uint32_t>(amount);
    return static_cast<uint32_t>(amount);
}

// Returns 0 when either list is empty, and the last line of `after` when no data line holds the
// address. Split lines share an address, so the first part is the one found.
std::size_t MemoryDump::KeepTopLine(const std::vector<DumpLine>& before,
                                    std::size_t oldTop,
                                    const std::vector<DumpLine>& after) const {
    if (before.empty() || after.empty())
        return 0;
    oldTop = std::min(oldTop, before.size() - 1);
    // The first data line at or after the old top, else the last one before it.
    std::size_t k = oldTop;
    while (k < before.size() && before[k].kind != DumpLineKind::kData)
        ++k;
    if (k == before.size()) {
        k = oldTop;
        while (k > 0 && before[k].kind != DumpLineKind::kData)
            --k;
    }
    const uint64_t target = before[k].address;
    std::size_t found = after.size() - 1;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const uint64_t a = after[i].address;
        if (after[i].kind == DumpLineKind::kData && a <= target && target < a + BytesPerLine()) {
            found = i;
            break;
        }
    }
    // A ruler that stood at the top stays above its line.
    if (k > oldTop && found > 0 && after[found - 1].kind == DumpLineKind::kRuler)
        --found;
    return found;
}

}  // namespace kvo
