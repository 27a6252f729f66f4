#pragma once
// The target behind OpenOCD's Tcl interface as the command channel sees it:
// memory through read_memory and write_memory, symbols from the firmware's
// ELF. OpenOCD reads a running Cortex-M through its debug access port, so
// the target is never halted for a request. Requests are serialised; a lost
// connection fails the requests until a later one finds the server back.

#include <cstdint>
#include <mutex>
#include <string>

#include "tools/kvotool/bridge/elf_symbol_table.h"
#include "tools/kvotool/bridge/openocd_tcl_client.h"
#include "tools/kvotool/bridge/reconnect_gate.h"
#include "tools/kvotool/bridge/remote_target_port.h"

namespace kvo::bridge {

class OpenOcdTargetPort : public RemoteTargetPort {
  public:
    using Log = ReconnectGate::Log;

    // `symbols` must outlive the port; `log` receives connection changes and
    // refusals (may be empty).
    OpenOcdTargetPort(std::string host, uint16_t port, const ElfSymbolTable& symbols, Log log = {});

    bool IsUp() const override;
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override;
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override;

    bool Connect(uint32_t timeoutMs) override;

  private:
    bool EnsureConnected(const Deadline& deadline);
    bool Done(const char* what, uint32_t address, TclStatus status);

    std::string host_;
    uint16_t port_;
    ReconnectGate gate_;
    mutable std::mutex mutex_;
    OpenOcdTclClient client_;
};

}  // namespace kvo::bridge
