// Reads through the bridge to QEMU's gdbstub, against the same reads straight
// over the GDB remote protocol: what the command channel and the bridge add
// to a round trip to a real GDB server; and a whole capture taken from the
// board (the simulated 5.2 image in its RAM). Needs qemu-system-arm.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/kvotool/bridge/elf_symbol_table.h"
#include "tools/kvotool/bridge/gdb_remote_client.h"
#include "tools/kvotool/bridge/gdb_target_port.h"
#include "tools/kvotool/bridge/target_capture.h"
#include "tools/kvotool/bridge/tcp_stream.h"
#include "tools/kvotool/sim/trace_image.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/link/command_channel.h"
#include "viewer/link/link_server.h"
#include "viewer/link/object_names.h"
#include "viewer/platform/byte_order.h"

namespace kvo {
namespace {

constexpr uint32_t kRam = 0x20000000;
constexpr char kQemu[] = "/usr/bin/qemu-system-arm";

uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// The simulated 5.2 image with its trace, as the board's RAM holds it.
SimulatedTarget& Image() {
    static SimulatedTarget image;
    static const bool built = sim::BuildTracedTarget({}, image).empty();
    (void)built;
    return image;
}

// An emulated Cortex-M3 board, halted, looping at 0x8 once resumed, with
// the image in its RAM.
class Qemu {
  public:
    Qemu() : port_(FreePort()) {
        const std::string fw = "/tmp/kvo-bridge-bench-fw-" + std::to_string(getpid()) + ".bin";
        const std::string ram = "/tmp/kvo-bridge-bench-ram-" + std::to_string(getpid()) + ".bin";
        std::vector<uint8_t> memory(TargetImageBuilder::kRamSize);
        Image().Peek(kRam, memory);
        std::ofstream(ram, std::ios::binary)
            .write(reinterpret_cast<const char*>(memory.data()), static_cast<long>(memory.size()));
        std::vector<uint8_t> code(12, 0);
        StoreLe32(code.data(), kRam + 0x10000);
        StoreLe32(code.data() + 4, 0x9);
        StoreLe16(code.data() + 8, 0xE7FE);
        std::ofstream(fw, std::ios::binary)
            .write(reinterpret_cast<const char*>(code.data()), static_cast<long>(code.size()));
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string gdb = "tcp:127.0.0.1:" + std::to_string(port_);
            const std::string loader = "loader,file=" + fw + ",addr=0x0";
            const std::string ramLoader = "loader,file=" + ram + ",addr=0x20000000";
            execl(kQemu, kQemu, "-M", "mps2-an385", "-nographic", "-monitor", "none", "-serial",
                  "none", "-S", "-gdb", gdb.c_str(), "-device", loader.c_str(), "-device",
                  ramLoader.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until its gdbstub listens (at most 5 s).
        for (int i = 0; i < 100 && pid_ > 0; ++i) {
            bridge::TcpStream probe;
            if (probe.Connect("127.0.0.1", port_, bridge::Deadline(100)).empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::remove(fw.c_str());
        std::remove(ram.c_str());
    }
    ~Qemu() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    uint16_t Port() const { return port_; }
    bool Started() const { return pid_ > 0 && access(kQemu, X_OK) == 0; }

  private:
    uint16_t port_;
    pid_t pid_ = -1;
};

// One board for the whole run; each benchmark attaches in turn.
Qemu& Board() {
    static Qemu qemu;
    return qemu;
}

void DirectGdbRead(benchmark::State& state) {
    Qemu& qemu = Board();
    bridge::GdbRemoteClient client;
    if (!qemu.Started() ||
        !client.Connect("127.0.0.1", qemu.Port(), bridge::Deadline(5000)).empty()) {
        state.SkipWithError("no QEMU");
        return;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (client.ReadMemory(kRam, bytes, bridge::Deadline(1000)) != bridge::GdbStatus::kOk) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DirectGdbRead)->Arg(4)->Arg(256)->Arg(4096)->UseRealTime();

// The viewer's request over the channel, the bridge's port, the GDB server.
void ChannelReadThroughBridge(benchmark::State& state) {
    Qemu& qemu = Board();
    bridge::ElfSymbolTable noSymbols;
    bridge::GdbTargetPort port({"127.0.0.1", qemu.Port(), state.range(1) != 0}, noSymbols);
    if (!qemu.Started() || !port.Connect(5000)) {
        state.SkipWithError("no QEMU");
        return;
    }
    ChannelOptions options;
    options.suffix = "BridgeBench" + std::to_string(getpid());
    options.mutexName = options.suffix + "Lock";
    options.stopPauseMs = 0;
    LinkServer server(port, options);
    options.role = LinkRole::kClient;
    CommandChannel client(options);
    if (!server.Start() || !client.Initialise()) {
        state.SkipWithError("no channel");
        return;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (!client.RequestData(bytes.data(), false, kRam, static_cast<uint32_t>(bytes.size()),
                                kReadTimeoutMs)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    server.Stop();
    RemoveChannelObjects(options.suffix);
    RemoveChannelLock(options.mutexName);
}
BENCHMARK(ChannelReadThroughBridge)
    ->Args({4, 0})
    ->Args({256, 0})
    ->Args({4096, 0})
    ->Args({4, 1})
    ->ArgNames({"bytes", "halt"})
    ->UseRealTime();

// The board's memory through the GDB port, the image's symbols (as the
// firmware's ELF would give them).
class BoardPort final : public TargetPort {
  public:
    explicit BoardPort(bridge::GdbTargetPort& gdb) : gdb_(gdb) {}
    bool IsUp() const override { return gdb_.IsUp(); }
    bool Read(uint32_t address, std::span<uint8_t> out, uint32_t space, uint32_t ms) override {
        return gdb_.Read(address, out, space, ms);
    }
    bool Write(uint32_t address, std::span<const uint8_t> in, uint32_t ms) override {
        return gdb_.Write(address, in, ms);
    }
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t) override {
        return Image().Symbol(name.substr(name.rfind(' ') + 1));
    }

  private:
    bridge::GdbTargetPort& gdb_;
};

// What `kvotool capture --gdb` does once connected: the kernel start-up,
// the handle and task tables and the trace, with or without halting the
// board for each request.
void CaptureFromBoard(benchmark::State& state) {
    Qemu& qemu = Board();
    bridge::ElfSymbolTable noSymbols;
    bridge::GdbTargetPort gdb({"127.0.0.1", qemu.Port(), state.range(0) != 0}, noSymbols);
    if (!qemu.Started() || !gdb.Connect(5000)) {
        state.SkipWithError("no QEMU");
        return;
    }
    BoardPort port(gdb);
    RecordingNotifier notifier;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const bridge::TargetCaptureResult taken = bridge::TargetCapture(port, notifier).Take();
        if (!taken.ok) {
            state.SkipWithError(taken.error.c_str());
            break;
        }
        bytes = taken.bytesRead;
    }
    state.counters["trace_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(CaptureFromBoard)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"halt"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvo
