#pragma once
// The sub-commands of kvotool; each lives in its own file and answers
// --help with its usage on standard output.

#include <string>
#include <vector>

namespace kvo::tool {

using Args = std::vector<std::string>;  // arguments after the sub-command name

int RunInfo(const Args& args);     // summary of a capture
int RunEvents(const Args& args);   // the event listing as text
int RunStats(const Args& args);    // the displays' figures, with budgets
int RunGen(const Args& args);      // write a synthetic capture
int RunServe(const Args& args);    // substitute debugger plug-in
int RunBridge(const Args& args);   // the channel served from a target behind a debug server
int RunCapture(const Args& args);  // a capture of a target behind a debug server
int RunExport(const Args& args);   // the capture as CTF or trace-event JSON
int RunErrors(const Args& args);   // the Event Error window's rows

const char* StatsUsage();

}  // namespace kvo::tool
