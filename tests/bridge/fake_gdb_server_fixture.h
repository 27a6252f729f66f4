#pragma once
// A small GDB remote-protocol server on a free loopback port, serving the
// memory of a SimulatedTarget as an all-stop stub would, with the faults the
// tests need: a dropped connection, bad checksums, error replies, slow
// replies and a tiny packet size. It records what it was asked.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener_fixture.h"
#include "viewer/kernel/simulated_target.h"

namespace kvo::test {

struct FakeGdbBehaviour {
    uint32_t packetSize = 0x1000;  // announced in qSupported; 0: not announced
    bool offerNoAck = true;
    bool stopNoticeOnConnect = false;  // "T02" unasked right after a connection, as QEMU does
    int corruptReplies = 0;            // the next this many replies carry a wrong checksum
    int dropAfterPackets = -1;         // close the connection once, on this many more packets
    uint32_t replyDelayMs = 0;         // before every memory reply
    uint32_t errorFrom = 0;            // memory requests touching [errorFrom, errorTo)
    uint32_t errorTo = 0;              //   get "E01"
};

class FakeGdbServer {
  public:
    // `memory` must outlive the server.
    explicit FakeGdbServer(SimulatedTarget& memory, FakeGdbBehaviour behaviour = {});
    ~FakeGdbServer();
    FakeGdbServer(const FakeGdbServer&) = delete;
    FakeGdbServer& operator=(const FakeGdbServer&) = delete;

    // Listens on 127.0.0.1 (port 0: a free one); false when it cannot.
    bool Start(uint16_t port = 0);
    // Closes the listener and any connection and waits for the thread.
    void Stop();
    uint16_t Port() const { return server_.Port(); }

    void SetBehaviour(const FakeGdbBehaviour& behaviour);

    // What came in, by the first letter of the packet ('m', 'M', 'c', ...).
    std::size_t Count(char first) const;
    uint32_t Connections() const { return connections_.load(); }
    uint32_t Interrupts() const { return interrupts_.load(); }
    // Memory requests that came while the target ran (all-stop stubs never
    // answer those) or whose reply would exceed the packet size.
    uint32_t Violations() const { return violations_.load(); }

  private:
    void Serve(int fd);
    std::string Answer(const std::string& packet, bool* reply);
    std::string MemoryAnswer(const std::string& packet);

    SimulatedTarget& memory_;
    mutable std::mutex mutex_;
    FakeGdbBehaviour behaviour_;
    std::vector<std::string> packets_;
    std::atomic<uint32_t> connections_{0};
    std::atomic<uint32_t> interrupts_{0};
    std::atomic<uint32_t> violations_{0};
    bool running_ = false;  // the target runs (connection thread only)
    bool noAck_ = false;
    LoopbackServer server_;  // last: stopped before the state it serves goes
};

}  // namespace kvo::test
