#pragma once
// Framing of the GDB remote serial protocol: "$payload#cc" packets with a
// modulo-256 checksum, '}' escapes, run-length encoding in replies, the
// '+' / '-' acknowledgements and the interrupt byte 0x03. Pure byte work,
// shared by the client and the tests' fake server.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::bridge {

inline constexpr uint8_t kInterruptByte = 0x03;

// Sum of the bytes modulo 256.
uint8_t PacketChecksum(std::string_view payload);
// "$payload#cc" with '$', '#', '}' and '*' escaped.
std::string FramePacket(std::string_view payload);

// 0 to 15 for a hex digit of either case, -1 for anything else.
int HexDigitValue(char c);

// Lower-case hex of bytes, and back (false on an odd length or a non-hex digit).
std::string ToHex(std::span<const uint8_t> bytes);
bool FromHex(std::string_view text, std::vector<uint8_t>* bytes);
// "%x" of a number, as addresses and lengths travel.
std::string HexNumber(uint32_t value);

// Finds acknowledgements, interrupts and whole packets in a byte stream.
class PacketParser {
  public:
    struct Item {
        enum Kind { kAck, kNak, kInterrupt, kPacket, kOverlong } kind = kAck;
        std::string payload;      // kPacket: unescaped, run-lengths expanded
        bool checksumOk = false;  // kPacket
    };

    // Packets whose framed text (or expanded payload) exceeds `maxBytes` are
    // dropped and reported as kOverlong.
    explicit PacketParser(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    void Feed(std::span<const uint8_t> bytes);
    // The next complete item, oldest first.
    std::optional<Item> Next();
    void Clear();

  private:
    void Finish();

    std::size_t maxBytes_;
    enum class State { kIdle, kBody, kEscape, kSum1, kSum2, kSkip } state_ = State::kIdle;
    std::string body_;  // raw payload between '$' and '#'
    uint8_t sum_ = 0;
    uint8_t wanted_ = 0;
    bool badDigit_ = false;  // the checksum had a non-hex digit
    bool skipped_ = false;   // the packet being ended was overlong
    std::vector<Item> items_;
    std::size_t taken_ = 0;
};

}  // namespace kvo::bridge
