// Feeds the bytes to the captured data file reader (and through it to the
// decoder and the line builder) as the content of a capture file.

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/scratch_folder.h"
#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"

namespace kvo::fuzz {

int CaptureReaderEntry(const uint8_t* data, std::size_t size) {
    static const ScratchFolder folder("capture");
    const std::string path = folder.Write("input.kvo", data, size);
    if (path.empty())
        return 0;
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    trace.ReadDataFile(path);
    // A reset and a second read must work on the same object.
    trace.ResetCapture();
    trace.ReadDataFile(path);
    return 0;
}

}  // namespace kvo::fuzz
