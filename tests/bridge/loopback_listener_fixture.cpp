#include "loopback_listener_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvo::test {

int ListenLoopback(uint16_t port, uint16_t* bound) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // SO_REUSEADDR lets a new listener bind the same port right after Stop, while the old
    // connection's socket may still linger in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // getsockname gives the port the kernel chose when `port` is 0.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return -1;
    }
    *bound = ntohs(address.sin_port);
    return listener;
}

int AcceptWithin(int listener, int pollMs) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, pollMs) <= 0)
        return -1;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return -1;
    const int on = 1;
    // TCP_NODELAY sends small request and reply packets at once, without waiting to batch them.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool LoopbackServer::Start(uint16_t port, Serve serve) {
    listener_ = ListenLoopback(port, &port_);
    if (listener_ < 0)
        return false;
    // The flag is cleared so a server can be started again after Stop.
    stop_.store(false);
    thread_ = std::thread([this, serve = std::move(serve)] {
        constexpr int kPollMs = 50;
        while (!stop_.load()) {
            const int fd = AcceptWithin(listener_, kPollMs);
            if (fd < 0)
                continue;
            // serve runs on this thread, so a second connection waits in the backlog of 4 until
            // the first one ends.
            serve(fd);
            close(fd);
        }
    });
    return true;
}

void LoopbackServer::Stop() {
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
    // Closed after the join, because the thread polls and accepts on this socket.
    if (listener_ >= 0)
        close(listener_);
    listener_ = -1;
}

}  // namespace kvo::test
