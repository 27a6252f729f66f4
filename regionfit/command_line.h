#pragma once
// The headless form of Regionfit:
//   regionfit CONFIG.icf [--map FILE.map] [--diagnostics] [--armv8]
// runs the same optimisation as the dialog and prints the same message.

#include <ostream>
#include <string>
#include <vector>

namespace regionfit {

struct CommandLine {
    std::string configPath;
    std::string mapPath;
    bool diagnostics = false;
    bool armv8 = false;
    bool help = false;
    bool version = false;
};

// False (with the reason in error) when the arguments cannot be understood.
bool ParseCommandLine(const std::vector<std::string>& args,
                      CommandLine& commandLine,
                      std::string& error);

std::string CommandLineHelp();
// "regionfit VERSION" and a newline.
std::string VersionText();

// Runs the arguments (without the program name); gives the exit code: 0 only
// when the result files were written, 2 for unusable arguments, else 1.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace regionfit
