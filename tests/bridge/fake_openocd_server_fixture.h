#pragma once
// A small OpenOCD Tcl server on a free loopback port, serving the memory of
// a SimulatedTarget through read_memory and write_memory (width 8), with the
// faults the tests need: error replies for a range, a dropped connection,
// and an endless reply. It records the commands it was given.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener_fixture.h"
#include "viewer/kernel/simulated_target.h"

namespace kvo::test {

struct FakeOpenOcdBehaviour {
    uint32_t errorFrom = 0;      // memory commands touching [errorFrom, errorTo)
    uint32_t errorTo = 0;        //   get OpenOCD's error text
    int dropAfterCommands = -1;  // close the connection once, on this many more commands
    bool endlessReply = false;   // answer with text that never ends
};

class FakeOpenOcdServer {
  public:
    // `memory` must outlive the server.
    explicit FakeOpenOcdServer(SimulatedTarget& memory, FakeOpenOcdBehaviour behaviour = {});
    ~FakeOpenOcdServer();
    FakeOpenOcdServer(const FakeOpenOcdServer&) = delete;
    FakeOpenOcdServer& operator=(const FakeOpenOcdServer&) = delete;

    bool Start();
    void Stop();
    uint16_t Port() const { return server_.Port(); }
    void SetBehaviour(const FakeOpenOcdBehaviour& behaviour);

    std::vector<std::string> Commands() const;
    uint32_t Connections() const { return connections_.load(); }

  private:
    void Serve(int fd);
    // The reply to one command; false to drop the connection instead.
    bool Answer(const std::string& command, std::string* reply);

    SimulatedTarget& memory_;
    mutable std::mutex mutex_;
    FakeOpenOcdBehaviour behaviour_;
    std::vector<std::string> commands_;
    std::atomic<uint32_t> connections_{0};
    LoopbackServer server_;  // last: stopped before the state it serves goes
};

}  // namespace kvo::test
