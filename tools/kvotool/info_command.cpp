// kvotool info FILE.kvo: one "key: value" line per summary figure of a
// capture, then the messages the reader showed. A rejected capture still
// shows the header fields the file holds, so the user can see why.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/kvotool/capture_exit_code.h"
#include "tools/kvotool/commands.h"
#include "viewer/capture/event_trace.h"
#include "viewer/kernel/kernel_release.h"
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

constexpr const char* kUsage =
    "usage: kvotool info FILE.kvo\n"
    "\n"
    "One \"key: value\" line per header field and summary figure of a capture, then\n"
    "each message the reader showed (\"message: ...\"). A rejected capture shows the\n"
    "header fields the file holds before the messages.\n"
    "\n"
    "Exit status: 0 read, 1 rejected, 2 cannot be opened.\n";

// The leading header fields, in file order, each with the file offset just
// past it (the configuration size follows the event buffer).
struct HeaderField {
    const char* format;
    uint32_t value;
    uint64_t end;
};

std::vector<HeaderField> HeaderFields(const EventTrace& trace) {
    const uint64_t configEnd = uint64_t{32} + trace.bufferByteCount();
    return {
        {"kernel version: 0x%x\n", trace.kernelVersion(), 4},
        {"tracelens version: 0x%x\n", trace.tracelensVersion(), 8},
        {"data file version: %u\n", trace.dataFileVersion(), 12},
        {"records: %u\n", trace.fileRecordCount(), 16},
        {"buffer start: 0x%08x\n", trace.bufferStart(), 20},
        {"buffer end: 0x%08x\n", trace.bufferEnd(), 24},
        {"buffer bytes: %u\n", trace.bufferByteCount(), 28},
        {"config size: %u\n", trace.configSize(), configEnd},
    };
}

// The header fields a file of `fileSize` bytes holds.
void PrintHeader(const EventTrace& trace, uint64_t fileSize) {
    for (const HeaderField& field : HeaderFields(trace)) {
        if (field.end > fileSize)
            break;
        std::printf(field.format, field.value);
    }
}

void PrintSummary(const EventTrace& trace) {
    PrintHeader(trace, UINT64_MAX);
    if (trace.flags().printRingPresent) {
        std::printf("print ring: %u\n", trace.printRingSize());
    } else {
        std::printf("print ring: none\n");
    }
    std::printf("handles: %zu\n", trace.tables().handlePairs.size());
    std::printf("tasks: %u\n", trace.config().NumTasks());
    if (KernelRelease{trace.kernelVersion()} >= EventTrace::kFirstNewFormatKernel) {
        std::printf("resource usage: %u\n", trace.resourceUsageSize());
    } else {
        std::printf("resource usage: none\n");
    }
    std::printf("regions: %u\n", trace.regionCount());
    std::printf("profile frames: %u\n", trace.profile().present ? trace.profile().frameCount : 0u);
}

}  // namespace

int RunInfo(const Args& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    // The summary needs no copy of the raw buffer and no timeline lines; the
    // file's problems are printed from the parse, the decoder's after them.
    trace.SetReadScope({.keepRawBuffer = false, .buildLines = false, .showDiagnostics = false});
    const ReadStatus status = trace.ReadDataFile(args[0]);
    if (status == ReadStatus::kRead) {
        PrintSummary(trace);
    } else if (status != ReadStatus::kOpenFailed) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(args[0], ec);
        if (!ec)
            PrintHeader(trace, size);
    }
    for (const CaptureDiagnostic& diagnostic : trace.Diagnostics())
        PrintMessage(diagnostic.text);
    for (const std::string& message : notifier.messages)
        PrintMessage(message);
    std::fflush(stdout);
    return CaptureExitCode(status);
}

}  // namespace kvo::tool
