#pragma once
// What pressing Optimize means, shared by the dialog and the command line:
// check the map path, run, and turn the result into the message to show.

#include <string>

#include "regionfit/run_state.h"

namespace regionfit {

// Option bits as the settings keep them.
inline constexpr int kOptionDiagnostics = 1;
inline constexpr int kOptionArmV8 = 4;

RunOptions OptionsFromBits(int bits);

struct OptimizeOutcome {
    int result = 0;          // a RunResult
    std::string message;     // the text to show the user
    bool showAgain = false;  // the dialog comes back for another choice
};

// The message for a run result.
std::string ResultMessage(int result,
                          const std::string& configPath,
                          const std::string& mapPath,
                          const std::string& outputPath);

OptimizeOutcome Optimize(const std::string& configPath,
                         const std::string& mapPath,
                         const RunOptions& options);

}  // namespace regionfit
