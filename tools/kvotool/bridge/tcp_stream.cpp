/*
 * Owns one non-blocking TCP socket descriptor and bounds every step that could block with a
 * Deadline, waiting through poll. Connect resolves the name, tries each address in turn until one
 * connects or the deadline passes, and keeps that descriptor. WriteAll and ReadSome then loop over
 * send and recv, and poll whenever the socket would block. Moves hand the descriptor over and
 * leave the source at -1, so only one object closes it. ParseHostPort splits the HOST:PORT text of
 * the command-line options and strips the brackets from bracketed hosts.
 */
#include "tools/kvotool/bridge/tcp_stream.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kvo::bridge {

namespace {

// Waits for `events` on `fd` until the deadline; true when they came.
bool WaitFor(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // After EINTR the loop polls again with the remaining time taken from the deadline once
        // more, so a signal does not stretch the wait.
        const int n = poll(&p, 1, deadline.RemainingMs());
        if (n > 0)
            return true;
        // A time-out (0) and any other poll error both give false, so callers cannot tell them
        // apart.
        if (n == 0 || errno != EINTR)
            return false;
    }
}

struct AddrInfoFree {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

}  // namespace

TcpStream::~TcpStream() {
    Close();
}

TcpStream::TcpStream(TcpStream&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    // Without this test, a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpStream::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::string TcpStream::Connect(const std::string& host, uint16_t port, const Deadline& deadline) {
    // An open connection is dropped first, so a failed Connect leaves the stream closed.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return gai_strerror(rc);
    const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    std::string problem = "no address";
    // No address is tried once the deadline has passed; `problem` keeps the text of the last
    // failure, or "no address" when none was tried.
    for (const addrinfo* a = list.get(); a && !deadline.Passed(); a = a->ai_next) {
        const int fd =
            socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            problem = std::strerror(errno);
            continue;
        }
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect returns EINPROGRESS, and its outcome is read from SO_ERROR once
        // the socket is writable; if the wait times out, `error` stays ETIMEDOUT.
        if (rc < 0 && errno == EINPROGRESS) {
            int error = ETIMEDOUT;
            socklen_t length = sizeof error;
            if (WaitFor(fd, POLLOUT, deadline))
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            // Setting errno lets the strerror below describe this attempt's failure, including a
            // time-out.
            errno = error;
            rc = error == 0 ? 0 : -1;
        }
        if (rc == 0) {
            const int on = 1;
            // Nagle's algorithm is turned off, so small request packets go out at once instead of
            // waiting to be merged.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            fd_ = fd;
            return {};
        }
        problem = std::strerror(errno);
        ::close(fd);
    }
    return problem;
}

bool TcpStream::WriteAll(std::span<const uint8_t> bytes, const Deadline& deadline) {
    // A partial send moves the span on: 100 bytes with 60 accepted leave 40 for the next send.
    while (fd_ >= 0 && !bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLOUT, deadline))
            continue;
        // Reached when send returned 0, the wait timed out or a hard error happened.
        return false;
    }
    return fd_ >= 0;
}

int TcpStream::ReadSome(std::span<uint8_t> buffer, const Deadline& deadline) {
    // An empty buffer gives -1 rather than 0, so it cannot be taken for the peer closing.
    if (fd_ < 0 || buffer.empty())
        return -1;
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n >= 0) {
            // Acknowledge at once: a server that writes its '+' and its reply
            // separately would otherwise wait for our delayed ACK each time.
            const int on = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            return static_cast<int>(n);
        }
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLIN, deadline))
            continue;
        return -1;
    }
}

bool ParseHostPort(const std::string& text, std::string* host, uint16_t* port) {
    // The last colon separates the port, so "[::1]:3333" splits into "[::1]" and "3333".
    const std::size_t colon = text.rfind(':');
    // An empty host (":3333") and an empty port ("host:") are both rejected.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return false;
    unsigned long value = 0;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        // The bound is tested before each multiplication, so a long digit string fails as soon as
        // the value passes 65535 instead of overflowing.
        if (text[i] < '0' || text[i] > '9' || value > 65535)
            return false;
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    // The final digit can still push the value past the limit, as with "70000"; port 0 is refused
    // too.
    if (value == 0 || value > 65535)
        return false;
    *host = text.substr(0, colon);
    // "[::1]" becomes "::1" for getaddrinfo; "[]" is two characters long and stays as it is.
    if (host->size() > 2 && host->front() == '[' && host->back() == ']')
        *host = host->substr(1, host->size() - 2);
    *port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace kvo::bridge
