/*
 * Checks a capture named on the command line, stops before start-up if it is unusable, records it
 * as the session's data file, starts the application and then loads the capture at once unless the
 * start-up mode is a single-window one.
 */
#include "viewer/app/ui/command_line_start.h"

#include <algorithm>
#include <cstdio>

#include "viewer/app/startup_mode.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/capture/data_file_manager.h"
#include "viewer/platform/notifier.h"

namespace kvo {

bool StartFromCommandLine(ChronoscopeApp& app, const ChronoscopeCommandLine& commandLine) {
    const std::string& capture = commandLine.capture;
    if (!capture.empty()) {
        const std::string problem = CaptureFileProblem(capture);
        if (!problem.empty()) {
            std::string console = problem;
            // Carriage returns become newlines only for the console copy; the message box gets the
            // text unchanged.
            std::replace(console.begin(), console.end(), '\r', '\n');
            std::fprintf(stderr, "chronoscope: %s\n", console.c_str());
            app.GetNotifier().Show(problem);
            return false;
        }
        app.Session().commandLineDataFile = capture;
    }
    if (!app.Start(commandLine.startArgs))
        return false;
    if (!capture.empty() && !IsSingleWindowMode(app.Session().startupMode))
        app.Session().PrepareSession(kLoadModeStartup);
    return !app.Ended();
}

}  // namespace kvo
