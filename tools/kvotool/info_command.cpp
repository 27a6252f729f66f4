#include <cstdio>

#include "tools/kvotool/commands.h"

namespace kvo::tool {

int RunInfo(const Args&) {
    std::fprintf(stderr, "kvotool info: not available yet\n");
    return 2;
}

}  // namespace kvo::tool
