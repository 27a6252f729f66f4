#pragma once
// Writes a capture in the trace-event JSON format: one process, a thread
// track per task, LSR and ISR line in the line list's order, a complete event
// per run of a line (who had the processor, see CpuOwnership), instant events
// for service calls and returns, errors, invokes, user events and prints with
// their texts as arguments, and a CPU usage counter per line.

#include <cstdint>
#include <string>

#include "viewer/export/listed_events.h"
#include "viewer/export/staged_output.h"

namespace kvo {

struct TraceEventTotals {
    uint64_t listed = 0;  // listed lines taken in
    uint64_t runs = 0;
    uint64_t instants = 0;
    uint64_t counters = 0;
};

// Buckets of the CPU usage counters over the capture's span.
inline constexpr int kCpuCounterBuckets = 1000;
// The process and the track of instants that happen while no line runs.
inline constexpr int kTraceProcessId = 1;
// Thread id of the line at position p of the track order.
inline constexpr int64_t TrackThreadId(int32_t position) {
    return int64_t{position} + 2;
}

void WriteTraceEventJson(const EventTrace& trace,
                         ListedEvents& events,
                         BufferedFile& out,
                         TraceEventTotals& totals);

}  // namespace kvo
