#pragma once
// A target port that reaches its target through a debug server over TCP:
// besides the requests it can be asked to (re)connect. Symbols come from the
// firmware's ELF, whatever the server.

#include <cstdint>

#include "tools/kvotool/bridge/elf_symbol_table.h"
#include "viewer/kernel/target_port.h"

namespace kvo::bridge {

class RemoteTargetPort : public TargetPort {
  public:
    // `symbols` must outlive the port.
    explicit RemoteTargetPort(const ElfSymbolTable& symbols) : symbols_(symbols) {}

    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t) final {
        return symbols_.Find(name);
    }

    // Connects unless connected (or the last attempt was too recent); true
    // when connected afterwards.
    virtual bool Connect(uint32_t timeoutMs) = 0;

  private:
    const ElfSymbolTable& symbols_;
};

}  // namespace kvo::bridge
