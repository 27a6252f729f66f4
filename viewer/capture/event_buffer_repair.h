#pragma once
// Event buffer repair: turns the raw event buffer of an EventTrace into its
// ordered array of decoded records with times in seconds.

namespace kvo {

class EventTrace;

// Decodes trace.rawBuffer into trace.records; does nothing when the
// buffer-decoded flag is already set, and sets it otherwise.
void MassageEventTraceBuffer(EventTrace& trace);

}  // namespace kvo
