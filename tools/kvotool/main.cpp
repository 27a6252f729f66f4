// kvotool: command-line companion of the viewer.
#include <cstdio>
#include <cstring>

#include "kvo_version.h"
#include "tools/kvotool/commands.h"

namespace {

// name is matched exactly against the command word, and summary is the usage line printed after
// "kvotool ".
struct Command {
    const char* name;
    int (*run)(const kvo::tool::Args&);
    const char* summary;
};

// The order here is the order of the usage listing; Find returns the first entry whose name
// matches.
constexpr Command kCommands[] = {
    {"info", kvo::tool::RunInfo, "info FILE.kvo      summarise a capture"},
    {"events", kvo::tool::RunEvents, "events FILE.kvo    print the event listing"},
    {"stats", kvo::tool::RunStats,
     "stats FILE.kvo     the displays' figures as text, CSV or JSON, with budgets"},
    {"errors", kvo::tool::RunErrors, "errors FILE.kvo    the Event Error window's rows"},
    {"gen", kvo::tool::RunGen, "gen [options]      write a synthetic capture"},
    {"serve", kvo::tool::RunServe, "serve [options]    run the substitute debugger plug-in"},
    {"export", kvo::tool::RunExport, "export FILE.kvo    write CTF or trace-event JSON"},
    {"bridge", kvo::tool::RunBridge,
     "bridge --gdb HOST:PORT --elf FILE   serve a target behind a GDB server (or --openocd)"},
    {"capture", kvo::tool::RunCapture,
     "capture --gdb HOST:PORT --elf FILE  capture a target behind a GDB server (or --openocd)"},
};

const Command* Find(const char* name) {
    for (const Command& c : kCommands) {
        if (!std::strcmp(name, c.name))
            return &c;
    }
    return nullptr;
}

// Returns 0 when the text went to standard output because it was asked for, and 2 when it went to
// standard error because of a mistake, so callers can return it directly.
int Usage(FILE* out) {
    std::fprintf(out, "usage: kvotool COMMAND [arguments]\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  kvotool %s\n", c.summary);
    std::fprintf(out,
                 "  kvotool help [COMMAND]  this text, or the usage of one command\n"
                 "  kvotool --version       the program's version\n");
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    // A call with no command at all is an error: usage goes to standard error with status 2.
    if (argc < 2)
        return Usage(stderr);
    const char* first = argv[1];
    // --version, --help and -h are recognised only as the first argument; after a command name
    // they are passed to that command.
    if (!std::strcmp(first, "--version")) {
        std::printf("kvotool %s\n", kKvoVersion);
        return 0;
    }
    if (!std::strcmp(first, "--help") || !std::strcmp(first, "-h"))
        return Usage(stdout);
    if (!std::strcmp(first, "help")) {
        if (argc < 3)
            return Usage(stdout);
        // "help COMMAND" runs the command with the single argument --help, so it prints its own
        // usage on standard output and returns its status; any further arguments are ignored.
        if (const Command* c = Find(argv[2]))
            return c->run({"--help"});
        std::fprintf(stderr, "kvotool: unknown command '%s'\n", argv[2]);
        return Usage(stderr);
    }
    if (const Command* c = Find(first))
        return c->run(kvo::tool::Args(argv + 2, argv + argc));
    std::fprintf(stderr, "kvotool: unknown command '%s'\n", first);
    return Usage(stderr);
}
