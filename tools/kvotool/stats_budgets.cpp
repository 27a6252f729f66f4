/*
 * Reads budget options and checks them against a capture's per-line figures. ParseBudget turns one
 * NAME=PERCENT text into a Budget. CheckBudgets compares every budget with each line of that name,
 * or with every line for "*", skipping lines that lack the budget's figure. It collects one breach
 * text per line over budget, and one unknown text per named budget that matched no line.
 */
#include "tools/kvotool/stats_budgets.h"

#include <cmath>
#include <cstdlib>

#include "viewer/platform/str_format.h"

namespace kvo::tool {

std::string ParseBudget(std::string_view text, Budget::Kind kind, Budget& budget) {
    // The last '=' splits the text, so "a=b=5" gives name "a=b" and 5. A leading '=' leaves the
    // name empty and is rejected.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string_view::npos || equals == 0)
        return StrFormat("budget '%.*s' is not NAME=PERCENT", static_cast<int>(text.size()),
                         text.data());
    std::string number(text.substr(equals + 1));
    if (!number.empty() && number.back() == '%')
        number.pop_back();
    char* end = nullptr;
    // An empty number becomes NaN so that the finiteness test rejects it. strtod must use up the
    // whole text, so "5x" and "5 " fail, as do negatives, "inf" and "nan".
    const double percent = number.empty() ? NAN : std::strtod(number.c_str(), &end);
    if (!std::isfinite(percent) || percent < 0.0 || end == nullptr || *end != '\0')
        return StrFormat("budget '%.*s' needs a percentage of 0 or more",
                         static_cast<int>(text.size()), text.data());
    // budget is written only once the whole text has read.
    budget.kind = kind;
    budget.name = std::string(text.substr(0, equals));
    budget.percent = percent;
    return std::string();
}

BudgetCheck CheckBudgets(const std::vector<Budget>& budgets, const std::vector<LineStats>& lines) {
    BudgetCheck check;
    for (const Budget& budget : budgets) {
        const bool cpu = budget.kind == Budget::Kind::kCpu;
        bool matched = false;
        for (const LineStats& line : lines) {
            if (budget.name != "*" && budget.name != line.name)
                continue;
            // A CPU budget needs a CPU share and a stack budget needs stack figures. A line
            // without its figure neither matches nor breaches.
            if (cpu ? !line.cpuPercent : !line.stack)
                continue;
            matched = true;
            const double value = cpu ? *line.cpuPercent : line.stackPercent;
            // Only a value strictly above the budget breaches: 50% against a budget of 50 passes,
            // and so does a NaN value.
            if (!(value > budget.percent))
                continue;
            check.breaches.push_back(
                cpu ? StrFormat("CPU budget exceeded: %s uses %.2f%% (budget %g%%)",
                                line.name.c_str(), value, budget.percent)
                    : StrFormat(
                          "stack budget exceeded: %s uses %.1f%% (%u of %u bytes, budget %g%%)",
                          line.name.c_str(), value, line.stack->used, line.stack->size,
                          budget.percent));
        }
        if (!matched && budget.name != "*")
            check.unknown.push_back(StrFormat("%s budget names no line with %s figures: '%s'",
                                              cpu ? "CPU" : "stack", cpu ? "CPU" : "stack",
                                              budget.name.c_str()));
    }
    return check;
}

}  // namespace kvo::tool
