#pragma once
// Writes PNGs of the windows for a person to look at: the main window, the
// event buffer window as it opens, and the same after a find with the
// service calls switched off; the other analysis windows, and the timelines
// window's Stack Usage and Profile displays.

#include <string>
#include <vector>

namespace kvo {

class ChronoscopeApp;

// Starts the program with `args`, grabs each window into `folder` (created
// when missing) and closes them. False when a picture could not be written.
bool WriteScreenshots(ChronoscopeApp& app,
                      const std::vector<std::string>& args,
                      const std::string& folder);

}  // namespace kvo
