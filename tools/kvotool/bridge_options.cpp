/*
 * Parses the `kvotool bridge` arguments in one pass: each argument goes to the shared endpoint
 * parser first, then to this file's own options, and parsing stops at the first complaint. Once
 * every argument is taken, the endpoint must be complete unless help was asked for. The usage text
 * joins this file's lines with the endpoint's.
 */
#include "tools/kvotool/bridge_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace kvo::tool {

namespace {

// Channel names become file names under /dev/shm and the runtime folder.
bool IsChannelName(const std::string& name) {
    // "RudProcess" passes, while "a/b" or a 65-character name fails, which keeps path separators
    // and dots out of the file names.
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
        // Only the non-endpoint branches use this value, and in those branches `i` has not moved.
        const bool hasValue = i + 1 < args.size();
        std::string problem;
        if (bridge::ParseEndpointArgument(args, i, options.endpoint, &problem)) {
            if (!problem.empty())
                return problem;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--suffix" || arg == "--mutex" || arg == "--seconds") {
            if (!hasValue)
                return arg + " needs a value";
            const std::string& value = args[++i];
            if (arg == "--seconds") {
                char* end = nullptr;
                errno = 0;
                // With `end` and errno checked, text such as "10x" or a value out of long's range
                // is refused; an empty value converts to 0 and fails the range.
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
    return bridge::CheckEndpoint(options.endpoint);
}

std::string BridgeUsage() {
    return std::string(
               "usage: kvotool bridge (--gdb|--openocd) HOST:PORT --elf FIRMWARE.elf [options]\n"
               "Serves the viewer's command channel from a target behind a GDB server\n"
               "or OpenOCD.\n") +
           bridge::EndpointUsage() +
           "  --suffix NAME        channel name suffix (default RudProcess)\n"
           "  --mutex NAME         channel lock name (default the viewer's)\n"
           "  --seconds N          end after N seconds (default: at SIGINT or SIGTERM)\n";
}

}  // namespace kvo::tool
