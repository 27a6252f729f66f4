#pragma once
// The 10024-byte command block carried by each shared memory block, with its
// little-endian header fields and the command and status codes.

#include <cstddef>
#include <cstdint>

#include "viewer/platform/byte_order.h"

namespace kvo {

inline constexpr uint32_t kCommandBlockSize = 10024;
inline constexpr uint32_t kPayloadOffset = 24;
inline constexpr uint32_t kPayloadSize = 10000;
// Characters of a symbol name that count.
inline constexpr uint32_t kMaxSymbolChars = 78;
// Largest write one request carries (the debugger writes at most 4 bytes).
inline constexpr uint32_t kMaxWriteBytes = 4;

enum LinkCommand : uint32_t {
    kCommandReadMemory = 1,
    kCommandWriteMemory = 2,
    kCommandFindSymbol = 3,
    kCommandNotice4 = 4,
    kCommandNotice5 = 5,
    kCommandStopClient = 6,
    kCommandStopServer = 7,
    kCommandPing = 8,
};

enum LinkStatus : uint32_t {
    kStatusPending = 0,
    kStatusDone = 1,
    kStatusFailed = 2,
};

// The header fields in order; offsets are 4 * index.
struct CommandHeader {
    uint32_t command = 0;
    uint32_t status = 0;
    uint32_t address = 0;
    uint32_t symbolAddress = 0;
    uint32_t size = 0;
    uint32_t selector = 0;

    bool operator==(const CommandHeader&) const = default;
};

inline constexpr std::size_t kStatusOffset = 4;
inline constexpr std::size_t kSymbolAddressOffset = 12;

inline CommandHeader ReadCommandHeader(const uint8_t* block) {
    CommandHeader h;
    h.command = LoadLe32(block + 0);
    h.status = LoadLe32(block + 4);
    h.address = LoadLe32(block + 8);
    h.symbolAddress = LoadLe32(block + 12);
    h.size = LoadLe32(block + 16);
    h.selector = LoadLe32(block + 20);
    return h;
}

inline void WriteCommandHeader(uint8_t* block, const CommandHeader& h) {
    StoreLe32(block + 0, h.command);
    StoreLe32(block + 4, h.status);
    StoreLe32(block + 8, h.address);
    StoreLe32(block + 12, h.symbolAddress);
    StoreLe32(block + 16, h.size);
    StoreLe32(block + 20, h.selector);
}

}  // namespace kvo
