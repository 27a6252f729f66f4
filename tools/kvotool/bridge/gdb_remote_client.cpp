/*
 * Drives one GDB remote-protocol session over a TcpStream. Connect performs the handshake, and
 * Exchange is the core of every request. Send frames a command and, unless no-ack mode is on,
 * waits for '+' and retransmits on '-'; Receive then reads packets, acknowledging good ones and
 * answering bad ones with '-'. Both pull from one PacketParser through NextItem and Pump, and
 * packets that arrive while Send awaits its ack are queued in early_ for Receive. halted_ tracks
 * the all-stop state that gates memory access, and Fail closes the connection whenever sync is
 * lost.
 */
#include "tools/kvotool/bridge/gdb_remote_client.h"

#include <algorithm>
#include <vector>

namespace kvo::bridge {

namespace {

constexpr std::string_view kAck = "+";
constexpr std::string_view kNak = "-";

// A byte view of the text with no copy; the text must outlive the span.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool IsHexDigit(char c) {
    return HexDigitValue(c) >= 0;
}

// "S05", "T05thread:01;", "W00", "X09".
bool IsStopReply(const std::string& p) {
    // A letter and two hex digits; "OK" fails this because 'K' is not hex.
    return p.size() >= 3 && (p[0] == 'S' || p[0] == 'T' || p[0] == 'W' || p[0] == 'X') &&
           IsHexDigit(p[1]) && IsHexDigit(p[2]);
}

// "O" and hex-encoded text: the target's console output.
bool IsConsoleOutput(const std::string& p) {
    // 'O' plus pairs of hex digits gives an odd length of at least 3, which keeps "O" and "OK"
    // out.
    if (p.size() < 3 || p[0] != 'O' || p.size() % 2 == 0)
        return false;
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (!IsHexDigit(p[i]))
            return false;
    }
    return true;
}

// "Enn" and "E.text" are error replies; an empty reply means "not supported".
bool IsErrorReply(const std::string& p) {
    // Example: "E01" (size 3) and "E.busy" are errors, "E1" is not.
    return p.empty() || (p[0] == 'E' && (p.size() == 3 || (p.size() > 1 && p[1] == '.')));
}

// The value of "PacketSize=hex" in a qSupported reply, or 0.
uint32_t PacketSizeFeature(const std::string& reply) {
    constexpr std::string_view kName = "PacketSize=";
    std::size_t at = 0;
    while (at < reply.size()) {
        std::size_t end = reply.find(';', at);
        if (end == std::string::npos)
            end = reply.size();
        const std::string_view feature(reply.data() + at, end - at);
        if (feature.substr(0, kName.size()) == kName) {
            uint64_t value = 0;
            for (const char c : feature.substr(kName.size())) {
                const int digit = HexDigitValue(c);
                // Testing before multiplying keeps value below 2^32 after one more digit; a longer
                // number or a non-hex digit yields 0, as if no size were named. Example:
                // "PacketSize=4000" gives 0x4000, that is 16384.
                if (digit < 0 || value > 0xFFFFFFF)
                    return 0;
                value = value * 16 + static_cast<uint64_t>(digit);
            }
            return static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFF));
        }
        // Steps past the ';'; after the last feature this passes reply.size() and ends the loop.
        at = end + 1;
    }
    return 0;
}

}  // namespace

const char* GdbStatusText(GdbStatus status) {
    switch (status) {
        case GdbStatus::kOk:
            return "ok";
        case GdbStatus::kRefused:
            return "refused by the server";
        case GdbStatus::kBadReply:
            return "bad reply";
        case GdbStatus::kRunning:
            return "target running";
        case GdbStatus::kTimeout:
            return "no reply in time";
        case GdbStatus::kLost:
            return "not connected";
    }
    // Reached only for a value outside the enum.
    return "?";
}

