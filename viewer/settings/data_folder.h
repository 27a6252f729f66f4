#pragma once
// The viewer's per-user data folder: settings file, captures and the
// diagnostics log live there.

#include <string>

namespace kvo {

// $TRACELENS_HOME when set, else $XDG_DATA_HOME/KVO, else $HOME/.local/share/KVO,
// else the temporary folder plus "/KVO". Created when missing. No trailing "/".
std::string DataFolder();

// The path of "Tracelens.ini" in the data folder (creating the folder when missing).
std::string SettingsFilePath();

// Joins a folder text and a file name with exactly one "/" between them.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace kvo
