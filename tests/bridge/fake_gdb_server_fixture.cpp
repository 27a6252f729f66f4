/*
 * Plays a GDB remote-protocol stub over a loopback listener, serving reads and writes from a
 * simulated target's memory. Each connection runs Serve, which parses the incoming bytes into
 * packets, acknowledges them, records their payloads and sends the reply built by Answer and
 * MemoryAnswer. The behaviour set by the test shapes that exchange: packet size, no-ack offer,
 * delays, dropped connections, corrupted checksums and error ranges. It can be changed while
 * serving; it and the recorded packets are guarded by mutex_, and Count tallies the recorded
 * packets by their first letter.
 */
#include "fake_gdb_server_fixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "loopback_listener_fixture.h"
#include "tools/kvotool/bridge/gdb_packet.h"

namespace kvo::test {

namespace {

// Poll timeout, so Serve rechecks Stopping at least every 50 ms.
constexpr int kPollMs = 50;

// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process.
void SendText(int fd, const std::string& text) {
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// "addr,len" (and ":data" after it for M) at the start of `args`.
bool ParseRange(const std::string& args, uint32_t* address, uint32_t* length) {
    char* end = nullptr;
    *address = static_cast<uint32_t>(std::strtoul(args.c_str(), &end, 16));
    if (*end != ',')
        return false;
    *length = static_cast<uint32_t>(std::strtoul(end + 1, &end, 16));
    return *end == '\0' || *end == ':';
}

}  // namespace

FakeGdbServer::FakeGdbServer(SimulatedTarget& memory, FakeGdbBehaviour behaviour)
    : memory_(memory), behaviour_(behaviour) {}

FakeGdbServer::~FakeGdbServer() {
    Stop();
}

bool FakeGdbServer::Start(uint16_t port) {
    return server_.Start(port, [this](int fd) {
        // Each connection resets noAck_ and running_, so a reconnect never inherits no-ack mode or
        // a running target.
        ++connections_;
        running_ = false;  // a stub halts the target when a debugger attaches
        noAck_ = false;
        Serve(fd);
    });
}

void FakeGdbServer::Stop() {
    server_.Stop();
}

void FakeGdbServer::SetBehaviour(const FakeGdbBehaviour& behaviour) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = behaviour;
}

std::size_t FakeGdbServer::Count(char first) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const std::string& p : packets_)
        n += !p.empty() && p[0] == first;
    return n;
}

void FakeGdbServer::Serve(int fd) {
    bridge::PacketParser parser(1 << 16);
    std::string last;  // the last reply, for a retransmission
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Sent unasked, before any request has been read.
        if (behaviour_.stopNoticeOnConnect)
            SendText(fd, bridge::FramePacket("T02thread:01;"));
    }
    while (!server_.Stopping()) {
        pollfd p{fd, POLLIN, 0};
        // A timeout or an error just loops back to the Stopping check.
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        uint8_t buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // The peer closed or recv failed, so this connection ends.
        if (n <= 0)
            return;
        parser.Feed(std::span<const uint8_t>(buffer, static_cast<std::size_t>(n)));
        while (std::optional<bridge::PacketParser::Item> item = parser.Next()) {
            using Item = bridge::PacketParser::Item;
            if (item->kind == Item::kNak) {
                // A NAK resends the last framed reply, or an empty string if none has been sent
                // yet.
                SendText(fd, last);
                continue;
            }
            if (item->kind == Item::kInterrupt) {
                ++interrupts_;
                // An interrupt while running halts the target and reports S02; when already halted
                // it is only counted.
                if (running_) {
                    running_ = false;
                    last = bridge::FramePacket("S02");
                    SendText(fd, last);
                }
                continue;
            }
            if (item->kind != Item::kPacket)
                continue;
            // Acknowledges only before no-ack mode; a bad checksum gets '-' and no answer.
            if (!noAck_)
                SendText(fd, item->checksumOk ? "+" : "-");
            if (!item->checksumOk)
                continue;
            FakeGdbBehaviour b;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                packets_.push_back(item->payload);
                // The packet is recorded before the drop. At 0 the connection closes once, and -1
                // then turns dropping off. Starting from 2, the third packet is the one that
                // drops.
                if (behaviour_.dropAfterPackets == 0) {
                    behaviour_.dropAfterPackets = -1;  // once
                    return;
                }
                if (behaviour_.dropAfterPackets > 0)
                    --behaviour_.dropAfterPackets;
                // A snapshot, so the rest of this packet sees one behaviour even if the test
                // changes it meanwhile.
                b = behaviour_;
            }
            bool reply = true;
            const std::string answer = Answer(item->payload, &reply);
            // Answer clears `reply` only for 'c', which gets no answer until the target stops.
            if (!reply)
                continue;
            if (b.replyDelayMs > 0 && (item->payload[0] == 'm' || item->payload[0] == 'M'))
                std::this_thread::sleep_for(std::chrono::milliseconds(b.replyDelayMs));
            last = bridge::FramePacket(answer);
            std::string sent = last;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (behaviour_.corruptReplies > 0) {
                    --behaviour_.corruptReplies;
                    // Flips the last character, a checksum digit, so the client sees a mismatch;
                    // any character other than '0' becomes '0'.
                    sent[sent.size() - 1] = sent[sent.size() - 1] == '0' ? '1' : '0';
                }
            }
            SendText(fd, sent);
            // Set after the OK is sent, so that reply still goes out in acknowledged mode.
            if (item->payload == "QStartNoAckMode")
                noAck_ = true;
        }
    }
}

