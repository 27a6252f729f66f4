/*
 * Parses the `kvotool capture` arguments, offering each one first to the shared endpoint parser
 * and otherwise taking the output, symbol, data-path and viewer options, and returns the first
 * complaint. After the loop it refuses -o together with the data-path delivery options and then
 * checks the endpoint. The usage text lists each trace-symbol role with its default name.
 */
#include "tools/kvotool/capture_options.h"

namespace kvo::tool {

std::string ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string problem;
        if (bridge::ParseEndpointArgument(args, i, options.endpoint, &problem)) {
            if (!problem.empty())
                return problem;
            // The continue is needed because the endpoint parser may have advanced `i` past the
            // option's value.
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg != "-o" && arg != "--symbol" && arg != "--data-path" && arg != "--start-viewer" &&
            arg != "--viewer")
            return "unknown argument '" + arg + "'";
        if (i + 1 >= args.size())
            return arg + " needs a value";
        const std::string& value = args[++i];
        if (arg == "--symbol") {
            if (const std::string bad = options.symbols.Override(value); !bad.empty())
                return bad;
        } else if (arg == "--start-viewer") {
            // A leading '-' is dropped, so "-4" and "4" both give "4"; rfind('-', 0) tests only
            // whether the value starts with '-'.
            const std::string kind = value.rfind('-', 0) == 0 ? value.substr(1) : value;
            if (kind != "1" && kind != "2" && kind != "4" && kind != "5")
                return "bad --start-viewer '" + value + "' (-1, -2, -4 or -5)";
            // `kind` is exactly one digit here, so "5" gives 5.
            options.startViewer = kind[0] - '0';
        } else if (value.empty()) {
            return arg + " needs a file name";
        } else {
            (arg == "-o"            ? options.output
             : arg == "--data-path" ? options.dataPath
                                    : options.viewer) = value;
        }
    }
    if (options.help)
        return {};
    // -o skips the delivery into the data path, so the options that matter only to that delivery
    // are refused together with it.
    if (!options.output.empty() && (options.startViewer != 0 || !options.dataPath.empty()))
        return "-o writes a file of its own; --data-path and --start-viewer go without it";
    return bridge::CheckEndpoint(options.endpoint);
}

std::string CaptureUsage() {
    std::string text =
        "usage: kvotool capture (--gdb|--openocd) HOST:PORT --elf FIRMWARE.elf [-o FILE.kvo]\n"
        "Writes a capture of the target's current state, read through a GDB server\n"
        "or OpenOCD. Without -o, as the debugger plug-in does: a new file in the data\n"
        "path, named in the settings, and UWM_REFRESH to the viewer's windows.\n";
    text += bridge::EndpointUsage();
    text +=
        "  -o FILE              write the capture to FILE instead\n"
        "  --data-path DIR      the data path (default the data folder)\n"
        "  --start-viewer -N    then start the viewer for window kind 1, 2, 4 or 5\n"
        "  --viewer PATH        the chronoscope program to start\n"
        "  --symbol ROLE=NAME   read a part from another symbol; roles and defaults:\n";
    for (const sim::TraceSymbol& s : sim::kTraceSymbols) {
        text += "                         ";
        text += s.role;
        // Pads each role to 18 columns so that the default names line up; a 6-character role gets
        // 12 spaces.
        text += std::string(18 - std::string(s.role).size(), ' ');
        text += s.name;
        text += "\n";
    }
    return text;
}

}  // namespace kvo::tool
