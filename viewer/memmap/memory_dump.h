#pragma once
// The logic of one memory data dialog: the bytes of a clicked area, their
// listing in 8/16/32/64-bit or stack units with rulers at the area's ends and
// stack-pointer markers, reading more memory above or below, and the copy text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvo {

class TargetAccess;

enum class DumpUnit { k8 = 0, k16 = 1, k32 = 2, k64 = 3, kStack = 4 };

enum class DumpLineKind { kData, kRuler, kHint };

struct DumpLine {
    DumpLineKind kind = DumpLineKind::kData;
    uint32_t address = 0;  // first byte of a data line
    std::string text;
};

// What the memory map hands over when an area is opened.
struct DumpRequest {
    std::vector<uint8_t> buffer;  // at least `size` bytes; more are shown past a split end
    uint32_t start = 0;
    uint32_t size = 0;
    uint32_t areaEnd = 0;  // 0xFFFFFFFF: unknown
    uint32_t value = 0;    // marker address for stack view
    std::string name;
    uint32_t type = 0;
};

// True when reads reach a live target.
bool IsLive(TargetAccess* target);

// Reads `destination.size()` bytes at `address` from the target when it is
// live (bytes past the top of the address space stay 0); otherwise fills them
// with the low byte of their address counting upwards.
void ReadOrCount(TargetAccess* target, uint32_t address, std::span<uint8_t> destination);

class MemoryDump {
  public:
    static constexpr uint32_t kUnknownEnd = 0xFFFFFFFF;
    static constexpr uint32_t kReadMoreBytes = 2048;
    static constexpr std::size_t kSpareBytes = 16;

    // Target byte order: the option flag 0x40 of the captured data.
    explicit MemoryDump(bool targetBigEndian = false)
        : targetBigEndian_(targetBigEndian), bigEndianView_(targetBigEndian) {}

    void SetData(const DumpRequest& request);

    void SetUnit(DumpUnit unit) { unit_ = unit; }
    DumpUnit Unit() const { return unit_; }
    void SetBigEndianView(bool on) { bigEndianView_ = on; }
    bool BigEndianView() const { return bigEndianView_; }
    void SetTargetBigEndian(bool on) { targetBigEndian_ = on; }

    // The listing as the list shows it.
    std::vector<DumpLine> Lines() const;
    // The listing joined by CR LF, for the clipboard (no final hint line).
    std::string CopyText() const;

    // Reads up to 2048 bytes before the dump (never below address 0); gives
    // the number of bytes added.
    uint32_t ReadUp(TargetAccess* target);
    // Reads after the dump so that its size becomes a multiple of 16 (never
    // past 0xFFFFFFFF); gives the number of bytes added.
    uint32_t ReadDown(TargetAccess* target);

    // The line to show at the top after the listing changed, so the view keeps
    // the bytes that stood at `oldTop` of `before`.
    std::size_t KeepTopLine(const std::vector<DumpLine>& before,
                            std::size_t oldTop,
                            const std::vector<DumpLine>& after) const;

    const std::string& Caption() const { return name_; }
    uint32_t DumpStart() const { return dumpStart_; }
    uint32_t DumpSize() const { return dumpSize_; }
    uint32_t AreaStart() const { return areaStart_; }
    uint32_t AreaEnd() const { return areaEnd_; }
    uint32_t Type() const { return type_; }
    const std::vector<uint8_t>& Buffer() const { return buffer_; }

  private:
    std::vector<DumpLine> BuildLines(bool withHint) const;
    uint8_t ByteAt(uint64_t offset) const;
    std::string FormatItems(uint64_t offset, uint32_t count) const;
    std::string FormatChars(uint64_t offset, uint32_t count) const;
    std::string LeftAlignedLine(uint64_t address, uint32_t count) const;
    std::string RightAlignedRest(uint64_t lineAddress, uint32_t skipped, uint32_t count) const;
    uint32_t ItemBytes() const;
    uint32_t BytesPerLine() const { return unit_ == DumpUnit::kStack ? 4 : 16; }
    bool StackType() const;

    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kSpareBytes);
    uint32_t dumpStart_ = 0;
    uint32_t dumpSize_ = 0;
    uint32_t areaStart_ = 0;
    uint32_t areaEnd_ = kUnknownEnd;
    uint32_t marker_ = 0;
    uint32_t type_ = 0;
    std::string name_;
    DumpUnit unit_ = DumpUnit::k32;
    bool targetBigEndian_ = false;
    bool bigEndianView_ = false;
};

}  // namespace kvo