std::string FakeGdbServer::Answer(const std::string& packet, bool* reply) {
    FakeGdbBehaviour b;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        b = behaviour_;
    }
    if (packet.rfind("qSupported", 0) == 0) {
        std::string features = "swbreak+";
        // PacketSize is given in hex through HexNumber.
        if (b.packetSize != 0)
            features += ";PacketSize=" + bridge::HexNumber(b.packetSize);
        if (b.offerNoAck)
            features += ";QStartNoAckMode+";
        return features;
    }
    if (packet == "QStartNoAckMode")
        return b.offerNoAck ? "OK" : "";
    // S05 when halted; an empty reply while running.
    if (packet == "?")
        return running_ ? "" : "S05";
    if (packet == "c") {
        running_ = true;
        *reply = false;
        return {};
    }
    if (packet[0] == 'm' || packet[0] == 'M')
        return MemoryAnswer(packet);
    // An empty reply marks an unsupported packet in the GDB protocol.
    return {};
}

std::string FakeGdbServer::MemoryAnswer(const std::string& packet) {
    FakeGdbBehaviour b;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        b = behaviour_;
    }
    uint32_t address = 0;
    uint32_t length = 0;
    if (!ParseRange(packet.substr(1), &address, &length))
        return "E02";
    // 256 when the behaviour sets no packet size.
    const uint32_t size = b.packetSize != 0 ? b.packetSize : 256;
    // Counted but still answered: access while running, a request longer than the packet size, or
    // an 'm' whose hex reply at two characters per byte would exceed it. At 256, reading 129 bytes
    // needs 258.
    if (running_ || packet.size() > size || (packet[0] == 'm' && length * 2 > size))
        ++violations_;
    if (running_)
        return "E03";
    // Any overlap of [address, address+length) with [errorFrom, errorTo) fails with E01.
    if (address < b.errorTo && address + length > b.errorFrom)
        return "E01";
    if (packet[0] == 'm') {
        std::vector<uint8_t> bytes(length);
        if (!memory_.Peek(address, bytes))
            return "E14";
        return bridge::ToHex(bytes);
    }
    std::vector<uint8_t> bytes;
    const std::size_t colon = packet.find(':');
    // The data after ':' must be valid hex that decodes to exactly `length` bytes.
    if (colon == std::string::npos || !bridge::FromHex(packet.substr(colon + 1), &bytes) ||
        bytes.size() != length)
        return "E02";
    return memory_.Poke(address, bytes) ? "OK" : "E14";
}

}  // namespace kvo::test
