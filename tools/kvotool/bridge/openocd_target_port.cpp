/*
 * Serves memory requests to a target reached through OpenOCD's Tcl client, never halting it. Read
 * and Write each take the mutex and let EnsureConnected reconnect when the gate allows. Each then
 * makes one client call and passes its status to Done, which logs refusals and bad replies and
 * turns the status into the boolean answer.
 */
#include "tools/kvotool/bridge/openocd_target_port.h"

#include <cstdio>

namespace kvo::bridge {

OpenOcdTargetPort::OpenOcdTargetPort(std::string host,
                                     uint16_t port,
                                     const ElfSymbolTable& symbols,
                                     Log log)
    : RemoteTargetPort(symbols),
      host_(std::move(host)),
      port_(port),
      gate_("openocd", host_ + ":" + std::to_string(port_), std::move(log)) {}

// Locked because client_ is shared with requests on other threads.
bool OpenOcdTargetPort::IsUp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return client_.Connected();
}

bool OpenOcdTargetPort::Connect(uint32_t timeoutMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    return EnsureConnected(Deadline(timeoutMs));
}

// The caller holds mutex_. The gate spaces the attempts and logs a failure only when its text
// changes.
bool OpenOcdTargetPort::EnsureConnected(const Deadline& deadline) {
    if (client_.Connected())
        return true;
    if (!gate_.MayAttempt())
        return false;
    const std::string problem = client_.Connect(host_, port_, deadline);
    if (!problem.empty()) {
        gate_.Failed(problem);
        return false;
    }
    gate_.Succeeded("Tcl interface");
    return true;
}

// Time-outs and lost connections are not noted here. The client has already closed the connection
// for those, so the gate logs the loss on the next attempt.
bool OpenOcdTargetPort::Done(const char* what, uint32_t address, TclStatus status) {
    if (status == TclStatus::kRefused || status == TclStatus::kBadReply) {
        char line[120];
        std::snprintf(line, sizeof line, "%s at 0x%08X %s", what, address, TclStatusText(status));
        gate_.Note(line);
    }
    return status == TclStatus::kOk;
}

bool OpenOcdTargetPort::Read(uint32_t address,
                             std::span<uint8_t> destination,
                             uint32_t memorySpace,
                             uint32_t timeoutMs) {
    // OpenOCD has one memory space for us.
    if (memorySpace != 0)
        return false;
    // The memory-space check above runs before the lock, so a request for another space never
    // waits on other requests.
    std::lock_guard<std::mutex> lock(mutex_);
    const Deadline deadline(timeoutMs);
    if (!EnsureConnected(deadline))
        return false;
    return Done("read", address, client_.ReadMemory(address, destination, deadline));
}

bool OpenOcdTargetPort::Write(uint32_t address,
                              std::span<const uint8_t> source,
                              uint32_t timeoutMs) {
    // Only one to four bytes are written per request; anything else fails before the lock is
    // taken.
    if (source.empty() || source.size() > 4)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const Deadline deadline(timeoutMs);
    if (!EnsureConnected(deadline))
        return false;
    return Done("write", address, client_.WriteMemory(address, source, deadline));
}

}  // namespace kvo::bridge
