// kvotool bridge: serves the viewer's command channel from a real target
// behind a GDB remote-protocol server or OpenOCD, with symbols from the
// firmware's ELF. See docs/live.md.

#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "tools/kvotool/bridge/elf_symbol_table.h"
#include "tools/kvotool/bridge/target_endpoint.h"
#include "tools/kvotool/bridge_options.h"
#include "tools/kvotool/commands.h"
#include "tools/kvotool/serve_log.h"
#include "viewer/link/link_server.h"
#include "viewer/link/object_names.h"

namespace kvo::tool {

namespace {

// The main loop wakes this often to check the stop flag, the end time, the channel and the link to
// the target.
constexpr long kTickMs = 50;
// The first attempt gets longer; later attempts inside the loop are kept short so that they barely
// delay the loop's tick.
constexpr uint32_t kFirstConnectMs = 2000;
constexpr uint32_t kBackgroundConnectMs = 200;

// The handler only stores into this atomic, and the loop reads it on each tick.
std::atomic<bool> g_stop{false};  // set from the signal handler

extern "C" void OnStopSignal(int) {
    g_stop.store(true);
}

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a socket that the server has closed then fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
}

void Sleep(long ms) {
    // For example, 50 ms becomes {0 s, 50000000 ns}, and 1500 ms becomes {1 s, 500000000 ns}.
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);  // a signal ends it early, which is wanted
}

}  // namespace

int RunBridge(const Args& args) {
    BridgeOptions options;
    const std::string problem = ParseBridgeOptions(args, options);
    // Help is printed and the command succeeds even when the parser stopped at a later bad
    // argument.
    if (options.help) {
        std::fputs(BridgeUsage().c_str(), stdout);
        return 0;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "kvotool bridge: %s\n", problem.c_str());
        std::fputs(BridgeUsage().c_str(), stderr);
        // Exit code 2 marks a usage error; 1 marks a failure at run time.
        return 2;
    }
    bridge::ElfSymbolTable symbols;
    // The port keeps a reference to this table, so the table must outlive `remote`, which it does
    // because it is declared first.
    if (const std::string failed = symbols.Load(options.endpoint.elf); !failed.empty()) {
        std::fprintf(stderr, "kvotool bridge: %s\n", failed.c_str());
        return 1;
    }

    InstallStopHandlers();
    ServeLog log;
    log.Line("bridge: " + std::to_string(symbols.Size()) + " symbols from " + options.endpoint.elf);
    const std::unique_ptr<bridge::RemoteTargetPort> remote = bridge::MakeTargetPort(
        options.endpoint, symbols, [&log](const std::string& line) { log.Line(line); });
    bridge::RemoteTargetPort& port = *remote;
    // The result is ignored, because the loop below tries again whenever the port is down.
    port.Connect(kFirstConnectMs);  // a server that is not up yet is tried again

    const std::string suffix = options.suffix.empty() ? kViewerSuffix : options.suffix;
    ChannelOptions channel;
    channel.suffix = suffix;
    if (!options.mutexName.empty())
        channel.mutexName = options.mutexName;
    int status = 0;
    {
        // The inner scope ends the server before the channel objects and the lock are removed
        // below.
        LinkServer server(port, channel);
        if (!server.Start()) {
            log.Line("link: could not open the command channel " + suffix);
            status = 1;
        } else {
            log.Line("link: serving on channel " + suffix);
        }
        // With seconds at 0, `end` is simply now, and the test below ignores it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
        while (status == 0 && !g_stop.load()) {
            if (options.seconds > 0 && std::chrono::steady_clock::now() >= end)
                break;
            // After Stop, Start opens the channel afresh so that the next viewer can attach.
            if (!server.Running()) {
                // The viewer closed and stopped the loop: serve the next one.
                server.Stop();
                if (!server.Start()) {
                    log.Line("link: could not open the command channel again");
                    status = 1;
                    break;
                }
                log.Line("link: serving again");
            }
            if (!port.IsUp())
                port.Connect(kBackgroundConnectMs);
            // The sleep ends early on SIGINT or SIGTERM, so the loop sees g_stop without waiting
            // out the tick.
            Sleep(kTickMs);
        }
        server.Stop();
    }
    RemoveChannelObjects(suffix);
    if (!options.mutexName.empty())
        RemoveChannelLock(options.mutexName);
    log.Line("bridge: ended");
    return status;
}

}  // namespace kvo::tool
