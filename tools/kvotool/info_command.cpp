// kvotool info FILE.kvo: one "key: value" line per summary figure of a
// capture, then the messages the reader showed.

#include <cstdio>
#include <string>

#include "tools/kvotool/commands.h"
#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"

namespace kvo::tool {

namespace {

void PrintMessage(const std::string& text) {
    // Messages may span lines ("\r\n", "\r" or "\n"); each line is prefixed.
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        std::printf("message: %s\n", line.c_str());
        if (end == std::string::npos)
            break;
        start = end + ((text.compare(end, 2, "\r\n") == 0) ? 2 : 1);
        if (start == text.size())
            break;
    }
}

void PrintSummary(const EventTrace& trace) {
    std::printf("kernel version: 0x%x\n", trace.kernelVersion);
    std::printf("tracelens version: 0x%x\n", trace.tracelensVersion);
    std::printf("data file version: %u\n", trace.dataFileVersion);
    std::printf("records: %u\n", trace.fileRecordCount);
    std::printf("buffer start: 0x%08x\n", trace.bufferStart);
    std::printf("buffer end: 0x%08x\n", trace.bufferEnd);
    std::printf("buffer bytes: %u\n", trace.bufferByteCount);
    std::printf("config size: %u\n", trace.configSize);
    if (trace.flags.printRingPresent) {
        std::printf("print ring: %u\n", trace.printRingSize);
    } else {
        std::printf("print ring: none\n");
    }
    std::printf("handles: %zu\n", trace.tables.handlePairs.size());
    std::printf("tasks: %u\n", trace.config.NumTasks());
    if (trace.kernelVersion >= EventTrace::kFirstNewFormatKernel) {
        std::printf("resource usage: %u\n", trace.resourceUsageSize);
    } else {
        std::printf("resource usage: none\n");
    }
    std::printf("regions: %u\n", trace.regionCount);
    std::printf("profile frames: %u\n", trace.profile.present ? trace.profile.frameCount : 0u);
}

}  // namespace

int RunInfo(const Args& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kvotool info FILE.kvo\n");
        return 2;
    }
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    const ReadStatus status = trace.ReadDataFile(args[0]);
    if (status == ReadStatus::kRead)
        PrintSummary(trace);
    for (const std::string& message : notifier.messages)
        PrintMessage(message);
    std::fflush(stdout);
    switch (status) {
        case ReadStatus::kRead:
            return 0;
        case ReadStatus::kOpenFailed:
            return 2;
        case ReadStatus::kRejected:
        case ReadStatus::kReadError:
            return 1;
    }
    return 1;
}

}  // namespace kvo::tool
