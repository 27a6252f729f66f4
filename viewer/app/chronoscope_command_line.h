#pragma once
// The command line of the chronoscope program:
//   chronoscope [FILE.kvo] [-N] [--screenshots DIR] | --help | --version
// FILE is the capture to show (the current data file of this run); -N the
// start-up mode. Read before anything needs a display.

#include <string>
#include <vector>

namespace kvo {

struct ChronoscopeCommandLine {
    // For ChronoscopeApp::Start: the program name, then the capture (empty
    // when none was given) and the mode when they were given.
    std::vector<std::string> startArgs;
    std::string capture;  // absolute path, empty when none
    std::string screenshotFolder;
    bool help = false;
    bool version = false;
    std::string error;  // what could not be understood; empty when all was
};

ChronoscopeCommandLine ParseChronoscopeCommandLine(const std::vector<std::string>& argv);

std::string ChronoscopeUsage();

// Empty when the capture file can be opened for reading; otherwise the
// message that names it and says why not.
std::string CaptureFileProblem(const std::string& path);

}  // namespace kvo
