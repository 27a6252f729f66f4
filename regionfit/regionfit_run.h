#pragma once
// One run of Regionfit: reads the configuration (and optional map) file and
// writes Regionfit.txt and RegionfitDiag.txt beside the configuration file.

#include <string>

#include "regionfit/run_state.h"

namespace regionfit {

// Results of a run.
enum RunResult : int {
    kRunDone = 1,
    kRunNothingFound = 0,  // no fixed-order statement after the marker
    kRunNoMarker = -1,     // "REGIONFIT" missing
    kRunConfigMissing = -2,
    kRunMapMissing = -3,   // map file gone by the end of the run
    kRunCannotWrite = -4,  // a result file could not be created or written
};

inline constexpr const char* kOutputFileName = "Regionfit.txt";
inline constexpr const char* kDiagnosticsFileName = "RegionfitDiag.txt";

struct RunOutcome {
    int result = kRunConfigMissing;
    std::string outputPath;
    std::string diagnosticsPath;
};

// Paths of the two result files for a configuration path.
std::string OutputPathFor(const std::string& configPath);
std::string DiagnosticsPathFor(const std::string& configPath);

// Runs the whole sequence; mapPath empty means no map.
RunOutcome Run(const std::string& configPath,
               const std::string& mapPath,
               const RunOptions& options);

}  // namespace regionfit
