#pragma once
// A client of one GDB remote-protocol server (all-stop): the connection and
// its handshake (qSupported, no-ack mode when offered, the stop state),
// memory reads and writes split to the server's packet size, interrupt and
// resume. Every wait ends by the caller's deadline. Any loss of sync
// (connection closed, time-out, repeated bad checksums) closes the
// connection; the caller connects again.

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "tools/kvotool/bridge/deadline.h"
#include "tools/kvotool/bridge/gdb_packet.h"
#include "tools/kvotool/bridge/tcp_stream.h"

namespace kvo::bridge {

enum class GdbStatus {
    kOk,
    kRefused,   // the server answered with an error (or an empty reply)
    kBadReply,  // the reply made no sense or failed its checksum
    kRunning,   // the target runs, so an all-stop server cannot serve memory
    kTimeout,
    kLost,  // not connected, or the connection ended
};

const char* GdbStatusText(GdbStatus status);

class GdbRemoteClient {
  public:
    // Packet sizes taken from qSupported are kept within these bounds; a
    // server that names none gets kDefaultPacketSize.
    static constexpr uint32_t kDefaultPacketSize = 256;
    static constexpr uint32_t kMinPacketSize = 16;
    static constexpr uint32_t kMaxPacketSize = 16384;
    // Retransmissions of one packet after '-' before giving up.
    static constexpr int kMaxRetries = 3;

    // Connects and shakes hands; empty text on success, else why not.
    std::string Connect(const std::string& host, uint16_t port, const Deadline& deadline);
    void Close();
    bool Connected() const { return stream_.IsOpen(); }

    // What the handshake found.
    uint32_t PacketSize() const { return packetSize_; }
    bool NoAckMode() const { return noAck_; }
    bool Halted() const { return halted_; }

    // Reads destination.size() bytes; on anything but kOk the destination's
    // contents are not to be used.
    GdbStatus ReadMemory(uint32_t address,
                         std::span<uint8_t> destination,
                         const Deadline& deadline);
    GdbStatus WriteMemory(uint32_t address,
                          std::span<const uint8_t> source,
                          const Deadline& deadline);
    // Sends the interrupt byte and waits for the stop reply (at once when halted).
    GdbStatus Interrupt(const Deadline& deadline);
    // Lets the target run on ("c"); no reply is awaited.
    GdbStatus Resume(const Deadline& deadline);

    // One command and its reply.
    GdbStatus Exchange(std::string_view command, std::string* reply, const Deadline& deadline);

  private:
    GdbStatus Send(std::string_view payload, const Deadline& deadline);
    GdbStatus Receive(std::string* payload, const Deadline& deadline);
    // kOk when memory can be asked for: connected and halted.
    GdbStatus MemoryReady() const;
    // Waits for a stop reply, passing console output by.
    GdbStatus AwaitStop(const Deadline& deadline);
    // The next acknowledgement, interrupt or packet, reading as needed.
    GdbStatus NextItem(PacketParser::Item* item, const Deadline& deadline);
    // Reads more bytes into the parser; kOk, kTimeout or kLost.
    GdbStatus Pump(const Deadline& deadline);
    GdbStatus Fail(GdbStatus status);  // closes on loss of sync, returns `status`

    TcpStream stream_;
    PacketParser parser_{kMaxPacketSize + 64};
    std::deque<std::string> early_;  // packets that came while an ack was awaited
    uint32_t packetSize_ = kDefaultPacketSize;
    bool noAck_ = false;
    bool halted_ = false;
};

}  // namespace kvo::bridge
