/*
 * Runs one optimisation from start to end. Run reads the configuration before anything is created,
 * refuses when a result path is the configuration file itself, then opens both result files and
 * writes their headers. It wires the map reader, the end-free adapter, the optimiser and the
 * statement reader together over one RunState. After reading, it writes the error summary and the
 * note, drops the diagnostics when they are off, writes the map report and closes; a failed close
 * turns any result into kRunCannotWrite.
 */
#include "regionfit/regionfit_run.h"

#include <filesystem>
#include <optional>

#include "regionfit/block_optimiser.h"
#include "regionfit/map_file_reader.h"
#include "regionfit/statement_reader.h"
#include "regionfit/str_format.h"
#include "regionfit/text_file.h"

namespace regionfit {

namespace {

// A bare file name has an empty parent, so "a.icf" gives "Regionfit.txt" and "proj/a.icf" gives
// "proj/Regionfit.txt".
std::string BesideConfig(const std::string& configPath, const char* fileName) {
    return (std::filesystem::path(configPath).parent_path() / fileName).string();
}

// Creating the result files would empty a configuration file that is one of them.
bool IsSameFile(const std::string& a, const std::string& b) {
    // With the error_code form, a result file that does not exist yet gives false instead of
    // throwing.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// End Free comes from the map reader; kept apart so the optimiser only
// knows the one question it asks.
class MapEndFree : public EndFreeSource {
  public:
    explicit MapEndFree(MapFileReader& map) : map_(map) {}
    uint32_t EndFree(std::string_view containerName) override {
        return map_.EndFree(containerName);
    }

  private:
    MapFileReader& map_;
};

constexpr const char* kOutputHeader =
    "Optimized output of Regionfit from: \n\n   %s \n\nReplace corresponding blocks in your .icf "
    "file with optimized blocks below. \n\n------------------- \n";
constexpr const char* kDiagnosticsHeader = "Diagnostic output of Regionfit from: \n\n   %s \n\n";
constexpr const char* kDiagnosticsHelp =
    "Below are the symbols and stats used to optimize the fixed order blocks. \n"
    "The optimized fixed order blocks are put in the Regionfit.txt file. \n\n"
    "These white spaces are ignored : space tab cr lf : , [] {} = * \n"
    "These are valid define formats that Regionfit knows how to parse: \n\n"
    "       define exported symbol ssssss = 3800; \n"
    "       define block bbbbbb with size = 0x400, alignment ...... ; \n"
    "       define block bbbbbb with size = sssss, alignment ...... ; \n"
    "       define block bbbbbb with size = sssss * 5/8, alignment ...... ; \n"
    "       define block bbbbbb with fixed order, size = ssssss * 7/8, alignment ..... ; \n"
    "       define block bbbbbb with fixed order \n"
    "            { block bbbbbb, block bbbbbb, block bbbbbb, ...... ; \n";
constexpr const char* kNothingFound[] = {
    "\nErrors: Could not find a statement to be optimized matching:",
    "\n   define block bbbbbb with fixed order ",
    "\n     { block bbbbbb, block bbbbbb, block bbbbbb, ...... ;\n",
};
constexpr const char* kSeeDiagnostics = "\nErrors: See RegionfitDiag.txt for details:\n";
constexpr const char* kNote =
    "\n\n------------------- \n\nNote: If the order doesn't look correct, enable diagnostics and "
    "look at \n      RegionfitDiag.txt to see which symbol was not parsed correctly. \n";

}  // namespace

std::string OutputPathFor(const std::string& configPath) {
    return BesideConfig(configPath, kOutputFileName);
}

std::string DiagnosticsPathFor(const std::string& configPath) {
    return BesideConfig(configPath, kDiagnosticsFileName);
}

RunOutcome Run(const std::string& configPath,
               const std::string& mapPath,
               const RunOptions& options) {
    RunOutcome outcome;
    // Both paths are set first so every early return still carries them; the message for kRunDone
    // names outputPath.
    outcome.outputPath = OutputPathFor(configPath);
    outcome.diagnosticsPath = DiagnosticsPathFor(configPath);
    // The text is read before the result files are created, so a configuration
    // file that happens to carry a result file's name is not emptied first.
    std::optional<std::string> text = ReadTextFile(configPath, kMaxConfigurationText);
    if (!text) {
        outcome.result = kRunConfigMissing;
        return outcome;
    }

    // Checked before Open, which creates the result files.
    if (IsSameFile(configPath, outcome.outputPath) ||
        IsSameFile(configPath, outcome.diagnosticsPath)) {
        outcome.result = kRunCannotWrite;
        return outcome;
    }
    FileLineWriter writer(options.diagnostics);
    if (!writer.Open(outcome.outputPath, outcome.diagnosticsPath)) {
        writer.Close();
        outcome.result = kRunCannotWrite;
        return outcome;
    }
    RunState state;
    state.options = options;
    state.writer = &writer;

    writer.Write(Destination::Output, StrFormat(kOutputHeader, configPath.c_str()));
    writer.Write(Destination::DiagnosticsAlways, StrFormat(kDiagnosticsHeader, configPath.c_str()));
    writer.Write(Destination::DiagnosticsAlways, kDiagnosticsHelp);

    // Declared in dependency order: each object holds references to those above it, and
    // destruction runs in reverse. The map reader serves as BlockPresence for the statement reader
    // and, through the adapter, answers EndFree for the optimiser.
    MapFileReader map(state, mapPath);
    MapEndFree endFree(map);
    BlockOptimiser optimiser(state, endFree);
    StatementReader reader(state, map, optimiser);
    // A read result below kReadProcessed is returned as the run result, unless closing the writer
    // fails.
    const int read = reader.ReadConfigurationText(std::move(*text));
    if (read < kReadProcessed) {
        outcome.result = writer.Close() ? read : kRunCannotWrite;
        return outcome;
    }

    // A run with no list, a run whose lists gave no errors, and a run with errors each end the
    // output differently; only the first also writes to the diagnostics.
    if (state.fixedOrderCount == 0) {
        for (const char* line : kNothingFound) {
            writer.Write(Destination::Output, line);
            writer.Write(Destination::DiagnosticsWhenOn, line);
        }
        writer.Write(Destination::Output, kSeeDiagnostics);
    } else if (state.runErrors.empty()) {
        writer.Write(Destination::Output, "\nErrors: none");
    } else {
        writer.Write(Destination::Output, kSeeDiagnostics);
        writer.Write(Destination::Output, state.runErrors);
    }
    writer.Write(Destination::Output, kNote);
    // Discarding comes after every diagnostic write made while reading; the map report is written
    // after it.
    if (!options.diagnostics) {
        writer.DiscardDiagnostics();
    }
    const MapReport report = map.WriteMapReport();
    if (!writer.Close()) {
        outcome.result = kRunCannotWrite;
        return outcome;
    }
    // A map reported missing still leaves both files written; only the result changes.
    outcome.result = report == MapReport::MapMissing ? kRunMapMissing : kRunDone;
    return outcome;
}

}  // namespace regionfit
