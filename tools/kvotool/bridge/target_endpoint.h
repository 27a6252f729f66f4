#pragma once
// Which debug server a command reaches the target through (--gdb or
// --openocd, with the firmware's ELF), the shared parsing of those options,
// and the port for it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/kvotool/bridge/elf_symbol_table.h"
#include "tools/kvotool/bridge/reconnect_gate.h"
#include "tools/kvotool/bridge/remote_target_port.h"

namespace kvo::bridge {

struct TargetEndpoint {
    enum class Kind { kNone, kGdb, kOpenOcd };
    Kind kind = Kind::kNone;
    std::string host;
    uint16_t port = 0;
    std::string elf;
    bool haltForReads = false;  // GDB servers only
};

// Takes args[i] (and its value) when it is --gdb, --openocd, --elf or
// --halt-for-reads: true and `i` on the value, else false. A bad value sets
// `problem`.
bool ParseEndpointArgument(const std::vector<std::string>& args,
                           std::size_t& i,
                           TargetEndpoint& endpoint,
                           std::string* problem);

// Empty when the endpoint is complete, else the complaint.
std::string CheckEndpoint(const TargetEndpoint& endpoint);

// The lines of a usage text that describe these options.
const char* EndpointUsage();

// The port to the endpoint; `symbols` must outlive it.
std::unique_ptr<RemoteTargetPort> MakeTargetPort(const TargetEndpoint& endpoint,
                                                 const ElfSymbolTable& symbols,
                                                 ReconnectGate::Log log);

}  // namespace kvo::bridge
