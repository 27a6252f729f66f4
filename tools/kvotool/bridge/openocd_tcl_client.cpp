/*
 * Talks to OpenOCD's Tcl interface one command at a time. Exchange sends a terminated command and
 * collects the reply up to the terminator. ReadMemory splits a read into kReadChunk-byte commands
 * and parses each reply as numbers. WriteMemory sends the bytes as a brace list and expects an
 * empty reply. Fail closes the stream after errors that leave it out of step, so the next Connect
 * starts clean.
 */
#include "tools/kvotool/bridge/openocd_tcl_client.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kvo::bridge {

namespace {

// The numbers of a read_memory reply; false when a word is not a number
// (the reply is then an error text).
bool ParseNumbers(const std::string& reply, std::vector<uint64_t>* numbers) {
    std::size_t at = 0;
    while (at < reply.size()) {
        while (at < reply.size() && std::isspace(static_cast<unsigned char>(reply[at])))
            ++at;
        // Trailing whitespace ends the scan without producing an empty word.
        if (at == reply.size())
            break;
        std::size_t end = at;
        while (end < reply.size() && !std::isspace(static_cast<unsigned char>(reply[end])))
            ++end;
        const std::string word = reply.substr(at, end - at);
        // A word must start with a digit and be at most 18 characters, which keeps its value
        // inside 64 bits. strtoull with base 0 takes both "0x1F" and "31". Any leftover character
        // makes the whole reply count as error text.
        if (word.size() > 18 || !std::isdigit(static_cast<unsigned char>(word[0])))
            return false;
        char* stop = nullptr;
        const uint64_t value = std::strtoull(word.c_str(), &stop, 0);
        if (*stop != '\0')
            return false;
        numbers->push_back(value);
        at = end;
    }
    return true;
}

}  // namespace

const char* TclStatusText(TclStatus status) {
    switch (status) {
        case TclStatus::kOk:
            return "ok";
        case TclStatus::kRefused:
            return "refused by the server";
        case TclStatus::kBadReply:
            return "bad reply";
        case TclStatus::kTimeout:
            return "no reply in time";
        case TclStatus::kLost:
            return "connection lost";
    }
    // Reached only for a value outside the named enumerators.
    return "?";
}

std::string OpenOcdTclClient::Connect(const std::string& host,
                                      uint16_t port,
                                      const Deadline& deadline) {
    // An open stream is closed first, so a reconnect never keeps a half-read reply from the old
    // connection.
    Close();
    return stream_.Connect(host, port, deadline);
}

void OpenOcdTclClient::Close() {
    stream_.Close();
}

// kRefused keeps the connection open: that error text ended at its terminator, so the stream is
// still in step.
TclStatus OpenOcdTclClient::Fail(TclStatus status) {
    // A reply that did not end where expected leaves the stream out of step.
    if (status == TclStatus::kTimeout || status == TclStatus::kLost ||
        status == TclStatus::kBadReply)
        Close();
    return status;
}

TclStatus OpenOcdTclClient::Exchange(std::string_view command,
                                     std::string* reply,
                                     const Deadline& deadline) {
    reply->clear();
    if (!Connected())
        return TclStatus::kLost;
    std::string out(command);
    out.push_back(kTerminator);
    // A failed send counts as a time-out only when the deadline has passed; otherwise the
    // connection is taken as lost.
    if (!stream_.WriteAll({reinterpret_cast<const uint8_t*>(out.data()), out.size()}, deadline))
        return Fail(deadline.Passed() ? TclStatus::kTimeout : TclStatus::kLost);
    uint8_t buffer[4096];
    for (;;) {
        // A count of 0 is taken as the server having closed the connection. A negative count is a
        // time-out once the deadline has passed, otherwise a loss.
        const int n = stream_.ReadSome(buffer, deadline);
        if (n == 0)
            return Fail(TclStatus::kLost);
        if (n < 0)
            return Fail(deadline.Passed() ? TclStatus::kTimeout : TclStatus::kLost);
        const auto* begin = reinterpret_cast<const char*>(buffer);
        const auto* end = begin + n;
        const auto* stop = std::find(begin, end, kTerminator);
        reply->append(begin, stop);
        // The limit counts reply text only, so a reply that never reaches a terminator fails once
        // it passes 16 KiB instead of growing without end.
        if (reply->size() > kMaxReplyBytes)
            return Fail(TclStatus::kBadReply);
        if (stop != end) {
            // One command is outstanding at a time: nothing may follow.
            return stop + 1 == end ? TclStatus::kOk : Fail(TclStatus::kBadReply);
        }
    }
}

TclStatus OpenOcdTclClient::ReadMemory(uint32_t address,
                                       std::span<uint8_t> destination,
                                       const Deadline& deadline) {
    std::string reply;
    std::vector<uint64_t> numbers;
    // Example: 2500 bytes at 0x20000000 become three commands: "read_memory 0x20000000 8 1024",
    // then "read_memory 0x20000400 8 1024", then "read_memory 0x20000800 8 452".
    for (std::size_t done = 0; done < destination.size();) {
        const std::size_t n = std::min<std::size_t>(kReadChunk, destination.size() - done);
        // The address is summed in 64 bits, so a range running past 0xFFFFFFFF is sent as a larger
        // number rather than wrapping to zero.
        char command[64];
        std::snprintf(command, sizeof command, "read_memory 0x%08llX 8 %zu",
                      static_cast<unsigned long long>(uint64_t{address} + done), n);
        const TclStatus status = Exchange(command, &reply, deadline);
        if (status != TclStatus::kOk)
            return status;
        numbers.clear();
        // An unparsable reply still ended at its terminator, so it is reported as a refusal
        // without closing the connection.
        if (!ParseNumbers(reply, &numbers))
            return TclStatus::kRefused;
        // A wrong count or a value above one byte closes the connection through Fail, unlike a
        // refusal.
        if (numbers.size() != n)
            return Fail(TclStatus::kBadReply);
        for (std::size_t i = 0; i < n; ++i) {
            if (numbers[i] > 0xFF)
                return Fail(TclStatus::kBadReply);
            destination[done + i] = static_cast<uint8_t>(numbers[i]);
        }
        done += n;
    }
    return TclStatus::kOk;
}

TclStatus OpenOcdTclClient::WriteMemory(uint32_t address,
                                        std::span<const uint8_t> source,
                                        const Deadline& deadline) {
    std::string command;
    char part[40];
    // Example: bytes 0x01 and 0xAB at 0x20000010 become "write_memory 0x20000010 8 {0x01 0xAB}".
    std::snprintf(part, sizeof part, "write_memory 0x%08X 8 {", address);
    command = part;
    for (std::size_t i = 0; i < source.size(); ++i) {
        std::snprintf(part, sizeof part, "%s0x%02X", i == 0 ? "" : " ", source[i]);
        command += part;
    }
    command += "}";
    std::string reply;
    const TclStatus status = Exchange(command, &reply, deadline);
    if (status != TclStatus::kOk)
        return status;
    // Any reply text after a write is the server's error message.
    return reply.empty() ? TclStatus::kOk : TclStatus::kRefused;
}

}  // namespace kvo::bridge
