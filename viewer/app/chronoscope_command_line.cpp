/*
 * Turns the program's arguments into a ChronoscopeCommandLine, supplies the usage text, and checks
 * that a capture file can be opened. Parsing keeps the first mode argument and the first plain
 * argument (made absolute) as the capture. Any other dash argument or extra plain argument sets
 * the error, and a later one overwrites an earlier message. The start arguments are then rebuilt
 * in a fixed order: program name, capture, mode.
 */
#include "viewer/app/chronoscope_command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

// "-N" with a whole number N.
bool IsModeArgument(const std::string& arg) {
    int mode = 0;
    int used = 0;
    // %n records how many characters were consumed, so "-3x" fails the size check; %i also takes
    // forms such as "-0x2".
    return std::sscanf(arg.c_str(), "-%i%n", &mode, &used) == 1 &&
           static_cast<std::size_t>(used) == arg.size();
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // On failure the path comes back unchanged; otherwise "a/../b.kvo" becomes "<cwd>/b.kvo".
    return ec ? path : absolute.lexically_normal().string();
}

}  // namespace

ChronoscopeCommandLine ParseChronoscopeCommandLine(const std::vector<std::string>& argv) {
    ChronoscopeCommandLine line;
    std::string mode;
    bool haveCapture = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--screenshots" && i + 1 < argv.size()) {
            line.screenshotFolder = argv[++i];
        } else if (IsModeArgument(arg) && mode.empty()) {
            mode = arg;
        } else if (arg.size() > 1 && arg[0] == '-') {
            line.error = "unknown option " + arg;
        } else if (!haveCapture && !arg.empty()) {
            haveCapture = true;
            line.capture = Absolute(arg);
        } else {
            line.error = "unexpected argument " + arg;
        }
    }
    line.startArgs.push_back(argv.empty() ? std::string("chronoscope") : argv[0]);
    // With only a mode, the empty capture is still pushed, so the mode always stays third.
    if (haveCapture || !mode.empty())
        line.startArgs.push_back(line.capture);
    if (!mode.empty())
        line.startArgs.push_back(mode);
    return line;
}

std::string ChronoscopeUsage() {
    return "usage: chronoscope [FILE.kvo] [-N]\n"
           "       chronoscope --help | --version\n"
           "\n"
           "Chronoscope, the Tracelens trace viewer. Without arguments the main window\n"
           "opens. FILE.kvo is the capture to show. -N opens only one window for it and\n"
           "ends when that window closes: -1 timelines, -2 event buffer, -4 resource\n"
           "usage, -5 memory map. Without FILE.kvo the capture is the one the settings\n"
           "name (the debugger plug-in's newest).\n"
           "\n"
           "  --help     show this text\n"
           "  --version  show the program's version\n";
}

std::string CaptureFileProblem(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const char* reason = nullptr;
    if (!fs::exists(status)) {
        reason = "no such file";
    } else if (fs::is_directory(status)) {
        reason = "it is a folder";
    } else if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
        return std::string();
    } else {
        reason = std::strerror(errno);
    }
    return StrFormat(
        "TracelensError: The data file given on the command line cannot be "
        "opened (%s):\r%s",
        reason, path.c_str());
}

}  // namespace kvo
