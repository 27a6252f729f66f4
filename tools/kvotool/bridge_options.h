#pragma once
// What `kvotool bridge` can be told, and the parser.

#include <cstdint>
#include <string>
#include <vector>

namespace kvo::tool {

struct BridgeOptions {
    std::string gdbHost;
    uint16_t gdbPort = 0;
    std::string elf;
    std::string suffix;     // empty: the viewer's
    std::string mutexName;  // empty: the viewer's
    bool haltForReads = false;
    long seconds = 0;  // 0: until interrupted
    bool help = false;
};

// Parses the arguments after `bridge`. Empty text on success, else the complaint.
std::string ParseBridgeOptions(const std::vector<std::string>& args, BridgeOptions& options);

// The text of `kvotool bridge --help`.
std::string BridgeUsage();

}  // namespace kvo::tool
