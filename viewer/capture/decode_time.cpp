#include "viewer/capture/decode_time.h"

#include <algorithm>

namespace kvo {

namespace {

constexpr uint32_t kNoWrapHandling = 0xFFFFFFFF;
// Offset of an LSR that an ISR exit started, inside one coarse stamp.
constexpr double kLsrAfterIsrOffset = 1e-7;

// A frequency of 0 (symbol missing) would make every time infinite.
double CountsPerSecond(const ClockSettings& clock) {
    return clock.frequency != 0 ? static_cast<double>(clock.frequency) : 1.0;
}

}  // namespace

void StampsToTicks(std::span<EventRecord> records, const ClockSettings& clock) {
    if (records.empty())
        return;
    const uint64_t period = clock.period;
    const bool unwrap = !clock.Coarse() && clock.period != kNoWrapHandling;

    uint32_t previousStamp = 0;  // predecessor's stamp, for empty records
    uint32_t previousRaw = 0;    // predecessor's stamp before unwrapping
    uint64_t total = 0;          // unwrapped ticks
    uint64_t firstTicks = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EventRecord& record = records[i];
        uint32_t stamp = record.stamp;
        if (clock.countsDown)
            stamp = clock.period - std::min(stamp, clock.period);
        if (record.type == kEventEmpty) {
            const uint64_t next = i == 0 ? 0 : uint64_t{previousStamp} + 1;
            stamp = next > period ? 0 : static_cast<uint32_t>(next);
        }
        previousStamp = stamp;

        uint64_t ticks;
        if (clock.Coarse()) {
            ticks = stamp & 0x7FFFFFFFu;
        } else if (unwrap) {
            // A stamp beyond the period (damaged data) counts as no time passing.
            const uint64_t delta = stamp >= previousRaw            ? uint64_t{stamp} - previousRaw
                                   : period + stamp >= previousRaw ? period - previousRaw + stamp
                                                                   : 0;
            total += delta;
            previousRaw = stamp;
            if (i == 0)
                firstTicks = total;
            ticks = total - firstTicks;
        } else {
            // Without wrap handling a free-running 32-bit counter still
            // survives one wrap through modular subtraction.
            if (i == 0)
                firstTicks = stamp;
            ticks = static_cast<uint32_t>(stamp - static_cast<uint32_t>(firstTicks));
        }
        record.stamp = static_cast<uint32_t>(ticks);
        record.time = static_cast<double>(ticks);
    }
}

double TicksToSeconds(std::span<EventRecord> records, const ClockSettings& clock) {
    const double frequency = CountsPerSecond(clock);
    double minInterval = 1.0;
    if (clock.Coarse()) {
        std::size_t i = 0;
        while (i < records.size()) {
            const uint32_t stamp = records[i].stamp;
            std::size_t end = i + 1;
            while (end < records.size() && records[end].stamp == stamp)
                ++end;
            // Spread the events of one coarse stamp evenly over it.
            const double step = 1.0 / (static_cast<double>(end - i) * frequency);
            double running = static_cast<double>(stamp) / frequency;
            records[i].time = running;
            for (std::size_t k = i + 1; k < end; ++k) {
                if (records[k].type == kEventLsrEnter && records[k - 1].type == kEventIsrExit) {
                    records[k].time = running + kLsrAfterIsrOffset;
                } else {
                    running += step;
                    records[k].time = running;
                }
            }
            minInterval = std::min(minInterval, step);
            i = end;
        }
        return minInterval;
    }
    double previous = -1.0;
    for (EventRecord& record : records) {
        record.time /= frequency;
        minInterval = std::min(minInterval, record.time - previous);
        previous = record.time;
    }
    return minInterval;
}

void CompressIdleGaps(std::span<EventRecord> records) {
    double removed = 0.0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        records[i].time -= removed;
        const double gap = records[i].time - records[i - 1].time;
        if (gap > kLongestIdleGap) {
            const double excess = gap - kLongestIdleGap;
            records[i].time -= excess;
            removed += excess;
        }
    }
}

void AlignEnd(std::span<EventRecord> records, const ClockSettings& clock) {
    if (records.empty() || clock.tickRate == 0)
        return;
    const double shift =
        static_cast<double>(clock.elapsedTicks) / clock.tickRate - records.back().time;
    if (shift > 0) {
        for (EventRecord& record : records)
            record.time += shift;
    }
}

uint32_t RepairOrder(std::span<EventRecord> records) {
    uint32_t internalError = 0;
    for (std::size_t i = 1; i + 1 < records.size(); ++i) {
        const double before = records[i - 1].time;
        const double after = records[i + 1].time;
        double& time = records[i].time;
        if (!(time > before)) {
            if (time < before)
                internalError |= kInternalErrorEarlierThanPredecessor;
            time = (before + after) / 2;
        }
        if (!(time < after)) {
            internalError |= kInternalErrorNotBeforeSuccessor;
            time = (before + after) / 2;
        }
    }
    return internalError;
}

}  // namespace kvo
