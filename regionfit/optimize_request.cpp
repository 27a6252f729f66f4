/*
 * Turns a stored option word into RunOptions, runs Regionfit, and maps the run result to the text
 * shown to the user and to whether the dialog comes back for another choice.
 */
#include "regionfit/optimize_request.h"

#include "regionfit/regionfit_run.h"
#include "regionfit/str_format.h"
#include "regionfit/text_file.h"

namespace regionfit {

// Only bits 1 and 4 are read: a value of 5 turns both options on, and a value of 2 leaves both
// off.
RunOptions OptionsFromBits(int bits) {
    RunOptions options;
    options.diagnostics = (bits & kOptionDiagnostics) != 0;
    options.armv8 = (bits & kOptionArmV8) != 0;
    return options;
}

std::string ResultMessage(int result,
                          const std::string& configPath,
                          const std::string& mapPath,
                          const std::string& outputPath) {
    switch (result) {
        case kRunDone:
            return StrFormat("%s \nhas been created.", outputPath.c_str());
        case kRunNothingFound:
            return "No top level blocks could be found to optimize.";
        case kRunNoMarker:
            return "REGIONFIT tag not found. Put at start of block ordering in .icf.";
        case kRunConfigMissing:
            return StrFormat("ICF file %s \ncould not be found.", configPath.c_str());
        case kRunMapMissing:
            return StrFormat("MAP file %s \ncould not be found.", mapPath.c_str());
        // kRunCannotWrite and any result not listed above land here.
        default:
            return StrFormat("Result file %s \ncould not be written.", outputPath.c_str());
    }
}

OptimizeOutcome Optimize(const std::string& configPath,
                         const std::string& mapPath,
                         const RunOptions& options) {
    OptimizeOutcome outcome;
    // An empty map path means no map and skips this check; a named map that is missing stops
    // before Run, so no result file is created.
    if (!mapPath.empty() && !FileExists(mapPath)) {
        outcome.result = kRunMapMissing;
        outcome.message = StrFormat("MAP file %s \nCould not be found.", mapPath.c_str());
        outcome.showAgain = true;
        return outcome;
    }
    const RunOutcome run = Run(configPath, mapPath, options);
    outcome.result = run.result;
    outcome.message = ResultMessage(run.result, configPath, mapPath, run.outputPath);
    // Only the missing-file and unwritable results set showAgain; done, nothing found and no
    // marker do not.
    outcome.showAgain = run.result == kRunConfigMissing || run.result == kRunMapMissing ||
                        run.result == kRunCannotWrite;
    return outcome;
}

}  // namespace regionfit
