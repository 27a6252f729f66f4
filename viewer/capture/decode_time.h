#pragma once
// Turns the raw time stamps of decoded records into seconds since the start of
// the capture, under the capture's clock mode, and repairs their order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "viewer/capture/event_record.h"

namespace kvo {

// InternalError bits of the order repair.
inline constexpr uint32_t kInternalErrorEarlierThanPredecessor = 0x10;
inline constexpr uint32_t kInternalErrorNotBeforeSuccessor = 0x20;

// Smallest minInterval ever reported, in seconds.
inline constexpr double kMinimumInterval = 1e-8;
// Longest idle gap kept when gaps are compressed, in seconds.
inline constexpr double kLongestIdleGap = 0.1;

// The time-stamp timer of the target and the kernel's clock.
struct ClockSettings {
    bool countsDown = false;       // the time-stamp timer counts down
    uint32_t frequency = 1;        // timer counts per second
    uint32_t period = 0xFFFFFFFF;  // count at which the timer wraps; 0xFFFFFFFF: no wrap handling
    uint32_t mode = 1;             // 3: coarse stamps; every other mode reads fine stamps
    uint32_t elapsedTicks = 0;     // the kernel's elapsed-time counter at capture
    uint32_t tickRate = 0;         // kernel ticks per second (0: unknown)

    // Coarse stamps (mode 3) count in groups; all other modes are unwrapped
    // and aligned to the kernel's elapsed time.
    bool Coarse() const { return mode == 3; }
};

// Turns stamps into ticks since the capture's start, one record at a time in
// buffer order: down-counting timers are flipped, empty records get their
// predecessor's stamp plus 1, coarse stamps lose bit 31, fine stamps are
// unwrapped at the period and made relative to the first record. Each record's
// `time` receives its tick count as an exact number (it may exceed 32 bits
// after unwrapping); `stamp` keeps its low 32 bits.
class TickCounter {
  public:
    explicit TickCounter(const ClockSettings& clock);
    void Apply(EventRecord& record) {
        const uint64_t ticks = Ticks(record.type, record.stamp);
        record.stamp = static_cast<uint32_t>(ticks);
        record.time = static_cast<double>(ticks);
    }
    void Apply(std::span<EventRecord> block);
    // The ticks of the next record, given its kind and raw stamp; inline, as
    // the decoder calls it for every record.
    inline uint64_t Ticks(uint16_t kind, uint32_t stamp);

  private:
    ClockSettings clock_;
    bool unwrap_;
    bool first_ = true;
    uint32_t previousStamp_ = 0;  // predecessor's stamp, for empty records
    uint32_t previousRaw_ = 0;    // predecessor's stamp before unwrapping
    uint64_t total_ = 0;          // unwrapped ticks
    uint64_t firstTicks_ = 0;
};

// Fine stamps: turns the tick count left in `time` into seconds, one record at
// a time, and tracks the smallest step between events (starting from 1 s).
class FineSeconds {
  public:
    explicit FineSeconds(const ClockSettings& clock);
    void Apply(EventRecord& record) { record.time = Seconds(record.time); }
    void Apply(std::span<EventRecord> block);
    // Seconds of the next record from its ticks.
    double Seconds(double ticks) {
        const double time = ticks / frequency_;
        minInterval_ = std::min(minInterval_, time - previous_);
        previous_ = time;
        return time;
    }
    double MinInterval() const { return minInterval_; }

  private:
    double frequency_;
    double previous_ = -1.0;
    double minInterval_ = 1.0;
};

// Shortens every gap between consecutive events to at most kLongestIdleGap,
// moving all later events with it; one record at a time, in order. Gaps are
// measured on the uncompressed times (compression keeps every shorter gap),
// and every record loses the total taken out so far through one subtraction,
// so records that share a stamp keep identical times.
class IdleGapCompressor {
  public:
    void Apply(EventRecord& record) { record.time = Compress(record.time); }
    void Apply(std::span<EventRecord> block);
    // The compressed time of the next record.
    double Compress(double time) {
        // The first record has no predecessor: its gap reads as -infinity.
        const double gap = time - previous_;
        if (gap > kLongestIdleGap)
            removed_ += gap - kLongestIdleGap;
        previous_ = time;
        return time - removed_;
    }

  private:
    double previous_ = std::numeric_limits<double>::infinity();  // predecessor's uncompressed time
    double removed_ = 0.0;                                       // time taken out so far
};

// The time the last of a run of records will get before the end shift, fed
// each record's kind and raw stamp in order. Only compressed times depend on
// the records before them, so without compression just the last record's
// ticks become seconds.
class LastTimeFinder {
  public:
    LastTimeFinder(const TickCounter& ticks,
                   const FineSeconds& fine,
                   const IdleGapCompressor& gaps,
                   bool compress)
        : ticks_(ticks), fine_(fine), gaps_(gaps), compress_(compress) {}

    // Returns the records fed so far.
    std::size_t Add(uint16_t kind, uint32_t stamp) {
        lastTicks_ = ticks_.Ticks(kind, stamp);
        if (compress_)
            lastTime_ = gaps_.Compress(fine_.Seconds(static_cast<double>(lastTicks_)));
        return ++count_;
    }
    std::size_t Count() const { return count_; }
    // 0 when no record was fed.
    double Time() {
        if (!compress_ && count_ != 0)
            return fine_.Seconds(static_cast<double>(lastTicks_));
        return lastTime_;
    }

  private:
    TickCounter ticks_;
    FineSeconds fine_;
    IdleGapCompressor gaps_;
    bool compress_;
    uint64_t lastTicks_ = 0;
    double lastTime_ = 0.0;
    std::size_t count_ = 0;
};

inline uint64_t TickCounter::Ticks(uint16_t kind, uint32_t stamp) {
    if (clock_.countsDown)
        stamp = clock_.period - std::min(stamp, clock_.period);
    if (kind == kEventEmpty) {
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
    return ticks;
}

// The same over a whole array.
void StampsToTicks(std::span<EventRecord> records, const ClockSettings& clock);

// Turns the tick counts left in `time` by StampsToTicks into seconds; coarse
// stamps are spread evenly over their tick. Returns the smallest step between
// events (starting from 1 s, not yet clamped).
double TicksToSeconds(std::span<EventRecord> records, const ClockSettings& clock);

// Coarse stamps: spreads `group`, records that share one stamp, evenly over
// it (an LSR that an ISR exit started stays just after the exit). Returns
// the step between them.
double SpreadCoarseStamp(std::span<EventRecord> group, const ClockSettings& clock);

void CompressIdleGaps(std::span<EventRecord> records);

// The shift that puts the last event at the kernel's elapsed time, when that
// is later than the last event; 0 otherwise.
double EndShift(std::span<const EventRecord> records, const ClockSettings& clock);
// The same for a last event at `lastTime`.
double EndShift(double lastTime, const ClockSettings& clock);

// Adds EndShift to every time.
void AlignEnd(std::span<EventRecord> records, const ClockSettings& clock);

// Adds `shift` to every time, then replaces a time that is not strictly
// between its neighbours' by the mean of the neighbours'. Returns the
// InternalError bits found.
uint32_t RepairOrder(std::span<EventRecord> records, double shift = 0.0);

}  // namespace kvo
