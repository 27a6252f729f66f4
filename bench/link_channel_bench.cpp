// Requests per second through the command channel, against the floor of a
// bare round trip on two named semaphores.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "viewer/kernel/simulated_target.h"
#include "viewer/link/command_channel.h"
#include "viewer/link/link_server.h"
#include "viewer/link/named_event.h"
#include "viewer/link/object_names.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

constexpr uint32_t kBase = 0x20000000;
constexpr uint32_t kImageSize = 0x10000;

std::string PrivateName(const char* what) {
    // The process id keeps the names of concurrent runs apart.
    return StrFormat("LinkBench%s%d", what, static_cast<int>(getpid()));
}

void SemaphoreRoundTrip(benchmark::State& state) {
    const std::string ping = ChannelObjectName(PrivateName("Ping"));
    const std::string pong = ChannelObjectName(PrivateName("Pong"));
    NamedEvent request;
    NamedEvent answer;
    std::string error;
    if (!request.Open(ping, &error) || !answer.Open(pong, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::atomic<bool> stop{false};
    // The peer answers each ping with a pong; the bounded wait lets it see stop and end.
    std::thread peer([&] {
        NamedEvent in;
        NamedEvent out;
        in.Open(ping, nullptr);
        out.Open(pong, nullptr);
        while (!stop.load()) {
            if (in.WaitFor(100))
                out.Signal();
        }
    });
    // One iteration is one full round trip.
    for (auto _ : state) {
        request.Signal();
        answer.Wait();
    }
    // Set after the loop; the peer leaves within one bounded wait, so join returns.
    stop = true;
    peer.join();
    state.SetItemsProcessed(state.iterations());
    // Named semaphores outlive the process unless unlinked.
    sem_unlink(ping.c_str());
    sem_unlink(pong.c_str());
}
// Real time, since most of each round trip is spent blocked.
BENCHMARK(SemaphoreRoundTrip)->UseRealTime();

void ChannelRead(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    SimulatedTarget target;
    target.AddMemory(kBase, kImageSize);
    StderrNotifier notifier;
    ChannelOptions options;
    options.suffix = PrivateName("Channel");
    options.mutexName = PrivateName("Mutex");
    options.notifier = &notifier;
    options.stopPauseMs = 0;

    LinkServer server(target, options);
    if (!server.Start()) {
        state.SkipWithError("server did not start");
        return;
    }
    // The server's options with the role changed, so client and server share suffix and mutex
    // name; set only after the server has started.
    options.role = LinkRole::kClient;
    CommandChannel client(options);
    if (!client.Initialise()) {
        state.SkipWithError("client did not start");
        return;
    }
    std::vector<uint8_t> bytes(size);
    uint32_t failures = 0;
    for (auto _ : state) {
        // A failed request is counted rather than ending the run.
        if (!client.RequestData(bytes.data(), false, kBase, size, 1000))
            ++failures;
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    state.counters["failures"] = failures;
    server.Stop();
    // Channel objects and the lock are removed after the server stops.
    RemoveChannelObjects(options.suffix);
    RemoveChannelLock(options.mutexName);
}
// A small read and a 10000-byte read.
BENCHMARK(ChannelRead)->Arg(4)->Arg(10000)->UseRealTime();

}  // namespace
}  // namespace kvo
