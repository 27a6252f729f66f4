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

void TickCounter::Apply(EventRecord& record) {
    uint32_t stamp = record.stamp;
    if (clock_.countsDown)
        stamp = clock_.period - std::min(stamp, clock_.period);
    if (record.type == kEventEmpty) {
        const uint64_t next = first_ ? 0 : uint64_t{previousStamp_} + 1;
        stamp = next > clock_.period ? 0 : static_cast<uint32_t>(next);
    }
    previousStamp_ = stamp;

    uint64_t ticks;
    if (clock_.Coarse()) {
        ticks = stamp & 0x7FFFFFFFu;
    } else if (unwrap_) {
        // A stamp beyond the period (damaged data) counts as no time passing.
        const uint64_t period = clock_.period;
        uint64_t delta = 0;
        if (stamp >= previousRaw_)
            delta = stamp - previousRaw_;
        else if (period + stamp >= previousRaw_)
            delta = period - previousRaw_ + stamp;
        total_ += delta;
        previousRaw_ = stamp;
        if (first_)
            firstTicks_ = total_;
        ticks = total_ - firstTicks_;
    } else {
        // Without wrap handling a free-running 32-bit counter still survives
        // one wrap through modular subtraction.
        if (first_)
            firstTicks_ = stamp;
        ticks = static_cast<uint32_t>(stamp - static_cast<uint32_t>(firstTicks_));
    }
    first_ = false;
    record.stamp = static_cast<uint32_t>(ticks);
    record.time = static_cast<double>(ticks);
}

void TickCounter::Apply(std::span<EventRecord> block) {
    for (EventRecord& record : block)
        Apply(record);
}

FineSeconds::FineSeconds(const ClockSettings& clock) : frequency_(CountsPerSecond(clock)) {}

void FineSeconds::Apply(EventRecord& record) {
    record.time /= frequency_;
    minInterval_ = std::min(minInterval_, record.time - previous_);
    previous_ = record.time;
}

void FineSeconds::Apply(std::span<EventRecord> block) {
    for (EventRecord& record : block)
        Apply(record);
}

void IdleGapCompressor::Apply(EventRecord& record) {
    record.time -= removed_;
    if (!first_) {
        const double gap = record.time - previous_;
        if (gap > kLongestIdleGap) {
            const double excess = gap - kLongestIdleGap;
            record.time -= excess;
            removed_ += excess;
        }
    }
    first_ = false;
    previous_ = record.time;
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
    const double frequency = CountsPerSecond(clock);
    double minInterval = 1.0;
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

void CompressIdleGaps(std::span<EventRecord> records) {
    IdleGapCompressor().Apply(records);
}

double EndShift(std::span<const EventRecord> records, const ClockSettings& clock) {
    if (records.empty() || clock.tickRate == 0)
        return 0.0;
    const double shift =
        static_cast<double>(clock.elapsedTicks) / clock.tickRate - records.back().time;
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
    if (records.empty())
        return 0;
    // The shift is applied one record ahead of the repair, so that both run
    // in one pass.
    records[0].time += shift;
    if (records.size() > 1)
        records[1].time += shift;
    uint32_t internalError = 0;
    for (std::size_t i = 1; i + 1 < records.size(); ++i) {
        records[i + 1].time += shift;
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
