// kvotool export FILE.kvo --format ctf|json -o OUTPUT: the capture for other
// tools, as a CTF trace folder or a trace-event JSON file. Messages shown
// while loading go to standard error.

#include <cstdio>
#include <optional>
#include <string>

#include "tools/kvotool/commands.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/export/capture_export.h"
#include "viewer/platform/notifier.h"

namespace kvo::tool {

namespace {

constexpr const char* kUsage =
    "usage: kvotool export FILE.kvo --format ctf -o FOLDER\n"
    "       kvotool export FILE.kvo --format json -o FILE.json\n";

// Every argument problem in this command ends here, with usage on standard error and status 2.
int UsageError() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

// Arguments come in any order. --format/-f and -o take the next argument, so as the last argument
// they fall through to a usage error. Repeated options keep the last value, and a second file name
// is a usage error.
int RunExport(const Args& args) {
    std::string file;
    std::string output;
    std::optional<ExportFormat> format;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((arg == "--format" || arg == "-f") && hasValue) {
            // An unknown format name is echoed on standard error with status 2.
            format = ParseExportFormat(args[++i]);
            if (!format) {
                std::fprintf(stderr, "kvotool export: unknown format '%s'\n", args[i].c_str());
                return 2;
            }
        } else if (arg == "-o" && hasValue) {
            output = args[++i];
        } else if (file.empty() && !arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            return UsageError();
        }
    }
    if (file.empty() || output.empty() || !format)
        return UsageError();

    StderrNotifier notifier;
    EventTrace trace(notifier);
    trace.SetReadScope({.keepRawBuffer = false});  // decoded from the mapped file, not a copy
    const ReadStatus status = trace.ReadDataFile(file);
    // Only kRead goes on to export. A file that cannot be opened gives 2, and any other status,
    // such as a rejected capture, gives 1.
    if (status != ReadStatus::kRead)
        return status == ReadStatus::kOpenFailed ? 2 : 1;
    // The sources built over the trace supply the handle and error texts the exporter writes.
    CaptureTextSources sources(trace);
    const ExportResult result =
        ExportCapture(trace, sources.handles(), sources.errors(), *format, output);
    // An export failure prints the exporter's message and returns 1; nothing is printed on
    // success.
    if (!result.ok) {
        std::fprintf(stderr, "kvotool export: %s\n", result.message.c_str());
        return 1;
    }
    return 0;
}

}  // namespace kvo::tool
