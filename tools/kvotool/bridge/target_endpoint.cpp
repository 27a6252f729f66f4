/*
 * Turns the shared target options into a TargetEndpoint, checks that it is complete, supplies
 * their usage lines and builds the matching RemoteTargetPort. A command's parser offers each
 * argument to ParseEndpointArgument first and calls CheckEndpoint once every argument is taken.
 * MakeTargetPort then receives the checked endpoint, so it treats every kind other than kOpenOcd
 * as a GDB server.
 */
#include "tools/kvotool/bridge/target_endpoint.h"

#include "tools/kvotool/bridge/gdb_target_port.h"
#include "tools/kvotool/bridge/openocd_target_port.h"
#include "tools/kvotool/bridge/tcp_stream.h"

namespace kvo::bridge {

bool ParseEndpointArgument(const std::vector<std::string>& args,
                           std::size_t& i,
                           TargetEndpoint& endpoint,
                           std::string* problem) {
    // Returns true for every recognised option even when it sets `problem`, so the caller must
    // test `problem` before going on; `problem` is written only on the error paths.
    const std::string& arg = args[i];
    if (arg == "--halt-for-reads") {
        endpoint.haltForReads = true;
        return true;
    }
    if (arg != "--gdb" && arg != "--openocd" && arg != "--elf")
        return false;
    // A recognised option given as the last argument leaves `i` where it was and reports the
    // missing value.
    if (i + 1 >= args.size()) {
        *problem = arg + " needs a value";
        return true;
    }
    const std::string& value = args[++i];
    if (arg == "--elf") {
        endpoint.elf = value;
        return true;
    }
    // A second --gdb or --openocd is refused, even the same option repeated; --elf may be given
    // again, and the last one wins.
    if (endpoint.kind != TargetEndpoint::Kind::kNone) {
        *problem = "give one of --gdb and --openocd";
        return true;
    }
    if (!ParseHostPort(value, &endpoint.host, &endpoint.port)) {
        *problem = arg + " wants HOST:PORT, not '" + value + "'";
        return true;
    }
    endpoint.kind = arg == "--gdb" ? TargetEndpoint::Kind::kGdb : TargetEndpoint::Kind::kOpenOcd;
    return true;
}

std::string CheckEndpoint(const TargetEndpoint& endpoint) {
    if (endpoint.kind == TargetEndpoint::Kind::kNone)
        return "--gdb HOST:PORT or --openocd HOST:PORT is required";
    if (endpoint.elf.empty())
        return "--elf FIRMWARE.elf is required";
    if (endpoint.haltForReads && endpoint.kind != TargetEndpoint::Kind::kGdb)
        return "--halt-for-reads is for GDB servers (OpenOCD reads a running target)";
    return {};
}

const char* EndpointUsage() {
    return "  --gdb HOST:PORT      a GDB remote-protocol server\n"
           "  --openocd HOST:PORT  or OpenOCD's Tcl interface (port 6666 by default)\n"
           "  --elf FILE           the firmware, whose symbol table names the symbols\n"
           "  --halt-for-reads     interrupt the target for each request and resume it\n"
           "                       (all-stop GDB servers that cannot read a running target)\n";
}

std::unique_ptr<RemoteTargetPort> MakeTargetPort(const TargetEndpoint& endpoint,
                                                 const ElfSymbolTable& symbols,
                                                 ReconnectGate::Log log) {
    if (endpoint.kind == TargetEndpoint::Kind::kOpenOcd)
        return std::make_unique<OpenOcdTargetPort>(endpoint.host, endpoint.port, symbols,
                                                   std::move(log));
    // A kNone endpoint would also land here, but the option parsers run CheckEndpoint, which
    // refuses kNone before this is reached.
    return std::make_unique<GdbTargetPort>(
        GdbEndpoint{endpoint.host, endpoint.port, endpoint.haltForReads}, symbols, std::move(log));
}

}  // namespace kvo::bridge
