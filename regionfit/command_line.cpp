/*
 * Turns the argument list into a CommandLine, then prints the help or version text, or passes the
 * configuration path, the map path and the two report options to Optimize. The outcome of that
 * call becomes the exit code. Parsing is one left-to-right pass. RunCommandLine parses first and
 * stops with status 2 when parsing fails, so Optimize only ever sees arguments that parsed.
 */
#include "regionfit/command_line.h"

#include "kvo_version.h"

#include "regionfit/optimize_request.h"
#include "regionfit/regionfit_run.h"

namespace regionfit {

bool ParseCommandLine(const std::vector<std::string>& args,
                      CommandLine& commandLine,
                      std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            commandLine.help = true;
        } else if (arg == "--version") {
            commandLine.version = true;
        } else if (arg == "--diagnostics") {
            commandLine.diagnostics = true;
        } else if (arg == "--armv8") {
            commandLine.armv8 = true;
        } else if (arg == "--map") {
            // --map takes the next argument as its value whatever it is, so "--map --diagnostics"
            // stores "--diagnostics" as the map path. With nothing after --map, parsing fails.
            if (i + 1 >= args.size()) {
                error = "--map needs a file name";
                return false;
            }
            commandLine.mapPath = args[++i];
        } else if (arg.rfind("--map=", 0) == 0) {
            // substr(6) drops the six characters of "--map=", so "--map=a.map" gives "a.map" and a
            // bare "--map=" gives an empty map path.
            commandLine.mapPath = arg.substr(6);
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (commandLine.configPath.empty()) {
            commandLine.configPath = arg;
        } else {
            error = "only one configuration file can be optimised at a time";
            return false;
        }
    }
    // Help or version alone need no configuration file. When both are given, or given with a file,
    // help wins because RunCommandLine checks it first.
    if (!commandLine.help && !commandLine.version && commandLine.configPath.empty()) {
        error = "no configuration file given";
        return false;
    }
    return true;
}

std::string CommandLineHelp() {
    return "Usage: regionfit [CONFIG.icf [--map FILE.map] [--diagnostics] [--armv8]]\n"
           "\n"
           "Reorders the blocks of the fixed-order block definitions that follow the\n"
           "REGIONFIT marker in a linker configuration file, so that MPU regions nest\n"
           "into the unused subregions of larger ones. Writes Regionfit.txt (the\n"
           "optimised statements) and RegionfitDiag.txt (the diagnostic report) into\n"
           "the folder of the configuration file.\n"
           "\n"
           "Without arguments the dialog opens.\n"
           "\n"
           "  --map FILE.map  map file of a previous link: blocks it does not list are\n"
           "                  laid out as empty; adds block tails and gaps to the report\n"
           "  --diagnostics   keep RegionfitDiag.txt with the full report\n"
           "  --armv8         add the ARMv8 (32-byte alignment) listing to the report\n"
           "  --help          show this text\n"
           "  --version       show the program's version\n"
           "\n"
           "Exit status: 0 when Regionfit.txt was written, 1 otherwise, 2 for bad\n"
           "arguments.\n";
}

std::string VersionText() {
    return std::string("regionfit ") + kKvoVersion + "\n";
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(args, commandLine, error)) {
        // Parse errors go to err, followed by a blank line and the full usage text.
        err << "regionfit: " << error << "\n\n" << CommandLineHelp();
        return 2;
    }
    if (commandLine.help) {
        out << CommandLineHelp();
        return 0;
    }
    if (commandLine.version) {
        out << VersionText();
        return 0;
    }
    // Only the diagnostics and armv8 flags carry over into RunOptions. The map path is passed to
    // Optimize separately and may be empty.
    RunOptions options;
    options.diagnostics = commandLine.diagnostics;
    options.armv8 = commandLine.armv8;
    const OptimizeOutcome outcome = Optimize(commandLine.configPath, commandLine.mapPath, options);
    // Only kRunDone counts as success and sends its message to out. Any other result sends its
    // message to err and exits with status 1.
    if (outcome.result == kRunDone) {
        out << outcome.message << "\n";
        return 0;
    }
    err << outcome.message << "\n";
    return 1;
}

}  // namespace regionfit
