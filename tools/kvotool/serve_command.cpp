// kvotool serve: the substitute debugger plug-in. Serves a simulated kvo
// target (or one loaded from an image and a symbol list) over the command
// channel, keeps the "Tracelens Live" window, writes a new capture after each
// run and tells the viewer's windows, and can start the viewer for a window
// kind. See docs/live.md.

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "tools/kvotool/commands.h"
#include "tools/kvotool/serve_log.h"
#include "tools/kvotool/serve_options.h"
#include "tools/kvotool/serve_plugin.h"
#include "tools/kvotool/serve_target_files.h"
#include "tools/kvotool/sim/trace_image.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/link/object_names.h"
#include "viewer/platform/str_format.h"

namespace kvo::tool {

namespace {

std::atomic<bool> g_interrupted{false};  // set from the signal handler

extern "C" void OnInterrupt(int) {
    g_interrupted.store(true);
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader of the log that goes away must not end the plug-in.
    signal(SIGPIPE, SIG_IGN);
}

// Fills `target` from the files or the image builder; empty text on success.
std::string BuildTarget(const ServeOptions& options, SimulatedTarget& target) {
    if (options.FromFiles()) {
        std::vector<ImageFile> images;
        for (std::size_t i = 0; i < options.images.size(); ++i)
            images.push_back(ImageFile{options.images[i], options.bases[i]});
        return LoadTargetFiles(images, options.symbols, target);
    }
    // The kernel image with a short run's trace, so `kvotool capture` can
    // be tried on it too.
    sim::TracedTargetOptions traced;
    traced.kernelVersion = options.kernelVersion;
    return sim::BuildTracedTarget(traced, target);
}

void PrintCheck(const ServeOptions& options, SimulatedTarget& target) {
    const std::vector<std::string> names = target.SymbolNames();
    std::printf("symbols: %zu\n", names.size());
    for (std::size_t i = 0; i < options.images.size(); ++i)
        std::printf("image: %s at 0x%08X\n", options.images[i].c_str(), options.bases[i]);
    if (const std::optional<TargetSymbol> version = target.Symbol("kvo_Version"))
        std::printf("kvo_Version: 0x%X\n", target.PeekU32(version->address));
    if (const std::optional<TargetSymbol> ready = target.Symbol("tl_ready"))
        std::printf("tl_ready: 0x%X\n", target.PeekU32(ready->address));
}

}  // namespace

int RunServe(const Args& args) {
    ServeOptions options;
    const std::string problem = ParseServeOptions(args, options);
    if (options.help) {
        std::fputs(ServeUsage().c_str(), stdout);
        return 0;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "kvotool serve: %s\n", problem.c_str());
        std::fputs(ServeUsage().c_str(), stderr);
        return 2;
    }

    SimulatedTarget target;
    if (const std::string failed = BuildTarget(options, target); !failed.empty()) {
        std::fprintf(stderr, "kvotool serve: %s\n", failed.c_str());
        return 1;
    }
    if (!options.saveImage.empty()) {
        const std::string failed =
            SaveTargetFiles(target, TargetImageBuilder::kRamBase, TargetImageBuilder::kRamSize,
                            options.saveImage, options.saveSymbols);
        if (!failed.empty()) {
            std::fprintf(stderr, "kvotool serve: %s\n", failed.c_str());
            return 1;
        }
        std::printf("wrote %s (base 0x%08X) and %s\n", options.saveImage.c_str(),
                    TargetImageBuilder::kRamBase, options.saveSymbols.c_str());
        return 0;
    }
    if (options.check) {
        PrintCheck(options, target);
        return 0;
    }

    InstallSignalHandlers();
    ServeLog log;
    int status = 0;
    {
        SubstitutePlugIn plugIn(options, target, log);
        status = plugIn.Run(g_interrupted);
    }
    if (options.removeObjects) {
        RemoveChannelObjects(options.suffix.empty() ? kViewerSuffix : options.suffix);
        RemoveChannelLock(options.mutexName.empty() ? kChannelMutexName : options.mutexName);
    }
    log.Line("serve: ended");
    return status;
}

}  // namespace kvo::tool