std::string GdbRemoteClient::Connect(const std::string& host,
                                     uint16_t port,
                                     const Deadline& deadline) {
    // Resets any earlier session, so no state carries over.
    Close();
    if (std::string problem = stream_.Connect(host, port, deadline); !problem.empty())
        return problem;
    // An acknowledgement first, as a debugger opens, so a server that
    // waits for one starts talking.
    if (!stream_.WriteAll(Bytes(kAck), deadline)) {
        Close();
        return "the server closed the connection";
    }
    std::string reply;
    // A refused qSupported (an empty reply) still lets the handshake go on, with the default
    // packet size.
    GdbStatus status = Exchange("qSupported:swbreak+;hwbreak+", &reply, deadline);
    if (status == GdbStatus::kOk || status == GdbStatus::kRefused) {
        if (const uint32_t size = PacketSizeFeature(reply); size != 0)
            packetSize_ = std::clamp(size, kMinPacketSize, kMaxPacketSize);
        if (reply.find("QStartNoAckMode+") != std::string::npos) {
            std::string ok;
            status = Exchange("QStartNoAckMode", &ok, deadline);
            // Set only after this exchange, so the exchange itself was still acknowledged; a
            // refusal keeps acknowledgements on.
            noAck_ = status == GdbStatus::kOk && ok == "OK";
        }
    }
    if (status == GdbStatus::kOk || status == GdbStatus::kRefused)
        status = Exchange("?", &reply, deadline);
    if (status != GdbStatus::kOk) {
        Close();
        return std::string("handshake failed: ") + GdbStatusText(status);
    }
    // 'W' and 'X' report an exited process, so there is nothing halted to debug.
    if (!IsStopReply(reply) || reply[0] == 'W' || reply[0] == 'X') {
        Close();
        return "no target to debug (stop reply '" + reply.substr(0, 16) + "')";
    }
    // A successful handshake leaves the target halted.
    halted_ = true;
    return {};
}

void GdbRemoteClient::Close() {
    stream_.Close();
    parser_.Clear();
    early_.clear();
    // Back to the defaults a new handshake starts from.
    packetSize_ = kDefaultPacketSize;
    noAck_ = false;
    halted_ = false;
}

GdbStatus GdbRemoteClient::Fail(GdbStatus status) {
    // kRefused and kRunning leave the connection open; only these three mean the stream may be out
    // of sync.
    if (status == GdbStatus::kLost || status == GdbStatus::kTimeout ||
        status == GdbStatus::kBadReply)
        Close();
    return status;
}

GdbStatus GdbRemoteClient::Pump(const Deadline& deadline) {
    uint8_t buffer[4096];
    const int n = stream_.ReadSome(buffer, deadline);
    if (n > 0) {
        parser_.Feed(std::span<const uint8_t>(buffer, static_cast<std::size_t>(n)));
        return GdbStatus::kOk;
    }
    // n == 0 means the peer closed; a negative count with the stream still open is taken as the
    // deadline running out.
    return n == 0 || !stream_.IsOpen() ? GdbStatus::kLost : GdbStatus::kTimeout;
}

GdbStatus GdbRemoteClient::NextItem(PacketParser::Item* item, const Deadline& deadline) {
    for (;;) {
        // Queued items are drained before any read, so one read can yield several items.
        if (std::optional<PacketParser::Item> next = parser_.Next()) {
            *item = std::move(*next);
            return GdbStatus::kOk;
        }
        if (const GdbStatus s = Pump(deadline); s != GdbStatus::kOk)
            return Fail(s);
    }
}

