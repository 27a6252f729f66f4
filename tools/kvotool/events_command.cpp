// kvotool events FILE.kvo [--hide CLASS,...]: the event listing as the event
// buffer window saves it ("\r\n" after each line), on standard output.
// Messages shown while loading go to standard error.

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/kvotool/capture_exit_code.h"
#include "tools/kvotool/commands.h"
#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"

namespace kvo::tool {

namespace {

constexpr const char* kUsage =
    "usage: kvotool events FILE.kvo [--hide task,lsr,isr,ssr,portal,error,invoke,user]\n"
    "\n"
    "The event listing of a capture, byte for byte what the event buffer window saves.\n"
    "--hide leaves out the named classes of events. Messages go to standard error.\n"
    "\n"
    "Exit status: 0 listed, 1 rejected capture, 2 cannot be opened or bad arguments.\n";

// Switches off each class named in a comma-separated list.
bool Hide(const std::string& list, EventSwitches& switches) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!switches.Set(name, false)) {
            std::fprintf(stderr, "kvotool events: unknown class '%s'\n", name.c_str());
            return false;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

}  // namespace

int RunEvents(const Args& args) {
    std::string file;
    EventSwitches switches;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--hide" && i + 1 < args.size()) {
            if (!Hide(args[++i], switches))
                return 2;
        } else if (arg.rfind("--hide=", 0) == 0) {
            if (!Hide(arg.substr(7), switches))
                return 2;
        } else if (file.empty() && !arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (file.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    StderrNotifier notifier;
    EventTrace trace(notifier);
    // The listing needs the records only, each just once: the file is mapped
    // and decoded block by block, each block listed as it comes.
    trace.SetReadScope({.keepRawBuffer = false, .buildLines = false});
    const ReadStatus status = trace.OpenDataFile(file);
    if (!Loaded(status))
        return CaptureExitCode(status);
    CaptureTextSources sources(trace);
    EventText text(trace, sources.handles(), sources.errors());
    const bool written = StreamEventListing(trace, text, switches, [](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    });
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace kvo::tool
