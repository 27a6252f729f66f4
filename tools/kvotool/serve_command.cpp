#include <cstdio>

#include "tools/kvotool/commands.h"

namespace kvo::tool {

int RunServe(const Args&) {
    std::fprintf(stderr, "kvotool serve: not available yet\n");
    return 2;
}

}  // namespace kvo::tool
