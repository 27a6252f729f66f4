#pragma once
// Starting the viewer as the plug-in does: `chronoscope DOCUMENT -N` for a
// window kind N, with the viewer's standard input on /dev/null and its
// standard output joined to our standard error (our standard output is the
// serve log). Keeps the children it started and ends them when it goes.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/kvotool/serve_log.h"

namespace kvo::tool {

// The chronoscope program: `explicitPath` when given, else the first of
// chronoscope beside kvotool, in the build tree's root above it
// (<build>/tools/kvotool/kvotool -> <build>/chronoscope) or one level up.
// Empty when none is an executable file.
std::string FindViewer(const std::string& explicitPath);

class ViewerLauncher {
  public:
    ViewerLauncher(std::string viewerPath, ServeLog& log);
    ~ViewerLauncher();  // ends the viewers still running (TerminateAll)
    ViewerLauncher(const ViewerLauncher&) = delete;
    ViewerLauncher& operator=(const ViewerLauncher&) = delete;

    // Starts the viewer for window kind 1, 2, 4 or 5; `document` is its
    // first argument. The child's id, or -1 (logged) on failure.
    pid_t Start(int kind, const std::string& document);
    // Collects viewers that ended (logging their exit).
    void Reap();
    // Lets the viewers started so far outlive the launcher (a command that
    // starts a viewer and ends).
    void Detach() { children_.clear(); }
    // Asks every running viewer to end, waits a little, then kills.
    void TerminateAll();
    std::size_t Running() const { return children_.size(); }

  private:
    std::string path_;
    ServeLog& log_;
    std::vector<pid_t> children_;
};

}  // namespace kvo::tool
