#pragma once
// One TCP connection to a loopback or network peer, owned: connecting,
// writing and reading all end by a deadline.

#include <cstdint>
#include <span>
#include <string>

#include "tools/kvotool/bridge/deadline.h"

namespace kvo::bridge {

class TcpStream {
  public:
    TcpStream() = default;
    ~TcpStream();
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Connects to host:port (a numeric address or a name); empty text on
    // success, else why not.
    std::string Connect(const std::string& host, uint16_t port, const Deadline& deadline);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Writes all of `bytes`; false when the peer went away or the deadline passed.
    bool WriteAll(std::span<const uint8_t> bytes, const Deadline& deadline);
    // Reads what is there (at most `buffer.size()` bytes), waiting until the
    // deadline for the first byte. >0 bytes read, 0 the peer closed, -1 time-out
    // or error.
    int ReadSome(std::span<uint8_t> buffer, const Deadline& deadline);

  private:
    int fd_ = -1;
};

// "host:port" -> parts; false when malformed (no colon, port not 1..65535).
bool ParseHostPort(const std::string& text, std::string* host, uint16_t* port);

}  // namespace kvo::bridge
