/*
 * Converts bus messages to and from text of three space-separated fields: a message name, or '#'
 * plus a number, followed by wParam and lParam in decimal. Numbers below kFirstRegisteredMessage
 * travel as "#n"; higher ones travel as names resolved through the registry. A number or name the
 * registry does not know gives nullopt in either direction. Parsing also rejects oversized
 * datagrams, wrong field counts, a sign on wParam, and any number that from_chars cannot read
 * completely.
 */
#include "viewer/platform/bus_message.h"

#include <charconv>
#include <string>
#include <vector>

namespace kvo {

namespace {

bool AllDigits(std::string_view text) {
    // Empty text counts as not all digits, so an empty field, such as one left by two adjacent
    // spaces, is rejected.
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

template <typename T>
std::optional<T> ParseDecimal(std::string_view text) {
    // One leading minus is skipped only for the digit check; from_chars still parses the whole
    // text, so an unsigned T fails there on the sign.
    const std::string_view digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
    if (!AllDigits(digits))
        return std::nullopt;
    T value{};
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // An out-of-range value yields an error code and is rejected. ptr must reach the end, so no
    // trailing bytes may remain.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> FormatBusMessage(const BusMessage& message,
                                            const MessageRegistry& registry) {
    std::string text;
    if (message.message >= kFirstRegisteredMessage) {
        std::optional<std::string> name = registry.NameOf(message.message);
        if (!name)
            return std::nullopt;
        text = std::move(*name);
    } else {
        // A message n below the registered range is written as "#n"; with wParam 3 and lParam -2
        // the text becomes "#n 3 -2".
        text = "#" + std::to_string(message.message);
    }
    text += ' ';
    text += std::to_string(message.wParam);
    text += ' ';
    text += std::to_string(message.lParam);
    return text;
}

std::optional<BusMessage> ParseBusMessage(std::string_view datagram,
                                          const MessageRegistry& registry) {
    if (datagram.size() > kMaxBusDatagram)
        return std::nullopt;
    const std::size_t first = datagram.find(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::size_t second = datagram.find(' ', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const std::string_view head = datagram.substr(0, first);
    const std::string_view wText = datagram.substr(first + 1, second - first - 1);
    const std::string_view lText = datagram.substr(second + 1);
    // A space in the last field would make a fourth field, so exactly two spaces are allowed.
    if (lText.find(' ') != std::string_view::npos)
        return std::nullopt;

    // wParam is unsigned: no sign allowed.
    if (!AllDigits(wText))
        return std::nullopt;
    const std::optional<uint64_t> wParam = ParseDecimal<uint64_t>(wText);
    const std::optional<int64_t> lParam = ParseDecimal<int64_t>(lText);
    if (!wParam || !lParam)
        return std::nullopt;

    BusMessage message;
    message.wParam = *wParam;
    message.lParam = *lParam;
    if (!head.empty() && head.front() == '#') {
        const std::string_view number = head.substr(1);
        if (!AllDigits(number))
            return std::nullopt;
        const std::optional<uint32_t> plain = ParseDecimal<uint32_t>(number);
        // A '#' number must lie below the registered range, so a registered message cannot be sent
        // by number.
        if (!plain || *plain >= kFirstRegisteredMessage)
            return std::nullopt;
        message.message = *plain;
    } else {
        // Only names this process registered: nobody handles the others, and
        // registering names from outside would let a peer fill the table.
        const std::optional<uint32_t> registered = registry.Find(head);
        if (!registered)
            return std::nullopt;
        message.message = *registered;
    }
    return message;
}

}  // namespace kvo
