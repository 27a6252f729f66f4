/*
 * Serves memory requests to a target reached through a GDB remote-protocol client. Read and Write
 * each wrap one client call in a lambda and hand it to Run. Run holds the mutex and lets
 * EnsureConnected reconnect when the gate allows. When the endpoint halts for reads, Run also
 * interrupts the target before the call and resumes it afterwards. Refusals and bad replies are
 * logged through the gate.
 */
#include "tools/kvotool/bridge/gdb_target_port.h"

#include <cstdio>

namespace kvo::bridge {

GdbTargetPort::GdbTargetPort(GdbEndpoint endpoint, const ElfSymbolTable& symbols, Log log)
    : RemoteTargetPort(symbols),
      endpoint_(std::move(endpoint)),
      gate_("gdb", endpoint_.host + ":" + std::to_string(endpoint_.port), std::move(log)) {}

// The mutex is taken because client_ is shared with requests running on other threads.
bool GdbTargetPort::IsUp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return client_.Connected();
}

bool GdbTargetPort::Connect(uint32_t timeoutMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    return EnsureConnected(Deadline(timeoutMs));
}

// The caller holds mutex_. While disconnected, the gate decides whether enough time has passed
// since the last attempt, and logs a failure's text only when it differs from the previous one.
bool GdbTargetPort::EnsureConnected(const Deadline& deadline) {
    if (client_.Connected())
        return true;
    if (!gate_.MayAttempt())
        return false;
    const std::string problem = client_.Connect(endpoint_.host, endpoint_.port, deadline);
    if (!problem.empty()) {
        gate_.Failed(problem);
        return false;
    }
    char detail[80];
    std::snprintf(detail, sizeof detail, "packet size %u, %s", client_.PacketSize(),
                  client_.NoAckMode() ? "no-ack mode" : "acknowledged");
    gate_.Succeeded(detail);
    // The server halted the target when we attached; a bridge that halts
    // only for its reads lets it run between them.
    if (endpoint_.haltForReads)
        client_.Resume(deadline);
    // Resume can itself drop the connection, so the client's state, not a plain true, is the
    // answer.
    return client_.Connected();
}

bool GdbTargetPort::Run(const char* what,
                        uint32_t address,
                        uint32_t timeoutMs,
                        const Operation& operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Deadline deadline(timeoutMs);
    if (!EnsureConnected(deadline))
        return false;
    // A target that is already halted is neither interrupted nor resumed, so it stays stopped
    // after the request. When the interrupt fails, the operation is skipped and that status is the
    // result.
    const bool halt = endpoint_.haltForReads && !client_.Halted();
    GdbStatus status = halt ? client_.Interrupt(deadline) : GdbStatus::kOk;
    if (status == GdbStatus::kOk)
        status = operation(deadline);
    // A budget of its own: a request that used all of its time must still
    // not leave the target stopped.
    if (halt && client_.Connected())
        client_.Resume(Deadline(kResumeMs));
    // Only refusals and bad replies are logged per request; time-outs and lost connections just
    // fail the request.
    if (status == GdbStatus::kRefused || status == GdbStatus::kBadReply) {
        char line[120];
        std::snprintf(line, sizeof line, "%s at 0x%08X %s", what, address, GdbStatusText(status));
        gate_.Note(line);
    }
    return status == GdbStatus::kOk;
}

bool GdbTargetPort::Read(uint32_t address,
                         std::span<uint8_t> destination,
                         uint32_t memorySpace,
                         uint32_t timeoutMs) {
    // A GDB server has one memory space for us.
    if (memorySpace != 0)
        return false;
    return Run("read", address, timeoutMs, [&](const Deadline& deadline) {
        return client_.ReadMemory(address, destination, deadline);
    });
}

// Writes take one to four bytes; an empty or longer source fails before any lock is taken or
// connection attempted.
bool GdbTargetPort::Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) {
    if (source.empty() || source.size() > 4)
        return false;
    return Run("write", address, timeoutMs, [&](const Deadline& deadline) {
        return client_.WriteMemory(address, source, deadline);
    });
}

}  // namespace kvo::bridge
