#include "viewer/capture/event_buffer_repair.h"

#include <utility>

#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/event_trace.h"

namespace kvo {

void MassageEventTraceBuffer(EventTrace& trace) {
    if (trace.flags.bufferDecoded)
        return;
    trace.flags.bufferDecoded = true;

    const DecodeSettings settings = DecodeSettings::FromCapture(
        trace.config, trace.kernelVersion, trace.tracelensVersion, trace.fileRecordCount);
    // The previous capture's array lends its memory to this one.
    DecodedEvents decoded;
    decoded.records = std::move(trace.records);
    DecodeEventBuffer(settings, trace.RawBuffer(), &trace.notifier(), decoded);

    // Everything below belongs to this capture alone: nothing of a previous
    // capture's decoding may survive, even when no record was found.
    trace.records = std::move(decoded.records);
    trace.recordCount = static_cast<int32_t>(trace.records.size());
    trace.minInterval = decoded.minInterval;
    trace.firstTime = decoded.firstTime;
    trace.lastTime = decoded.lastTime;
    trace.internalError = decoded.internalError;
}

}  // namespace kvo
