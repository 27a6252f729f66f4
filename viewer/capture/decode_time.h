#pragma once
// Turns the raw time stamps of decoded records into seconds since the start of
// the capture, under the capture's clock mode, and repairs their order.

#include <cstdint>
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
    void Apply(EventRecord& record);
    void Apply(std::span<EventRecord> block);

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
    void Apply(EventRecord& record);
    void Apply(std::span<EventRecord> block);
    double MinInterval() const { return minInterval_; }

  private:
    double frequency_;
    double previous_ = -1.0;
    double minInterval_ = 1.0;
};

// Shortens every gap between consecutive events to at most kLongestIdleGap,
// moving all later events with it; one record at a time, in order.
class IdleGapCompressor {
  public:
    void Apply(EventRecord& record);
    void Apply(std::span<EventRecord> block);

  private:
    bool first_ = true;
    double previous_ = 0.0;  // predecessor's time after compression
    double removed_ = 0.0;   // time taken out so far
};

// The same over a whole array.
void StampsToTicks(std::span<EventRecord> records, const ClockSettings& clock);

// Turns the tick counts left in `time` by StampsToTicks into seconds; coarse
// stamps are spread evenly over their tick. Returns the smallest step between
// events (starting from 1 s, not yet clamped).
double TicksToSeconds(std::span<EventRecord> records, const ClockSettings& clock);

void CompressIdleGaps(std::span<EventRecord> records);

// The shift that puts the last event at the kernel's elapsed time, when that
// is later than the last event; 0 otherwise.
double EndShift(std::span<const EventRecord> records, const ClockSettings& clock);

// Adds EndShift to every time.
void AlignEnd(std::span<EventRecord> records, const ClockSettings& clock);

// Adds `shift` to every time, then replaces a time that is not strictly
// between its neighbours' by the mean of the neighbours'. Returns the
// InternalError bits found.
uint32_t RepairOrder(std::span<EventRecord> records, double shift = 0.0);

}  // namespace kvo
