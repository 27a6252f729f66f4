#pragma once
// What `kvotool bridge` can be told, and the parser.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kvotool/bridge/target_endpoint.h"

namespace kvo::tool {

struct BridgeOptions {
    bridge::TargetEndpoint endpoint;
    std::string suffix;     // empty: the viewer's
    std::string mutexName;  // empty: the viewer's
    long seconds = 0;       // 0: until interrupted
    bool help = false;
};

// Parses the arguments after `bridge`. Empty text on success, else the complaint.
std::string ParseBridgeOptions(const std::vector<std::string>& args, BridgeOptions& options);

// The text of `kvotool bridge --help`.
std::string BridgeUsage();

}  // namespace kvo::tool
