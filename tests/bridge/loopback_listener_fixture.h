#pragma once
// A listening TCP socket on 127.0.0.1 for the fake servers of the tests.

#include <cstdint>

namespace kvo::test {

// Listens on `port` (0: a free one); the socket, or -1. `bound` receives the port.
int ListenLoopback(uint16_t port, uint16_t* bound);

// Waits up to `pollMs` for a connection; the connected socket (no delay
// set), or -1.
int AcceptWithin(int listener, int pollMs);

}  // namespace kvo::test
