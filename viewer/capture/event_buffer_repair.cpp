#include "viewer/capture/event_buffer_repair.h"

#include <span>
#include <utility>

#include "viewer/capture/event_trace.h"

namespace kvo {

void MassageEventTraceBuffer(EventTrace& trace) {
    if (trace.flags().bufferDecoded)
        return;

    // Everything below belongs to this capture alone: nothing of a previous
    // capture's decoding may survive, even when no record was found.
    trace.AdoptRecords(RecordStore{});
    RecordStore records;
    records.reserve(trace.recordCapacity());
    // Records go into the compact store block by block, so the full-size
    // decoded array never exists where the decoder can stream; the file's
    // pages behind the decoder go back as it walks.
    trace.DecodeRecords([&records](std::span<EventRecord> block) { records.Append(block); });
    trace.AdoptRecords(std::move(records));
}

}  // namespace kvo
