// Feeds the bytes to the captured data file parser as the content of a
// capture file, and through the capture to the decoder and the line builder.

#include <cstdlib>
#include <span>

#include "fuzz/entries/fuzz_entries.h"
#include "viewer/capture/capture_file.h"
#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"

namespace kvo::fuzz {

int CaptureReaderEntry(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    // A parse depends on the bytes alone.
    const CaptureFile capture = ParseCapture(bytes, "input.kvo");
    if (ParseCapture(bytes, "input.kvo").diagnostics != capture.diagnostics)
        std::abort();
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    trace.ReadBytes(bytes, "input.kvo");
    // A reset and a second read must work on the same object.
    trace.ResetCapture();
    trace.ReadBytes(bytes, "input.kvo");
    return 0;
}

}  // namespace kvo::fuzz
