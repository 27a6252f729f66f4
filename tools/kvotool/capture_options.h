#pragma once
// What `kvotool capture` can be told, and the parser.

#include <string>
#include <vector>

#include "tools/kvotool/bridge/target_endpoint.h"
#include "tools/kvotool/sim/trace_symbols.h"

namespace kvo::tool {

struct CaptureOptions {
    bridge::TargetEndpoint endpoint;
    sim::TraceSymbolNames symbols;
    std::string output;    // empty: a new file in the data path, named in the settings
    std::string dataPath;  // empty: the data folder
    int startViewer = 0;   // window kind to start the viewer for (1, 2, 4, 5), 0: none
    std::string viewer;    // empty: chronoscope beside kvotool's build tree
    bool help = false;
};

// Parses the arguments after `capture`. Empty text on success, else the complaint.
std::string ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options);

// The text of `kvotool capture --help`.
std::string CaptureUsage();

}  // namespace kvo::tool
