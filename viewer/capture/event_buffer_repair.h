#pragma once
// Event buffer repair: turns the raw event buffer of an EventTrace into its
// ordered array of decoded records with times in seconds.

namespace kvo {

class EventTrace;

// Decodes the trace's raw buffer into trace.records() (see DecodeEventBuffer)
// and sets recordCount, minInterval, firstTime, lastTime and internalError
// afresh. Does nothing when the buffer-decoded flag is already set, and sets
// it otherwise. Messages go to the trace's notifier.
void MassageEventTraceBuffer(EventTrace& trace);

}  // namespace kvo
