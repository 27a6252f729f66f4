#pragma once
// The layout of our CTF 1.8 traces: one event class per record kind with its
// named fields, and the TSDL metadata text that declares them, the capture
// clock (nanoseconds from the start of the capture) and the one stream.

#include <cstdint>
#include <span>
#include <string>

namespace kvo {

enum class CtfType : uint8_t {
    kString,
    kU8,
    kU16,
    kU32,
    kHex16,
    kHex32,
    kHex32Sequence,  // as many 32-bit words as the field before it says
};

struct CtfField {
    const char* name;
    CtfType type;
};

struct CtfEventClass {
    uint16_t id;  // the record kind
    const char* name;
    std::span<const CtfField> fields;
};

inline constexpr uint32_t kCtfMagic = 0xC1FC1FC1;
inline constexpr uint32_t kCtfStreamId = 0;
// Packet header (magic, stream id) and context (two clock values, content
// and packet size in bits, sequence number, discarded events).
inline constexpr std::size_t kCtfPacketHeaderBytes = 4 + 4 + 8 * 6;
inline constexpr const char* kCtfClockName = "capture";

// The class of a record kind; null for kinds never listed.
const CtfEventClass* CtfClassForKind(uint16_t kind);

// The metadata text; `kernelVersion` and `capture` (the file exported) go
// into the trace environment.
std::string CtfMetadata(uint32_t kernelVersion, const std::string& capture);

}  // namespace kvo
