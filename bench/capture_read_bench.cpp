// Reading a one-million-record capture, against a plain fread of the same
// file (the floor any reader has to pay).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "viewer/capture/capture_builder.h"
#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"

namespace {

constexpr uint32_t kRecords = 1000000;

// A capture of kRecords records: task runs with service calls and returns,
// interrupts and LSRs, as a busy target writes them. With `decodable` off the
// configuration record says the kernel keeps no event buffer, so the read
// stops after the file work (no decoding, no lines).
kvo::CaptureBuilder MakeCapture(bool decodable) {
    using B = kvo::CaptureBuilder;
    B b;
    if (!decodable)
        b.config.SetEventBufferSize(0);
    for (uint32_t t = 0; t < 8; ++t) {
        b.AddHandle(0x1000 + t, 0, "Task" + std::to_string(t));
        b.AddTask(0x1000 + t, "Task" + std::to_string(t));
    }
    b.rawBuffer.reserve(std::size_t{kRecords} * 20);
    uint32_t stamp = 0;
    uint32_t task = 0x1000;
    while (b.recordCount < kRecords) {
        switch (b.recordCount % 8) {
            case 0:
                task = 0x1000 + (b.recordCount / 8) % 8;
                b.AddRecord({B::HeaderWord(9, 4), stamp, task, 0x30});
                break;
            case 1:
                b.AddRecord({B::HeaderWord(7, 6), task, 0x22, 1, 2, stamp});
                break;
            case 2:
                b.AddRecord({B::HeaderWord(8, 5), stamp, task, 0, 0});
                break;
            case 3:
                b.AddRecord({B::HeaderWord(3, 4), task, 0x40, stamp});
                break;
            case 4:
                b.AddRecord({B::HeaderWord(2, 6), stamp, task, 0x2000, 0x50, 7});
                break;
            case 5:
                b.AddRecord({B::HeaderWord(4, 3), stamp, 0x40});
                break;
            case 6:
                b.AddRecord({B::HeaderWord(5, 4), task, 0x50, stamp});
                break;
            default:
                b.AddRecord({B::HeaderWord(6, 3), stamp, 0x50});
                break;
        }
        stamp += 37;
    }
    return b;
}

// A capture file in the temporary folder, removed when the program ends.
struct TempCapture {
    explicit TempCapture(bool decodable)
        : path(std::filesystem::temp_directory_path().string() + "/kvo-read-bench-" +
               std::to_string(getpid()) + (decodable ? "-decodable.kvo" : "-raw.kvo")) {
        MakeCapture(decodable).WriteTo(path);
    }
    ~TempCapture() { std::remove(path.c_str()); }
    std::string path;
};

const std::string& CaptureFile(bool decodable) {
    if (decodable) {
        static const TempCapture file(true);
        return file.path;
    }
    static const TempCapture file(false);
    return file.path;
}

std::size_t FileSize(const std::string& path) {
    return static_cast<std::size_t>(std::filesystem::file_size(path));
}

void BM_PlainFread(benchmark::State& state) {
    const std::string& path = CaptureFile(false);
    const std::size_t size = FileSize(path);
    for (auto _ : state) {
        std::vector<uint8_t> buffer(size);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        const std::size_t got = std::fread(buffer.data(), 1, size, f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond);

// The file work alone: every field read and checked, no decoding.
void BM_ReadDataFile(benchmark::State& state) {
    const std::string& path = CaptureFile(false);
    kvo::RecordingNotifier notifier;
    for (auto _ : state) {
        kvo::EventTrace trace(notifier);
        const kvo::ReadStatus status = trace.ReadDataFile(path);
        benchmark::DoNotOptimize(status);
        if (trace.fileRecordCount() != kRecords)
            state.SkipWithError("capture not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(path)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond);

// The whole load as the viewer runs it: read, decode, build the lines.
void BM_ReadDataFileAndDecode(benchmark::State& state) {
    const std::string& path = CaptureFile(true);
    kvo::RecordingNotifier notifier;
    for (auto _ : state) {
        kvo::EventTrace trace(notifier);
        const kvo::ReadStatus status = trace.ReadDataFile(path);
        benchmark::DoNotOptimize(status);
        if (trace.recordCount() < static_cast<int32_t>(kRecords)) {
            state.SkipWithError("capture not decoded");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(path)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_ReadDataFileAndDecode)->Unit(benchmark::kMillisecond);

}  // namespace
