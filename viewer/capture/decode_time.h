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

// Turns stamps into ticks since the capture's start: down-counting timers are
// flipped, empty records get their predecessor's stamp plus 1, coarse stamps
// lose bit 31, fine stamps are unwrapped at the period and made relative to the
// first record. Each record's `time` receives its tick count as an exact
// number (it may exceed 32 bits after unwrapping); `stamp` keeps its low 32 bits.
void StampsToTicks(std::span<EventRecord> records, const ClockSettings& clock);

// Turns the tick counts left in `time` by StampsToTicks into seconds. Returns
// the smallest step between events (starting from 1 s, not yet clamped).
double TicksToSeconds(std::span<EventRecord> records, const ClockSettings& clock);

// Shortens every gap between consecutive events to at most kLongestIdleGap,
// moving all later events with it.
void CompressIdleGaps(std::span<EventRecord> records);

// Shifts all times so that the last event lies at the kernel's elapsed time,
// when that is later than the last event.
void AlignEnd(std::span<EventRecord> records, const ClockSettings& clock);

// Replaces a time that is not strictly between its neighbours' by the mean of
// the neighbours'. Returns the InternalError bits found.
uint32_t RepairOrder(std::span<EventRecord> records);

}  // namespace kvo
