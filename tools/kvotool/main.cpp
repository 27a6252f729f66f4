// kvotool: command-line companion of the viewer.
#include <cstdio>
#include <cstring>

#include "tools/kvotool/commands.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const kvo::tool::Args&);
    const char* summary;
};

constexpr Command kCommands[] = {
    {"info", kvo::tool::RunInfo, "info FILE.kvo      summarise a capture"},
    {"events", kvo::tool::RunEvents, "events FILE.kvo    print the event listing"},
    {"gen", kvo::tool::RunGen, "gen [options]      write a synthetic capture"},
    {"serve", kvo::tool::RunServe, "serve [options]    run the substitute debugger plug-in"},
    {"export", kvo::tool::RunExport, "export FILE.kvo    write CTF or trace-event JSON"},
};

int Usage(FILE* out) {
    std::fprintf(out, "usage: kvotool COMMAND [arguments]\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  kvotool %s\n", c.summary);
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage(stderr);
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))
        return Usage(stdout);
    for (const Command& c : kCommands) {
        if (!std::strcmp(argv[1], c.name))
            return c.run(kvo::tool::Args(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "kvotool: unknown command '%s'\n", argv[1]);
    return Usage(stderr);
}
