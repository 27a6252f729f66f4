#include "tools/kvotool/bridge_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "tools/kvotool/bridge/tcp_stream.h"

namespace kvo::tool {

namespace {

// Channel names become file names under /dev/shm and the runtime folder.
bool IsChannelName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return false;
    }
    return true;
}

}  // namespace

std::string ParseBridgeOptions(const std::vector<std::string>& args, BridgeOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--halt-for-reads") {
            options.haltForReads = true;
        } else if (arg == "--gdb" || arg == "--elf" || arg == "--suffix" || arg == "--mutex" ||
                   arg == "--seconds") {
            if (!hasValue)
                return arg + " needs a value";
            const std::string& value = args[++i];
            if (arg == "--gdb") {
                if (!bridge::ParseHostPort(value, &options.gdbHost, &options.gdbPort))
                    return "--gdb wants HOST:PORT, not '" + value + "'";
            } else if (arg == "--elf") {
                options.elf = value;
            } else if (arg == "--seconds") {
                char* end = nullptr;
                errno = 0;
                options.seconds = std::strtol(value.c_str(), &end, 10);
                if (errno != 0 || *end != '\0' || options.seconds < 1 || options.seconds > 86400)
                    return "--seconds wants 1 to 86400";
            } else if (!IsChannelName(value)) {
                return arg + " wants letters, digits, '_' and '-' (at most 64)";
            } else {
                (arg == "--suffix" ? options.suffix : options.mutexName) = value;
            }
        } else {
            return "unknown argument '" + arg + "'";
        }
    }
    if (options.help)
        return {};
    if (options.gdbHost.empty())
        return "--gdb HOST:PORT is required";
    if (options.elf.empty())
        return "--elf FIRMWARE.elf is required";
    return {};
}

std::string BridgeUsage() {
    return "usage: kvotool bridge --gdb HOST:PORT --elf FIRMWARE.elf [options]\n"
           "Serves the viewer's command channel from a target behind a GDB server.\n"
           "  --gdb HOST:PORT      the GDB remote-protocol server\n"
           "  --elf FILE           the firmware, whose symbol table names the symbols\n"
           "  --halt-for-reads     interrupt the target for each request and resume it\n"
           "                       (all-stop servers that cannot read a running target)\n"
           "  --suffix NAME        channel name suffix (default RudProcess)\n"
           "  --mutex NAME         channel lock name (default the viewer's)\n"
           "  --seconds N          end after N seconds (default: at SIGINT or SIGTERM)\n";
}

}  // namespace kvo::tool
