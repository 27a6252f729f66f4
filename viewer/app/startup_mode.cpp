/*
 * Reads the numeric start-up mode from the command line and tells which modes open a single
 * window.
 */
#include "viewer/app/startup_mode.h"

#include <cstdio>

namespace kvo {

int ParseStartupMode(const std::vector<std::string>& args) {
    if (args.size() <= 2)
        return 0;
    int mode = 0;
    // %i also reads hex and octal, so "-0x5" gives 5 and "-010" gives 8; "-x" gives 0.
    if (std::sscanf(args[2].c_str(), "-%i", &mode) != 1)
        return 0;
    return mode;
}

bool IsSingleWindowMode(int mode) {
    return mode == 1 || mode == 2 || mode == 4 || mode == 5;
}

}  // namespace kvo
