/*
 * Encodes and decodes the byte framing of GDB remote-protocol packets. The free functions build
 * outgoing frames and hex text. PacketParser is fed raw bytes in any split and runs a small state
 * machine over them, queuing acknowledgements, interrupts and complete packets, which Next hands
 * out oldest first. Finish closes each packet by checking its checksum and unframing it with
 * Unframe, which undoes escapes and run-lengths. Parser state persists across Feed calls, so one
 * packet may arrive over several reads.
 */
#include "tools/kvotool/bridge/gdb_packet.h"

namespace kvo::bridge {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Undoes '}' escapes and expands "c*n" runs; false when malformed or longer
// than `maxBytes`.
bool Unframe(const std::string& raw, std::size_t maxBytes, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '}') {
            if (++i == raw.size())
                return false;
            // An escaped byte is sent XOR 0x20, so the pair '}' 0x03 decodes to '#' (0x23).
            c = static_cast<char>(raw[i] ^ 0x20);
        } else if (c == '*') {
            // The repeat count is the next character minus 29.
            if (out->empty() || ++i == raw.size())
                return false;
            // Example: "0* " has ' ' (32), so the count is 3 and the '0' is repeated three more
            // times, giving "0000"; counts below 3 are rejected as malformed.
            const int count = static_cast<uint8_t>(raw[i]) - 29;
            if (count < 3 || out->size() + static_cast<std::size_t>(count) > maxBytes)
                return false;
            out->append(static_cast<std::size_t>(count), out->back());
            continue;
        }
        // Checked before each push, so the expanded payload never grows past maxBytes.
        if (out->size() >= maxBytes)
            return false;
        out->push_back(c);
    }
    return true;
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint8_t PacketChecksum(std::string_view payload) {
    // The uint8_t cast wraps each addition, keeping the sum modulo 256.
    uint8_t sum = 0;
    for (const char c : payload)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return sum;
}

std::string FramePacket(std::string_view payload) {
    std::string body;
    body.reserve(payload.size() + 8);
    for (const char c : payload) {
        if (c == '$' || c == '#' || c == '}' || c == '*') {
            body.push_back('}');
            body.push_back(static_cast<char>(c ^ 0x20));
        } else {
            body.push_back(c);
        }
    }
    // Summed after escaping, so the checksum covers the bytes as sent, which is what the receiving
    // parser sums.
    const uint8_t sum = PacketChecksum(body);
    // High nibble first: a sum of 0x3f ends the frame with "#3f".
    return "$" + body + "#" + kHexDigits[sum >> 4] + kHexDigits[sum & 0xF];
}

std::string ToHex(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        text.push_back(kHexDigits[b >> 4]);
        text.push_back(kHexDigits[b & 0xF]);
    }
    return text;
}

bool FromHex(std::string_view text, std::vector<uint8_t>* bytes) {
    // Cleared first; on a bad digit the bytes decoded so far stay in `bytes`.
    bytes->clear();
    if (text.size() % 2 != 0)
        return false;
    bytes->reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigitValue(text[i]);
        const int lo = HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes->push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

std::string HexNumber(uint32_t value) {
    std::string digits;
    // A do-while, so 0 yields "0"; no leading zeros are written, so 0x1a2 gives "1a2".
    do {
        digits.insert(digits.begin(), kHexDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return digits;
}

void PacketParser::Feed(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) {
        const char c = static_cast<char>(byte);
        switch (state_) {
            // Outside a packet only the single-byte items and '$' matter.
            case State::kIdle:
                if (c == '+')
                    items_.push_back(Item{Item::kAck, {}, false});
                else if (c == '-')
                    items_.push_back(Item{Item::kNak, {}, false});
                else if (byte == kInterruptByte)
                    items_.push_back(Item{Item::kInterrupt, {}, false});
                else if (c == '$') {
                    body_.clear();
                    sum_ = 0;
                    state_ = State::kBody;
                }
                break;  // anything else between packets is noise
            case State::kBody:
            case State::kEscape:
                // A '#' right after '}' is escaped data, so only kBody ends the body.
                if (c == '#' && state_ == State::kBody) {
                    state_ = State::kSum1;
                    break;
                }
                state_ = (c == '}' && state_ == State::kBody) ? State::kEscape : State::kBody;
                // The sum covers the raw framed bytes, escapes included, matching FramePacket.
                sum_ = static_cast<uint8_t>(sum_ + byte);
                body_.push_back(c);
                // The limit counts framed bytes; an overlong packet is reported once here, and its
                // remaining bytes are skipped up to its '#'.
                if (body_.size() > maxBytes_) {
                    items_.push_back(Item{Item::kOverlong, {}, false});
                    body_.clear();
                    skipped_ = true;
                    state_ = State::kSkip;
                }
                break;
            case State::kSum1:
            case State::kSum2: {
                const int v = HexDigitValue(c);
                // The first digit resets badDigit_ and wanted_; a non-hex digit counts as 0 but
                // marks the checksum as bad. Example: "#3f" builds 0x3, then 0x3f.
                badDigit_ = (state_ == State::kSum1 ? false : badDigit_) || v < 0;
                wanted_ = static_cast<uint8_t>((state_ == State::kSum1 ? 0 : wanted_ << 4) |
                                               (v < 0 ? 0 : v));
                if (state_ == State::kSum1)
                    state_ = State::kSum2;
                else
                    Finish();
                break;
            }
            case State::kSkip:
                if (c == '#')
                    state_ = State::kSum1;  // the sum of the dropped packet is read and ignored
                break;
        }
    }
}

void PacketParser::Finish() {
    state_ = State::kIdle;
    if (skipped_) {
        skipped_ = false;  // the tail of an overlong packet
        return;
    }
    // checksumOk is false when a digit was not hex or the sums differ; the packet is still queued,
    // so the caller can answer with '-'.
    Item item{Item::kPacket, {}, !badDigit_ && sum_ == wanted_};
    // A malformed body, as well as one that expands past maxBytes, is reported as kOverlong.
    if (!Unframe(body_, maxBytes_, &item.payload)) {
        items_.push_back(Item{Item::kOverlong, {}, false});
        return;
    }
    items_.push_back(std::move(item));
}

std::optional<PacketParser::Item> PacketParser::Next() {
    // Items are read by index, and the vector is emptied only once all have been taken, so
    // returning nullopt also resets the queue.
    if (taken_ >= items_.size()) {
        items_.clear();
        taken_ = 0;
        return std::nullopt;
    }
    return std::move(items_[taken_++]);
}

void PacketParser::Clear() {
    // Drops a half-read packet and any unread items; sum_ and wanted_ are reset by the next '$'
    // and checksum digit.
    state_ = State::kIdle;
    skipped_ = false;
    body_.clear();
    items_.clear();
    taken_ = 0;
}

}  // namespace kvo::bridge