GdbStatus GdbRemoteClient::Send(std::string_view payload, const Deadline& deadline) {
    if (!Connected())
        return GdbStatus::kLost;
    const std::string framed = FramePacket(payload);
    // With kMaxRetries at 3, the packet is written at most four times.
    for (int attempt = 0; attempt <= kMaxRetries; ++attempt) {
        if (!stream_.WriteAll(Bytes(framed), deadline))
            return Fail(deadline.Passed() ? GdbStatus::kTimeout : GdbStatus::kLost);
        if (noAck_)
            return GdbStatus::kOk;
        for (;;) {
            PacketParser::Item item;
            if (const GdbStatus s = NextItem(&item, deadline); s != GdbStatus::kOk)
                return s;
            if (item.kind == PacketParser::Item::kAck)
                return GdbStatus::kOk;
            if (item.kind == PacketParser::Item::kNak)
                break;  // send again
            // A reply that comes ahead of the ack is kept for Receive; packets with a bad
            // checksum, interrupts and overlong packets are dropped here.
            if (item.kind == PacketParser::Item::kPacket && item.checksumOk)
                early_.push_back(std::move(item.payload));
        }
    }
    // Every attempt was answered with '-'.
    return Fail(GdbStatus::kBadReply);
}

GdbStatus GdbRemoteClient::Receive(std::string* payload, const Deadline& deadline) {
    // Replies queued by Send come first, in arrival order.
    if (!early_.empty()) {
        *payload = std::move(early_.front());
        early_.pop_front();
        return GdbStatus::kOk;
    }
    // Counts bad checksums: the first three are answered with '-', and the fourth fails with
    // kBadReply and closes.
    int badSums = 0;
    for (;;) {
        PacketParser::Item item;
        if (const GdbStatus s = NextItem(&item, deadline); s != GdbStatus::kOk)
            return s;
        if (item.kind == PacketParser::Item::kOverlong)
            return Fail(GdbStatus::kBadReply);
        if (item.kind != PacketParser::Item::kPacket)
            continue;  // a stray acknowledgement
        if (item.checksumOk) {
            if (!noAck_ && !stream_.WriteAll(Bytes(kAck), deadline))
                return Fail(GdbStatus::kLost);
            *payload = std::move(item.payload);
            return GdbStatus::kOk;
        }
        // Without acknowledgements the server cannot send it again.
        if (noAck_ || ++badSums > kMaxRetries)
            return Fail(GdbStatus::kBadReply);
        if (!stream_.WriteAll(Bytes(kNak), deadline))
            return Fail(GdbStatus::kLost);
    }
}

GdbStatus GdbRemoteClient::Exchange(std::string_view command,
                                    std::string* reply,
                                    const Deadline& deadline) {
    if (const GdbStatus s = Send(command, deadline); s != GdbStatus::kOk)
        return s;
    for (;;) {
        if (const GdbStatus s = Receive(reply, deadline); s != GdbStatus::kOk)
            return s;
        // A stop the server reports on its own (a new connection halts the
        // target) or console output is not the reply to this command.
        if (command == "?" || !(IsStopReply(*reply) || IsConsoleOutput(*reply)))
            break;
        // A stop seen while waiting for another reply still updates the state: 'W' or 'X' means
        // the target is gone, 'S' or 'T' that it is halted.
        if (IsStopReply(*reply)) {
            if ((*reply)[0] == 'W' || (*reply)[0] == 'X')
                return Fail(GdbStatus::kLost);
            halted_ = true;
        }
    }
    // The reply stays in `reply` even when it is an error, so callers can show it.
    return IsErrorReply(*reply) ? GdbStatus::kRefused : GdbStatus::kOk;
}

GdbStatus GdbRemoteClient::MemoryReady() const {
    if (!Connected())
        return GdbStatus::kLost;
    // An all-stop server answers nothing while the target runs.
    return halted_ ? GdbStatus::kOk : GdbStatus::kRunning;
}

