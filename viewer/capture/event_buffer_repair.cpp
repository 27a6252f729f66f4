#include "viewer/capture/event_buffer_repair.h"

#include "viewer/capture/event_trace.h"

namespace kvo {

// Placeholder until the decoder lands: marks the buffer decoded, no records.
void MassageEventTraceBuffer(EventTrace& trace) {
    if (trace.flags.bufferDecoded)
        return;
    trace.flags.bufferDecoded = true;
    trace.records.clear();
    trace.recordCount = 0;
}

}  // namespace kvo
