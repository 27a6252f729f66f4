// kvotool stats FILE.kvo [--format text|csv|json] [--max-cpu NAME=PERCENT]...
// [--max-stack NAME=PERCENT]...: the figures of the viewer's displays, and
// budgets for them. Exit status 0, 3 when a budget is exceeded (each breach
// on standard error), 1 for a rejected capture, 2 when it cannot be opened
// or the arguments are unusable.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/kvotool/capture_exit_code.h"
#include "tools/kvotool/capture_stats.h"
#include "tools/kvotool/commands.h"
#include "tools/kvotool/stats_budgets.h"
#include "tools/kvotool/stats_output.h"
#include "viewer/platform/notifier.h"

namespace kvo::tool {

namespace {

// A breach exits with 3, apart from 1 for a rejected capture and 2 for unusable arguments or a
// capture that cannot be opened.
constexpr int kBudgetExceeded = 3;

enum class Format { kText, kCsv, kJson };

struct StatsArgs {
    std::string file;
    Format format = Format::kText;
    std::vector<Budget> budgets;
    bool help = false;
};

bool ParseFormat(const std::string& name, Format& format) {
    if (name == "text")
        format = Format::kText;
    else if (name == "csv")
        format = Format::kCsv;
    else if (name == "json")
        format = Format::kJson;
    else
        return false;
    return true;
}

// An option's value, given as the next argument or after '='.
bool OptionValue(const Args& args, std::size_t& i, const std::string& option, std::string& value) {
    const std::string& arg = args[i];
    if (arg == option) {
        // An option given last with no value does not match. It then fails the file test because
        // it starts with '-', and is reported as unexpected.
        if (i + 1 >= args.size())
            return false;
        // i moves past the value, so the caller's loop does not read the value again as an
        // argument.
        value = args[++i];
        return true;
    }
    // This is a prefix test that requires the '='; "--formatx" does not match "--format".
    if (arg.rfind(option + "=", 0) == 0) {
        value = arg.substr(option.size() + 1);
        return true;
    }
    return false;
}

// An empty text when the arguments are usable.
std::string ParseStatsArgs(const Args& args, StatsArgs& parsed) {
    // Options and the file may come in any order, and budgets may repeat.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (OptionValue(args, i, "--format", value)) {
            if (!ParseFormat(value, parsed.format))
                return "unknown format '" + value + "'";
        } else if (OptionValue(args, i, "--max-cpu", value) ||
                   OptionValue(args, i, "--max-stack", value)) {
            // Both budget options share one branch, so the kind is told from the argument's
            // prefix; this also covers "--max-cpu=NAME=5".
            const Budget::Kind kind =
                arg.rfind("--max-cpu", 0) == 0 ? Budget::Kind::kCpu : Budget::Kind::kStack;
            Budget budget;
            const std::string problem = ParseBudget(value, kind, budget);
            if (!problem.empty())
                return problem;
            parsed.budgets.push_back(budget);
        } else if (parsed.file.empty() && !arg.empty() && arg[0] != '-') {
            parsed.file = arg;
        } else {
            return "unexpected argument '" + arg + "'";
        }
    }
    // With --help no file is needed.
    if (parsed.file.empty() && !parsed.help)
        return "no capture given";
    return std::string();
}

}  // namespace

const char* StatsUsage() {
    return "usage: kvotool stats FILE.kvo [--format text|csv|json]\n"
           "                    [--max-cpu NAME=PERCENT]... [--max-stack NAME=PERCENT]...\n"
           "\n"
           "The figures of the viewer's displays for a capture: one row per timeline line\n"
           "(name, kind, handle, CPU share, runs, run time, and the stack use of tasks),\n"
           "then the resource usage rows and the profile table when the capture has them.\n"
           "\n"
           "  --format FORMAT          text (default), csv or json\n"
           "  --max-cpu NAME=PERCENT   fail when line NAME's CPU share exceeds PERCENT\n"
           "  --max-stack NAME=PERCENT fail when task NAME uses more than PERCENT of its\n"
           "                           stack\n"
           "  NAME * stands for every line; both budgets may be given any number of times.\n"
           "\n"
           "Exit status: 0 within budget, 3 when a budget is exceeded (each breach on\n"
           "standard error), 1 for a rejected capture, 2 when the capture cannot be opened\n"
           "or the arguments are unusable (a budget naming no such line among them).\n";
}

int RunStats(const Args& args) {
    StatsArgs parsed;
    const std::string problem = ParseStatsArgs(args, parsed);
    // Parsing stops at the first problem. The usage goes to standard output with status 0 only
    // when every argument parsed; otherwise the problem wins with status 2, even when --help was
    // given.
    if (parsed.help && problem.empty()) {
        std::fputs(StatsUsage(), stdout);
        return 0;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "kvotool stats: %s\n", problem.c_str());
        std::fputs(StatsUsage(), stderr);
        return 2;
    }

    StderrNotifier notifier;
    LoadedCapture capture(notifier);
    const ReadStatus status = capture.Read(parsed.file);
    // A capture that did not load gives an exit status derived from its read status, and nothing
    // is printed here.
    if (!Loaded(status))
        return CaptureExitCode(status);
    const CaptureStats stats = CollectCaptureStats(capture);
    const BudgetCheck check = CheckBudgets(parsed.budgets, stats.lines);
    // A budget naming no line is an argument error: status 2, and no figures are printed.
    if (!check.unknown.empty()) {
        for (const std::string& text : check.unknown)
            std::fprintf(stderr, "kvotool stats: %s\n", text.c_str());
        return 2;
    }

    const std::string out = parsed.format == Format::kJson  ? StatsJson(stats)
                            : parsed.format == Format::kCsv ? StatsCsv(stats)
                                                            : StatsText(stats);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // A failed flush gives 1, and the breaches are then not reported.
    if (std::fflush(stdout) != 0)
        return 1;
    // Breaches go to standard error only after all figures have reached standard output.
    for (const std::string& text : check.breaches)
        std::fprintf(stderr, "kvotool stats: %s\n", text.c_str());
    return check.breaches.empty() ? 0 : kBudgetExceeded;
}

}  // namespace kvo::tool
