// Feeds arbitrary bytes to the captured data file reader (and through it to
// the decoder and the line builder) as the content of a capture file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"

namespace {

const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/kvo-capture-fuzz-" + std::to_string(getpid()) + ".kvo";
    }();
    return path;
}

struct ScratchRemover {
    ~ScratchRemover() { std::remove(ScratchPath().c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchRemover remover;
    FILE* f = std::fopen(ScratchPath().c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    kvo::RecordingNotifier notifier;
    kvo::EventTrace trace(notifier);
    trace.ReadDataFile(ScratchPath());
    // A reset and a second read must work on the same object.
    trace.ResetCapture();
    trace.ReadDataFile(ScratchPath());
    return 0;
}
