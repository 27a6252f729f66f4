/*
 * Serves OpenOCD Tcl commands on a loopback connection from the tests. LoopbackServer accepts one
 * connection at a time and hands its socket to Serve, which cuts the incoming stream at each kEnd
 * byte, passes every command to Answer, and sends back the reply followed by kEnd. Answer records
 * each command and reads or changes the behaviour under the mutex, so the test thread can call
 * SetBehaviour and Commands while the connection thread runs. read_memory and write_memory of
 * width 8 go to the SimulatedTarget; every other verb gets an invalid-command reply.
 */
#include "fake_openocd_server_fixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "loopback_listener_fixture.h"

namespace kvo::test {

namespace {

// Serve waits in steps this short so it notices server_.Stopping() soon after Stop, even when no
// data arrives.
constexpr int kPollMs = 50;
constexpr char kEnd = '\x1a';
constexpr char kReadError[] = "read_memory: failed to read memory";

// True when [address, address + size) overlaps [from, to). With from >= to nothing matches, so the
// default 0, 0 means no errors. Example: address 0x7F8 and size 16 end at 0x808, which is past
// 0x800, and 0x7F8 is below 0x804, so the range [0x800, 0x804) is touched. The sum is taken in 64
// bits, so it cannot wrap.
bool Touches(uint32_t address, uint64_t size, uint32_t from, uint32_t to) {
    return from < to && address < to && address + size > from;
}

}  // namespace

FakeOpenOcdServer::FakeOpenOcdServer(SimulatedTarget& memory, FakeOpenOcdBehaviour behaviour)
    : memory_(memory), behaviour_(behaviour) {}

FakeOpenOcdServer::~FakeOpenOcdServer() {
    Stop();
}

bool FakeOpenOcdServer::Start() {
    // This runs on the listener's thread. The connection is counted before serving, so a
    // connection that is dropped at once still shows in Connections.
    return server_.Start(0, [this](int fd) {
        ++connections_;
        Serve(fd);
    });
}

// LoopbackServer::Stop joins the thread, so Serve has returned before the destructor lets the
// members it uses go.
void FakeOpenOcdServer::Stop() {
    server_.Stop();
}

void FakeOpenOcdServer::SetBehaviour(const FakeOpenOcdBehaviour& behaviour) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = behaviour;
}

std::vector<std::string> FakeOpenOcdServer::Commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void FakeOpenOcdServer::Serve(int fd) {
    std::string pending;
    while (!server_.Stopping()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // A closed peer or a receive error ends this connection; LoopbackServer closes the socket.
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<std::size_t>(n));
        // One recv may hold several commands or only part of one; pending keeps the unfinished
        // tail for the next read.
        for (std::size_t end; (end = pending.find(kEnd)) != std::string::npos;) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::string reply;
            if (!Answer(command, &reply))
                return;
            reply.push_back(kEnd);
            // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
            // SIGPIPE in the test process.
            if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
                return;
        }
    }
}

bool FakeOpenOcdServer::Answer(const std::string& command, std::string* reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(command);
    // Zero drops the connection on this command, without a reply. The value is then set to -1, so
    // the next connection is served normally. Example: 2 answers two commands and drops on the
    // third.
    if (behaviour_.dropAfterCommands == 0) {
        behaviour_.dropAfterCommands = -1;
        return false;
    }
    if (behaviour_.dropAfterCommands > 0)
        --behaviour_.dropAfterCommands;
    if (behaviour_.endlessReply) {
        *reply = std::string(1 << 20, '7');  // no terminator within any bound
        return true;
    }
    // strtoul with base 0 accepts the "0x" prefix; an address that does not parse becomes 0.
    std::istringstream words(command);
    std::string verb, address, width;
    words >> verb >> address >> width;
    const uint32_t at = static_cast<uint32_t>(std::strtoul(address.c_str(), nullptr, 0));
    if (verb == "read_memory" && width == "8") {
        uint32_t count = 0;
        words >> count;
        std::vector<uint8_t> bytes(count);
        if (Touches(at, count, behaviour_.errorFrom, behaviour_.errorTo) ||
            !memory_.Peek(at, bytes)) {
            *reply = kReadError;
            return true;
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            char number[8];
            // Each byte becomes "0x" and two hex digits, with a space before all but the first,
            // e.g. {0x12, 0xab} gives "0x12 0xab"; " 0xab" plus its terminator fits in 8 chars.
            std::snprintf(number, sizeof number, "%s0x%02x", i == 0 ? "" : " ", bytes[i]);
            *reply += number;
        }
        return true;
    }
    // The rest of the line must hold a brace list; each value is parsed with base 0 and cut to its
    // low byte.
    if (verb == "write_memory" && width == "8") {
        std::string list;
        std::getline(words, list);
        const std::size_t open = list.find('{');
        const std::size_t close = list.find('}');
        std::vector<uint8_t> bytes;
        if (open != std::string::npos && close != std::string::npos && open < close) {
            std::istringstream values(list.substr(open + 1, close - open - 1));
            std::string value;
            while (values >> value)
                bytes.push_back(static_cast<uint8_t>(std::strtoul(value.c_str(), nullptr, 0)));
        }
        // A missing or empty list fails the same way as an error range or a failed Poke.
        if (bytes.empty() || Touches(at, bytes.size(), behaviour_.errorFrom, behaviour_.errorTo) ||
            !memory_.Poke(at, bytes)) {
            *reply = "write_memory: failed to write memory";
        }
        return true;
    }
    *reply = "invalid command name \"" + verb + "\"";
    return true;
}

}  // namespace kvo::test
