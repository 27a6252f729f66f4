#pragma once
// Budgets of `kvotool stats`: --max-cpu NAME=PERCENT and --max-stack
// NAME=PERCENT, checked against the lines of a capture. NAME `*` stands for
// every line that has the figure.

#include <string>
#include <string_view>
#include <vector>

#include "tools/kvotool/capture_stats.h"

namespace kvo::tool {

struct Budget {
    enum class Kind { kCpu, kStack };
    Kind kind = Kind::kCpu;
    std::string name;
    double percent = 0.0;
};

// Reads "NAME=PERCENT" (a trailing '%' is allowed; NAME may itself hold
// '='). An empty text when it reads, else what is wrong.
std::string ParseBudget(std::string_view text, Budget::Kind kind, Budget& budget);

struct BudgetCheck {
    std::vector<std::string> breaches;  // one text per line over its budget
    // Budgets naming no line that has the figure (`*` is never unknown).
    std::vector<std::string> unknown;
};

BudgetCheck CheckBudgets(const std::vector<Budget>& budgets, const std::vector<LineStats>& lines);

}  // namespace kvo::tool