GdbStatus GdbRemoteClient::ReadMemory(uint32_t address,
                                      std::span<uint8_t> destination,
                                      const Deadline& deadline) {
    if (const GdbStatus s = MemoryReady(); s != GdbStatus::kOk)
        return s;
    // Each byte comes back as two hex characters, so a packet holds half as many bytes. Example:
    // with a packet size of 256, 300 bytes are read as 128, 128 and 44.
    const std::size_t chunk = packetSize_ / 2;
    std::vector<uint8_t> bytes;
    std::string reply;
    for (std::size_t done = 0; done < destination.size();) {
        const std::size_t count = std::min(chunk, destination.size() - done);
        const uint32_t at = address + static_cast<uint32_t>(done);
        const GdbStatus s = Exchange(
            "m" + HexNumber(at) + "," + HexNumber(static_cast<uint32_t>(count)), &reply, deadline);
        if (s != GdbStatus::kOk)
            return s;
        // Exactly the bytes asked for; a short or malformed reply is not data.
        if (reply.size() != count * 2 || !FromHex(reply, &bytes))
            return GdbStatus::kBadReply;
        std::copy(bytes.begin(), bytes.end(),
                  destination.begin() + static_cast<std::ptrdiff_t>(done));
        done += count;
    }
    return GdbStatus::kOk;
}

GdbStatus GdbRemoteClient::WriteMemory(uint32_t address,
                                       std::span<const uint8_t> source,
                                       const Deadline& deadline) {
    if (const GdbStatus s = MemoryReady(); s != GdbStatus::kOk)
        return s;
    std::string reply;
    for (std::size_t done = 0; done < source.size();) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        // The header with the longest count this chunk could have.
        const std::string probe = "M" + HexNumber(at) + "," + HexNumber(packetSize_) + ":";
        // Not even one byte (two hex characters) fits after the header, so no write can be made at
        // this packet size.
        if (probe.size() + 2 > packetSize_)
            return GdbStatus::kRefused;
        // Example: at 0x20000000 with a packet size of 256, the probe "M20000000,100:" is 14
        // characters, so (256 - 14) / 2 = 121 bytes go in this chunk.
        const std::size_t count = std::min((packetSize_ - probe.size()) / 2, source.size() - done);
        const std::string command = "M" + HexNumber(at) + "," +
                                    HexNumber(static_cast<uint32_t>(count)) + ":" +
                                    ToHex(source.subspan(done, count));
        const GdbStatus s = Exchange(command, &reply, deadline);
        if (s != GdbStatus::kOk)
            return s;
        // Any answer other than "OK" stops the write; the chunks before this one have already been
        // sent.
        if (reply != "OK")
            return GdbStatus::kBadReply;
        done += count;
    }
    return GdbStatus::kOk;
}

GdbStatus GdbRemoteClient::AwaitStop(const Deadline& deadline) {
    for (;;) {
        std::string reply;
        if (const GdbStatus s = Receive(&reply, deadline); s != GdbStatus::kOk)
            return s;
        if (!IsStopReply(reply))
            continue;  // console output and the like
        if (reply[0] == 'W' || reply[0] == 'X')
            return Fail(GdbStatus::kLost);  // the target is gone
        halted_ = true;
        return GdbStatus::kOk;
    }
}

GdbStatus GdbRemoteClient::Interrupt(const Deadline& deadline) {
    if (!Connected())
        return GdbStatus::kLost;
    // Already halted: no byte is sent and no stop reply is awaited.
    if (halted_)
        return GdbStatus::kOk;
    const uint8_t interrupt = kInterruptByte;
    if (!stream_.WriteAll(std::span<const uint8_t>(&interrupt, 1), deadline))
        return Fail(GdbStatus::kLost);
    // The interrupt byte goes out raw, not framed, and gets no ack; AwaitStop reads the stop reply
    // that follows.
    return AwaitStop(deadline);
}

GdbStatus GdbRemoteClient::Resume(const Deadline& deadline) {
    if (!Connected())
        return GdbStatus::kLost;
    if (!halted_)
        return GdbStatus::kOk;
    if (const GdbStatus s = Send("c", deadline); s != GdbStatus::kOk)
        return s;
    // halted_ drops once "c" has gone out; the later stop reply is picked up by AwaitStop or by
    // Exchange, which sets halted_ again.
    halted_ = false;
    return GdbStatus::kOk;
}

}  // namespace kvo::bridge
