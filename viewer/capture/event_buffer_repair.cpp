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
    // Everything below belongs to this capture alone: nothing of a previous
    // capture's decoding may survive, even when no record was found.
    trace.records.clear();
    trace.records.reserve(trace.recordCapacity);
    // Records go into the compact store block by block, so the full-size
    // decoded array never exists where the decoder can stream.
    DecodedEvents decoded;
    const RecordBlockSink sink = [&trace](std::span<EventRecord> block) {
        trace.records.Append(block);
    };
    DecodeEventBuffer(settings, trace.RawBuffer(), &trace.notifier(), sink, decoded);

    trace.recordCount = static_cast<int32_t>(trace.records.size());
    trace.minInterval = decoded.minInterval;
    trace.firstTime = decoded.firstTime;
    trace.lastTime = decoded.lastTime;
    trace.internalError = decoded.internalError;
}

}  // namespace kvo
