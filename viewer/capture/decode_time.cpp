/*
 * Implements the clock stages: span overloads loop each record through the per-record stages,
 * TicksToSeconds picks FineSeconds or spreads each run of equal coarse stamps, EndShift and
 * AlignEnd move times toward the kernel's elapsed time, and RepairOrder shifts and smooths
 * out-of-order times in one pass.
 */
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

TickCounter::TickCounter(const ClockSettings& clock)
    : clock_(clock), unwrap_(!clock.Coarse() && clock.period != kNoWrapHandling) {}

void TickCounter::Apply(std::span<EventRecord> block) {
    for (EventRecord& record : block)
        Apply(record);
}

FineSeconds::FineSeconds(const ClockSettings& clock) : frequency_(CountsPerSecond(clock)) {}

void FineSeconds::Apply(std::span<EventRecord> block) {
    for (EventRecord& record : block)
        Apply(record);
}

void IdleGapCompressor::Apply(std::span<EventRecord> block) {
    for (EventRecord& record : block)
        Apply(record);
}

void StampsToTicks(std::span<EventRecord> records, const ClockSettings& clock) {
    TickCounter(clock).Apply(records);
}

double TicksToSeconds(std::span<EventRecord> records, const ClockSettings& clock) {
    if (!clock.Coarse()) {
        FineSeconds seconds(clock);
        seconds.Apply(records);
        return seconds.MinInterval();
    }
    double minInterval = 1.0;
    std::size_t i = 0;
    // Runs of consecutive equal stamps are spread as groups: stamps 5, 5, 5, 6 give groups of 3
    // and 1.
    while (i < records.size()) {
        const uint32_t stamp = records[i].stamp;
        std::size_t end = i + 1;
        while (end < records.size() && records[end].stamp == stamp)
            ++end;
        minInterval = std::min(minInterval, SpreadCoarseStamp(records.subspan(i, end - i), clock));
        i = end;
    }
    return minInterval;
}

// group must not be empty. E.g. frequency 1000, four records at stamp 2000: start 2.0 s, step 1 /
// 4000, times 2.0, 2.00025, 2.0005, 2.00075. An LSR after an ISR exit takes the exit's time plus
// 1e-7 without advancing running, so the record after it takes the next step.
double SpreadCoarseStamp(std::span<EventRecord> group, const ClockSettings& clock) {
    const double frequency = CountsPerSecond(clock);
    const double step = 1.0 / (static_cast<double>(group.size()) * frequency);
    double running = static_cast<double>(group.front().stamp) / frequency;
    group[0].time = running;
    for (std::size_t k = 1; k < group.size(); ++k) {
        if (group[k].type == kEventLsrEnter && group[k - 1].type == kEventIsrExit) {
            group[k].time = running + kLsrAfterIsrOffset;
        } else {
            running += step;
            group[k].time = running;
        }
    }
    return step;
}

void CompressIdleGaps(std::span<EventRecord> records) {
    IdleGapCompressor().Apply(records);
}

double EndShift(std::span<const EventRecord> records, const ClockSettings& clock) {
    return records.empty() ? 0.0 : EndShift(records.back().time, clock);
}

double EndShift(double lastTime, const ClockSettings& clock) {
    if (clock.tickRate == 0)
        return 0.0;
    // E.g. 5000 elapsed ticks at 1000 per second and a last event at 3.2 s give a shift of 1.8 s;
    // a negative result becomes 0.
    const double shift = static_cast<double>(clock.elapsedTicks) / clock.tickRate - lastTime;
    return shift > 0 ? shift : 0.0;
}

void AlignEnd(std::span<EventRecord> records, const ClockSettings& clock) {
    const double shift = EndShift(records, clock);
    if (shift == 0.0)
        return;
    for (EventRecord& record : records)
        record.time += shift;
}

uint32_t RepairOrder(std::span<EventRecord> records, double shift) {
    const std::size_t count = records.size();
    if (count == 0)
        return 0;
    // The shift is applied one record ahead of the repair, so that both run
    // in one pass; the three times in play stay in registers.
    double before = records[0].time + shift;
    records[0].time = before;
    if (count == 1)
        return 0;
    double time = records[1].time + shift;
    uint32_t internalError = 0;
    for (std::size_t i = 1; i + 1 < count; ++i) {
        const double after = records[i + 1].time + shift;
        // The negated tests also catch NaN; an equal time is replaced without setting bit 0x10.
        // E.g. 1.0, 0.5, 2.0: 0.5 sets 0x10 and becomes 1.5.
        if (!(time > before)) {
            if (time < before)
                internalError |= kInternalErrorEarlierThanPredecessor;
            time = (before + after) / 2;
        }
        if (!(time < after)) {
            internalError |= kInternalErrorNotBeforeSuccessor;
            time = (before + after) / 2;
        }
        records[i].time = time;
        before = time;
        time = after;
    }
    // The last record only gets the shift.
    records[count - 1].time = time;
    return internalError;
}

}  // namespace kvo
