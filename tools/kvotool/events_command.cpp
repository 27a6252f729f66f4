#include <cstdio>

#include "tools/kvotool/commands.h"

namespace kvo::tool {

int RunEvents(const Args&) {
    std::fprintf(stderr, "kvotool events: not available yet\n");
    return 2;
}

}  // namespace kvo::tool
