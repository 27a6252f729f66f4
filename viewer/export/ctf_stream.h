#pragma once
// One CTF stream file: events are encoded little-endian, byte-aligned, and
// packed into packets of a few MB; each packet is written whole as soon as it
// is full, so memory stays at one packet whatever the trace's length.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/export/staged_output.h"

namespace kvo {

// The bytes of one event, built field by field.
class CtfEventBytes {
  public:
    void Clear() { bytes_.clear(); }
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    // NUL-terminated; the text stops at an embedded NUL.
    void String(std::string_view text);

    std::span<const uint8_t> bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

class CtfStreamWriter {
  public:
    static constexpr std::size_t kPacketBytes = std::size_t{4} << 20;

    explicit CtfStreamWriter(BufferedFile& file);

    // Appends an event (header included) stamped `timestamp` nanoseconds.
    void Add(uint64_t timestamp, std::span<const uint8_t> event);
    // Writes the packet being filled.
    void Finish();

    uint64_t packets() const { return sequence_; }

  private:
    void WritePacket();

    BufferedFile& file_;
    std::vector<uint8_t> body_;
    uint64_t first_ = 0;
    uint64_t last_ = 0;
    uint64_t sequence_ = 0;
};

}  // namespace kvo
