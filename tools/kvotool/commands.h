#pragma once
// The sub-commands of kvotool; each lives in its own file.

#include <string>
#include <vector>

namespace kvo::tool {

using Args = std::vector<std::string>;  // arguments after the sub-command name

int RunInfo(const Args& args);    // summary of a capture
int RunEvents(const Args& args);  // the event listing as text
int RunGen(const Args& args);     // write a synthetic capture
int RunServe(const Args& args);   // substitute debugger plug-in
int RunExport(const Args& args);  // the capture as CTF or trace-event JSON

}  // namespace kvo::tool
