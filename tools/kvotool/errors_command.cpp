// kvotool errors FILE.kvo: the Event Error window's rows of a capture, one per
// line, built by the code the window draws them from.

#include <cstdio>
#include <string>

#include "tools/kvotool/capture_exit_code.h"
#include "tools/kvotool/capture_stats.h"
#include "tools/kvotool/commands.h"
#include "viewer/kernel/kernel_model.h"
#include "viewer/platform/notifier.h"
#include "viewer/timeline/error_buffer_source.h"
#include "viewer/timeline/error_list.h"

namespace kvo::tool {

namespace {

constexpr const char* kUsage =
    "usage: kvotool errors FILE.kvo\n"
    "  the rows of the Event Error window for the capture, one per line\n";

}  // namespace

// Takes exactly one argument that does not start with '-'. A second such argument, an empty one or
// any option ends with usage on standard error and status 2. A --help or -h met before that prints
// usage on standard output and returns 0.
int RunErrors(const Args& args) {
    std::string file;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!file.empty() || arg.empty() || arg[0] == '-') {
            std::fputs(kUsage, stderr);
            return 2;
        }
        file = arg;
    }
    if (file.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    StderrNotifier notifier;
    LoadedCapture capture(notifier);
    const ReadStatus status = capture.Read(file);
    // A capture that does not load gives the status CaptureExitCode maps it to, and no rows are
    // printed.
    if (!Loaded(status))
        return CaptureExitCode(status);
    KernelModel& kernel = capture.kernel();
    // The error buffer is described from the capture's configuration and data file version and the
    // kernel model's error and handle tables.
    const ErrorBufferInfo info =
        MakeErrorBufferInfo({capture.trace().config(), capture.trace().dataFileVersion(),
                             kernel.errorTable(), &kernel.handleTable(), nullptr});
    // Rows are printed in the order ErrorList::Rows returns them; a capture with no rows prints
    // nothing and still returns 0.
    for (const ErrorRow& row : ErrorList::Rows(info))
        std::printf("%s\n", row.text.c_str());
    return 0;
}

}  // namespace kvo::tool
