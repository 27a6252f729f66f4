#pragma once
// The target behind a GDB remote-protocol server as the command channel sees
// it: memory through the client, symbols from the firmware's ELF. Requests are
// serialised; a lost connection fails the requests until a later one finds
// the server back (attempts at most every kRetryMs, each bounded by the
// request's time-out). All-stop: with haltForReads each request interrupts
// the target, does its work and resumes it; without, requests succeed only
// while the target is halted.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "tools/kvotool/bridge/elf_symbol_table.h"
#include "tools/kvotool/bridge/gdb_remote_client.h"
#include "tools/kvotool/bridge/reconnect_gate.h"
#include "tools/kvotool/bridge/remote_target_port.h"

namespace kvo::bridge {

struct GdbEndpoint {
    std::string host;
    uint16_t port = 0;
    bool haltForReads = false;
};

class GdbTargetPort : public RemoteTargetPort {
  public:
    static constexpr uint32_t kRetryMs = ReconnectGate::kRetryMs;
    static constexpr uint32_t kResumeMs = 200;

    using Log = ReconnectGate::Log;

    // `symbols` must outlive the port; `log` receives connection changes and
    // refusals (may be empty).
    GdbTargetPort(GdbEndpoint endpoint, const ElfSymbolTable& symbols, Log log = {});

    bool IsUp() const override;
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override;
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override;

    bool Connect(uint32_t timeoutMs) override;

  private:
    using Operation = std::function<GdbStatus(const Deadline&)>;

    // Runs `operation` on a connected, halted target; the request's result.
    bool Run(const char* what, uint32_t address, uint32_t timeoutMs, const Operation& operation);
    bool EnsureConnected(const Deadline& deadline);

    GdbEndpoint endpoint_;
    ReconnectGate gate_;
    mutable std::mutex mutex_;
    GdbRemoteClient client_;
};

}  // namespace kvo::bridge
