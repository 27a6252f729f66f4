#pragma once
// Listening on 127.0.0.1 for the fake servers of the tests.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace kvo::test {

// Listens on `port` (0: a free one); the socket, or -1. `bound` receives the port.
int ListenLoopback(uint16_t port, uint16_t* bound);

// Waits up to `pollMs` for a connection; the connected socket (no delay
// set), or -1.
int AcceptWithin(int listener, int pollMs);

// Accepts connections one at a time on a thread of its own and hands each
// to `serve`, closing it afterwards; `serve` returns soon after Stopping().
class LoopbackServer {
  public:
    using Serve = std::function<void(int fd)>;

    LoopbackServer() = default;
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens on `port` (0: a free one); false when it cannot.
    bool Start(uint16_t port, Serve serve);
    // Closes the listener and waits for the thread.
    void Stop();
    uint16_t Port() const { return port_; }
    bool Stopping() const { return stop_.load(); }

  private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace kvo::test
