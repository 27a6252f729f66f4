/*
 * Keeps the symbol name used for each trace role. It starts from the defaults in kTraceSymbols and
 * replaces one role per ROLE=NAME assignment.
 */
#include "tools/kvotool/sim/trace_symbols.h"

namespace kvo::sim {

namespace {

// As long as the command channel carries a symbol name.
constexpr std::size_t kMaxNameLength = 78;

}  // namespace

TraceSymbolNames::TraceSymbolNames() {
    for (std::size_t i = 0; i < kTraceSymbols.size(); ++i)
        names_[i] = kTraceSymbols[i].name;
}

std::string TraceSymbolNames::Override(const std::string& assignment) {
    // The first '=' splits the text, so a name may contain '=': "regions=a=b" sets role "regions"
    // to "a=b".
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos)
        return "--symbol wants ROLE=NAME, not '" + assignment + "'";
    const std::string role = assignment.substr(0, equals);
    const std::string name = assignment.substr(equals + 1);
    // The message repeats the value of kMaxNameLength as 78; the two must change together.
    if (name.empty() || name.size() > kMaxNameLength)
        return "--symbol " + role + ": the name must have 1 to 78 characters";
    // Roles match exactly. Overriding a role again replaces the earlier name.
    for (std::size_t i = 0; i < kTraceSymbols.size(); ++i) {
        if (role == kTraceSymbols[i].role) {
            names_[i] = name;
            return {};
        }
    }
    return "--symbol: no role '" + role + "' (see kvotool capture --help)";
}

}  // namespace kvo::sim
