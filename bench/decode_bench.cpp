// Decoding speed of a large captured event buffer, beside the time of one plain
// copy of the same raw bytes (the memory-bandwidth floor).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/decode_pairing.h"
#include "viewer/platform/byte_order.h"

namespace kvo {
namespace {

constexpr std::size_t kRecords = 1000000;

// Appends 32-bit words in little-endian order to a growing byte vector.
class Writer {
  public:
    void Word(uint32_t w) {
        // The old size is the offset of the new word: the vector grows by four bytes and the word
        // is stored in them.
        const std::size_t at = bytes.size();
        bytes.resize(at + 4);
        StoreLe32(bytes.data() + at, w);
    }
    std::vector<uint8_t> bytes;
};

// A word-format buffer of `count` records: task switches, service calls with
// up to four parameters and their returns, interrupts and LSRs, from eight
// tasks, with a wrapping timer.
std::vector<uint8_t> MakeWordBuffer(std::size_t count) {
    // The fixed seed makes the buffer the same on every run, so all benchmarks and all runs decode
    // identical input.
    std::mt19937 rng(7);
    Writer w;
    // Records run from three to eight words; reserving five words per record avoids most regrowth.
    w.bytes.reserve(count * 20);
    uint32_t stamp = 0;
    uint32_t task = 0x1000;
    int openCalls = 0;
    // Advances the stamp by 1 to 200 and wraps it at 48000, the clock period in BenchSettings:
    // 47950 plus 100 gives 50.
    auto next = [&]() {
        stamp = (stamp + 1 + rng() % 200) % 48000;
        return stamp;
    };
    for (std::size_t i = 0; i < count; ++i) {
        // Pick 0 is a task switch, 1 to 3 always a service call, 4 and 5 a return unless no call
        // is open, and 6 to 9 the interrupt and LSR records.
        const uint32_t pick = rng() % 10;
        if (pick == 0) {
            task = 0x1000 + 0x100 * (rng() % 8);
            w.Word(0x55550A04);
            w.Word(next());
            w.Word(task);
            w.Word(0x10);
        } else if (pick <= 3 || (pick <= 5 && openCalls == 0)) {
            const uint32_t params = rng() % 5;
            // The header's low byte equals the number of words the record writes, header included:
            // two parameters give 0x55550706 and six words.
            w.Word(0x55550700 | (4 + params));
            w.Word(task);
            // The parameter count sits from bit 12 up, with a value below 0xC0 in the bits beneath
            // it.
            w.Word((params << 12) | (rng() % 0xC0));
            for (uint32_t p = 0; p < params; ++p)
                w.Word(rng());
            w.Word(next());
            ++openCalls;
        } else if (pick <= 5) {
            w.Word(0x55550805);
            w.Word(next());
            w.Word(task);
            w.Word(0);
            w.Word(rng() % 4);
            --openCalls;
        } else if (pick == 6) {
            w.Word(0x55550304);
            w.Word(task);
            w.Word(0x77);
            w.Word(next());
        } else if (pick == 7) {
            w.Word(0x55550403);
            w.Word(next());
            w.Word(0x77);
        } else if (pick == 8) {
            w.Word(0x55550504);
            w.Word(task);
            w.Word(0x88);
            w.Word(next());
        } else {
            w.Word(0x55550603);
            w.Word(next());
            w.Word(0x88);
        }
    }
    return w.bytes;
}

// Only the clock mode varies between benchmarks; 48000000 over a period of 48000 gives 1000
// periods a second, the same as tickRate.
DecodeSettings BenchSettings(uint32_t mode) {
    DecodeSettings s;
    s.kernelVersion = 0x520;
    s.recordCount = kRecords;
    s.eventBufferSize = 65536;
    s.nullTask = 0x0F00;
    s.clock.mode = mode;
    s.clock.frequency = 48000000;
    s.clock.period = 48000;
    s.clock.elapsedTicks = 100000;
    s.clock.tickRate = 1000;
    return s;
}

// Built once, on first use, and shared, so generating the buffer stays out of every timed loop.
const std::vector<uint8_t>& Buffer() {
    static const std::vector<uint8_t> buffer = MakeWordBuffer(kRecords);
    return buffer;
}

void BM_CopyRawBuffer(benchmark::State& state) {
    const std::vector<uint8_t>& raw = Buffer();
    // The destination is allocated before the loop, so its pages are touched once and the loop
    // times the copy alone.
    std::vector<uint8_t> copy(raw.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), raw.data(), raw.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * raw.size());
}
BENCHMARK(BM_CopyRawBuffer)->Unit(benchmark::kMillisecond);

void BM_DecodeFineClock(benchmark::State& state) {
    const std::vector<uint8_t>& raw = Buffer();
    const DecodeSettings settings = BenchSettings(1);
    std::size_t records = 0;
    for (auto _ : state) {
        // A fresh result each iteration, so the array's allocation is part of the time.
        DecodedEvents out = DecodeEventBuffer(settings, raw, nullptr);
        records = out.records.size();
        benchmark::DoNotOptimize(out.records.data());
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * raw.size());
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_DecodeFineClock)->Unit(benchmark::kMillisecond);

// A re-loaded capture: the previous array lends its memory, as the session's
// capture does on every refresh.
void BM_DecodeFineClockReusingArray(benchmark::State& state) {
    const std::vector<uint8_t>& raw = Buffer();
    const DecodeSettings settings = BenchSettings(1);
    DecodedEvents out;
    for (auto _ : state) {
        // This overload fills the given result, reusing the memory left by the previous iteration.
        DecodeEventBuffer(settings, raw, nullptr, out);
        benchmark::DoNotOptimize(out.records.data());
    }
    state.SetItemsProcessed(state.iterations() * out.records.size());
    state.SetBytesProcessed(state.iterations() * raw.size());
}
BENCHMARK(BM_DecodeFineClockReusingArray)->Unit(benchmark::kMillisecond);

// The goal in one figure: the fastest re-load decode against the fastest copy
// of the raw buffer, measured side by side in the same run ("x_copy").
void BM_DecodeAgainstCopy(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<uint8_t>& raw = Buffer();
    const DecodeSettings settings = BenchSettings(1);
    std::vector<uint8_t> copy(raw.size());
    DecodedEvents out;
    // A decode before the loop gives the array the size of an earlier load, so even the first
    // timed decode reuses memory.
    DecodeEventBuffer(settings, raw, nullptr, out);  // the array of an earlier load
    double fastestDecode = 1e9;
    double fastestCopy = 1e9;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::memcpy(copy.data(), raw.data(), raw.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const Clock::time_point copied = Clock::now();
        DecodeEventBuffer(settings, raw, nullptr, out);
        benchmark::DoNotOptimize(out.records.data());
        const Clock::time_point decoded = Clock::now();
        const double copySeconds = std::chrono::duration<double>(copied - start).count();
        const double decodeSeconds = std::chrono::duration<double>(decoded - copied).count();
        fastestCopy = std::min(fastestCopy, copySeconds);
        fastestDecode = std::min(fastestDecode, decodeSeconds);
        // Only the decode time is reported to the framework; the copy time is kept only for the
        // x_copy minimum.
        state.SetIterationTime(decodeSeconds);
    }
    state.SetItemsProcessed(state.iterations() * out.records.size());
    // A ratio of the two minima: a fastest decode of 6 ms against a fastest copy of 2 ms gives
    // 3.0.
    state.counters["x_copy"] = fastestDecode / fastestCopy;
    state.counters["fastest_ms"] = fastestDecode * 1e3;
    state.counters["records_per_s"] =
        static_cast<double>(out.records.size()) / std::max(fastestDecode, 1e-9);
}
BENCHMARK(BM_DecodeAgainstCopy)->Unit(benchmark::kMillisecond)->UseManualTime();

// One copy of the raw buffer into fresh memory, page faults included: the
// floor for a decode that must fill a new array.
void BM_CopyRawBufferFresh(benchmark::State& state) {
    const std::vector<uint8_t>& raw = Buffer();
    for (auto _ : state) {
        // Building a new vector each iteration makes it allocate and fault in fresh pages, unlike
        // BM_CopyRawBuffer.
        std::vector<uint8_t> copy(raw.begin(), raw.end());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * raw.size());
}
BENCHMARK(BM_CopyRawBufferFresh)->Unit(benchmark::kMillisecond);

void BM_DecodeCoarseClock(benchmark::State& state) {
    const std::vector<uint8_t>& raw = Buffer();
    const DecodeSettings settings = BenchSettings(3);
    std::size_t records = 0;
    for (auto _ : state) {
        DecodedEvents out = DecodeEventBuffer(settings, raw, nullptr);
        records = out.records.size();
        benchmark::DoNotOptimize(out.records.data());
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_DecodeCoarseClock)->Unit(benchmark::kMillisecond);

// Pairing alone when almost every return lacks its call: must stay linear.
void BM_PairUnmatchedReturns(benchmark::State& state) {
    std::vector<EventRecord> records(kRecords);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // One record in a thousand is a call and the rest are returns on the same handle, so 999
        // of every 1000 returns have no call to pair with.
        records[i].type = (i % 1000 == 0) ? kEventSsrEntry : kEventSsrExit;
        records[i].handle = 0x1000;
    }
    for (auto _ : state) {
        PairReturnsWithCalls(records, 146);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PairUnmatchedReturns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvo
