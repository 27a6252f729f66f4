#pragma once
// Starts the application as its command line asks.

#include "viewer/app/chronoscope_command_line.h"

namespace kvo {

class ChronoscopeApp;

// A capture named on the command line becomes the current data file of this
// run; one that cannot be opened is reported (message box and standard
// error) and nothing starts. In the main window's mode the capture is
// loaded at once. False when the program did not start or already ended.
bool StartFromCommandLine(ChronoscopeApp& app, const ChronoscopeCommandLine& commandLine);

}  // namespace kvo
