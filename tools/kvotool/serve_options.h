#pragma once
// What `kvotool serve` can be told: the served target, the channel names, the
// runs that write new captures, the viewer to start, and the parser.

#include <cstdint>
#include <string>
#include <vector>

namespace kvo::tool {

struct ServeOptions {
    static constexpr uint32_t kDefaultBase = 0x20000000;
    static constexpr uint32_t kMaxRuns = 100000;
    static constexpr uint64_t kMaxRecordsPerRun = 10000000;

    // The simulated target (and the captures): kernel release as 0x520.
    uint32_t kernelVersion = 0x520;
    // A target from files instead: raw images, each at the base of the same
    // position (one image may go without a base: kDefaultBase), and a symbol
    // list of "name address [size]" lines.
    std::vector<std::string> images;
    std::vector<uint32_t> bases;
    std::string symbols;
    // Write the served image and symbol list to these files and end.
    std::string saveImage;
    std::string saveSymbols;
    // Print what would be served and end.
    bool check = false;

    std::string suffix;     // empty: the viewer's
    std::string mutexName;  // empty: the viewer's
    bool once = false;
    long seconds = 0;  // 0: until interrupted
    bool removeObjects = false;

    uint32_t runs = 0;           // runs made on their own, one per interval
    uint32_t intervalMs = 5000;  // time between those runs
    uint64_t recordsPerRun = 20000;
    uint64_t seed = 1;     // seed of the first run; each run takes the next
    std::string dataPath;  // empty: the data folder

    int startViewer = 0;  // window kind to start the viewer for (1, 2, 4, 5), 0: none
    std::string viewer;   // empty: chronoscope beside kvotool's build tree

    bool help = false;

    // A target from files rather than the simulated one.
    bool FromFiles() const { return !images.empty() || !symbols.empty(); }
};

// "5.2" -> 0x520, "4.4.1" -> 0x441, "0x520" -> 0x520; 0 when malformed.
uint32_t ParseKernelVersion(const std::string& text);

// "0x20000000" or decimal, to 0xFFFFFFFF; false when malformed.
bool ParseAddress(const std::string& text, uint32_t* value);

// Parses the arguments after `serve`. Empty text on success, else the complaint.
std::string ParseServeOptions(const std::vector<std::string>& args, ServeOptions& options);

// The text of `kvotool serve --help`.
std::string ServeUsage();

}  // namespace kvo::tool
