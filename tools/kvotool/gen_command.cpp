#include <cstdio>

#include "tools/kvotool/commands.h"

namespace kvo::tool {

int RunGen(const Args&) {
    std::fprintf(stderr, "kvotool gen: not available yet\n");
    return 2;
}

}  // namespace kvo::tool
