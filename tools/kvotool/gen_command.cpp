// kvotool gen: runs the target model and writes a synthetic capture.

#include <cstdio>
#include <string>

#include "tools/kvotool/commands.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"

namespace kvo::tool {

// The options are parsed first, but help is checked before the parse problem, so --help prints
// usage and returns 0 even beside bad arguments.
int RunGen(const Args& args) {
    sim::GenOptions options;
    const std::string problem = sim::ParseGenOptions(args, options);
    if (options.help) {
        std::fputs(sim::GenUsage().c_str(), stdout);
        return 0;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "kvotool gen: %s\n", problem.c_str());
        std::fputs(sim::GenUsage().c_str(), stderr);
        return 2;
    }
    // The same path is written and then named in the summary line.
    const std::string path = options.EffectiveOutput();
    const sim::GenResult result = sim::GenerateCapture(options, path);
    if (!result.ok) {
        std::fprintf(stderr, "kvotool gen: %s\n", result.error.c_str());
        return 1;
    }
    // The counts are cast to unsigned long long so that they match %llu whatever their declared
    // types.
    std::printf("%s: kernel 0x%x, %llu records, %llu buffer bytes, %llu bytes\n", path.c_str(),
                options.kernelVersion, static_cast<unsigned long long>(result.records),
                static_cast<unsigned long long>(result.bufferBytes),
                static_cast<unsigned long long>(result.fileBytes));
    return 0;
}

}  // namespace kvo::tool
