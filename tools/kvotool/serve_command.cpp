// kvotool serve: the substitute debugger plug-in. Serves a simulated kvo
// target of a chosen kernel release over the command channel, so the viewer's
// live mode has a peer. Each time a viewer says goodbye (its stop notice) the
// server starts again and waits for the next one.

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/kvotool/commands.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/link/link_server.h"
#include "viewer/link/object_names.h"
#include "viewer/platform/notifier.h"

namespace kvo::tool {

namespace {

std::atomic<bool> g_interrupted{false};  // set from the signal handler

extern "C" void OnInterrupt(int) {
    g_interrupted.store(true);
}

struct ServeOptions {
    uint32_t kernelVersion = 0x520;
    std::string suffix = kViewerSuffix;
    std::string mutexName = kChannelMutexName;
    bool once = false;
    long seconds = 0;  // 0: until interrupted
};

int ServeUsage() {
    std::fprintf(stderr,
                 "usage: kvotool serve [--version V] [--suffix NAME] [--mutex NAME] [--once]\n"
                 "                     [--seconds N]\n"
                 "  --version V   kernel release of the simulated target: 5.2, 4.4.1 or 0x520\n"
                 "                (4.0 to 5.2; default 5.2)\n"
                 "  --suffix NAME channel name suffix (default RudProcess)\n"
                 "  --mutex NAME  channel mutex name (default the viewer's)\n"
                 "  --once        end when the first viewer stops instead of waiting for the next\n"
                 "  --seconds N   end after N seconds\n");
    return 2;
}

// "5.2" -> 0x520, "4.4.1" -> 0x441, "0x520" -> 0x520; 0 when malformed.
uint32_t ParseKernelVersion(const std::string& text) {
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
        if (errno != 0 || end == text.c_str() + 2 || *end != '\0' || value > 0xFFFF)
            return 0;
        return static_cast<uint32_t>(value);
    }
    uint32_t digits[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < 3) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return 0;
        digits[count++] = static_cast<uint32_t>(text[at++] - '0');
        if (at == text.size())
            break;
        if (text[at++] != '.')
            return 0;
    }
    if (at != text.size() || count < 2)
        return 0;
    return digits[0] << 8 | digits[1] << 4 | digits[2];
}

bool ParseServeArgs(const Args& args, ServeOptions* options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--once") {
            options->once = true;
        } else if (arg == "--version" && hasValue) {
            options->kernelVersion = ParseKernelVersion(args[++i]);
            if (options->kernelVersion < 0x400 || options->kernelVersion > 0x5FF) {
                std::fprintf(stderr, "kvotool serve: unknown kernel version '%s'\n",
                             args[i].c_str());
                return false;
            }
        } else if ((arg == "--suffix" || arg == "--mutex") && hasValue) {
            const std::string& name = args[++i];
            // Names become file names under /dev/shm and the runtime folder.
            if (name.empty() || name.size() > 64 ||
                name.find_first_of("/.\\ ") != std::string::npos) {
                std::fprintf(stderr, "kvotool serve: bad name '%s'\n", name.c_str());
                return false;
            }
            (arg == "--suffix" ? options->suffix : options->mutexName) = name;
        } else if (arg == "--seconds" && hasValue) {
            char* end = nullptr;
            const long seconds = std::strtol(args[++i].c_str(), &end, 10);
            if (*end != '\0' || seconds <= 0 || seconds > 7 * 24 * 3600) {
                std::fprintf(stderr, "kvotool serve: bad --seconds '%s'\n", args[i].c_str());
                return false;
            }
            options->seconds = seconds;
        } else {
            std::fprintf(stderr, "kvotool serve: unexpected argument '%s'\n", arg.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int RunServe(const Args& args) {
    ServeOptions options;
    if (!ParseServeArgs(args, &options))
        return ServeUsage();

    SimulatedTargetConfig config;
    config.kernelVersion = options.kernelVersion;
    SimulatedTarget target;
    if (TargetImageBuilder(config).Build(target).kernelVersion == 0) {
        std::fprintf(stderr, "kvotool serve: the simulated target does not fit\n");
        return 1;
    }

    StderrNotifier notifier;
    ChannelOptions channel;
    channel.suffix = options.suffix;
    channel.mutexName = options.mutexName;
    channel.notifier = &notifier;
    LinkServer server(target, channel);

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
    auto timeUp = [&] {
        return g_interrupted.load() ||
               (options.seconds > 0 && std::chrono::steady_clock::now() >= deadline);
    };

    std::fprintf(stderr, "kvotool serve: kernel %x.%x.%x on channel %s\n",
                 options.kernelVersion >> 8, (options.kernelVersion >> 4) & 0xF,
                 options.kernelVersion & 0xF, options.suffix.c_str());
    int status = 0;
    while (!timeUp()) {
        if (!server.Start()) {
            std::fprintf(stderr, "kvotool serve: could not open the command channel\n");
            status = 1;
            break;
        }
        while (!timeUp() && !server.WaitUntilEnded(200)) {
        }
        const bool viewerLeft = !server.Running();
        server.Stop();
        if (viewerLeft) {
            std::fprintf(stderr, "kvotool serve: the viewer stopped the link\n");
            if (options.once)
                break;
        }
    }
    server.Stop();
    return status;
}

}  // namespace kvo::tool
