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
#include "viewer/kernel/target_port.h"

namespace kvo::bridge {

struct GdbEndpoint {
    std::string host;
    uint16_t port = 0;
    bool haltForReads = false;
};

class GdbTargetPort : public TargetPort {
  public:
    static constexpr uint32_t kRetryMs = 250;
    static constexpr uint32_t kResumeMs = 200;

    using Log = std::function<void(const std::string&)>;

    // `symbols` must outlive the port; `log` receives connection changes and
    // refusals (may be empty).
    GdbTargetPort(GdbEndpoint endpoint, const ElfSymbolTable& symbols, Log log = {});

    bool IsUp() const override;
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override;
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override;
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) override;

    // Connects unless connected (or the last attempt was under kRetryMs
    // ago); true when connected afterwards.
    bool Connect(uint32_t timeoutMs);

  private:
    using Clock = std::chrono::steady_clock;
    using Operation = std::function<GdbStatus(const Deadline&)>;

    // Runs `operation` on a connected, halted target; the request's result.
    bool Run(const char* what, uint32_t address, uint32_t timeoutMs, const Operation& operation);
    bool EnsureConnected(const Deadline& deadline);
    void Note(const std::string& text) const;

    GdbEndpoint endpoint_;
    const ElfSymbolTable& symbols_;
    Log log_;
    mutable std::mutex mutex_;
    GdbRemoteClient client_;
    Clock::time_point nextAttempt_{};
    bool wasConnected_ = false;
    std::string lastProblem_;
};

}  // namespace kvo::bridge
