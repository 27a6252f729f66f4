#pragma once
// A client of OpenOCD's Tcl interface: each command is text ended by the
// byte 0x1a, and so is each reply. Memory goes through `read_memory ADDR 8
// COUNT` (a reply of COUNT numbers) and `write_memory ADDR 8 {values}` (an
// empty reply); any other reply is the server's error text. Commands are
// built from numbers only. Replies are bounded; a time-out, an oversized
// reply or a closed connection closes the connection, and the caller
// connects again.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/kvotool/bridge/deadline.h"
#include "tools/kvotool/bridge/tcp_stream.h"

namespace kvo::bridge {

enum class TclStatus {
    kOk,
    kRefused,   // the server answered with an error text
    kBadReply,  // numbers, but not the ones asked for; or a reply too long
    kTimeout,
    kLost,  // not connected, or the connection ended
};

const char* TclStatusText(TclStatus status);

class OpenOcdTclClient {
  public:
    static constexpr char kTerminator = '\x1a';
    // Bytes per read_memory command; its reply stays near 5 bytes per byte.
    static constexpr uint32_t kReadChunk = 1024;
    static constexpr std::size_t kMaxReplyBytes = 16 * 1024;

    std::string Connect(const std::string& host, uint16_t port, const Deadline& deadline);
    void Close();
    bool Connected() const { return stream_.IsOpen(); }

    // On anything but kOk the destination's contents are not to be used.
    TclStatus ReadMemory(uint32_t address,
                         std::span<uint8_t> destination,
                         const Deadline& deadline);
    TclStatus WriteMemory(uint32_t address,
                          std::span<const uint8_t> source,
                          const Deadline& deadline);

    // One command and its reply (without the terminator).
    TclStatus Exchange(std::string_view command, std::string* reply, const Deadline& deadline);

  private:
    TclStatus Fail(TclStatus status);

    TcpStream stream_;
};

}  // namespace kvo::bridge
