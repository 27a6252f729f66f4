#pragma once
// One window-bus datagram: ASCII "<message> <wParam> <lParam>", where
// <message> is a registered message's full name or "#<number>" for a plain
// window message, and all numbers are decimal (lParam may be negative).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/platform/message_registry.h"

namespace kvo {

struct BusMessage {
    uint32_t message = 0;  // plain number, or a number of the registry
    uint64_t wParam = 0;
    int64_t lParam = 0;

    friend bool operator==(const BusMessage&, const BusMessage&) = default;
};

// The longest datagram a valid message can need.
inline constexpr std::size_t kMaxBusDatagram = kMaxMessageNameLength + 2 * 21 + 2;

// The datagram text; nothing for a number in the registered range that the
// registry does not know.
std::optional<std::string> FormatBusMessage(const BusMessage& message,
                                            const MessageRegistry& registry);

// Reads a datagram strictly (single blanks, no other characters, numbers in
// range). A message name must have been registered in `registry`. Nothing
// for a malformed datagram or an unknown name.
std::optional<BusMessage> ParseBusMessage(std::string_view datagram,
                                          const MessageRegistry& registry);

}  // namespace kvo
