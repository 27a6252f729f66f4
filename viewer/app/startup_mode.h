#pragma once
// The start-up mode from the command line `chronoscope [document] [-N]`, and
// the mode texts of the session.

#include <string>
#include <vector>

namespace kvo {

inline constexpr char kModeTextActiveFile[] = "ActiveFile";
inline constexpr char kModeTextNoActiveFile[] = "NoActiveFile";

// The mode read with "-%i" from the second argument when there are more than
// two arguments (program name included); 0 otherwise or when it does not read.
int ParseStartupMode(const std::vector<std::string>& args);

// Modes 1, 2, 4 and 5 open that one window for the capture the settings
// name; any other mode shows the main window.
bool IsSingleWindowMode(int mode);

}  // namespace kvo
