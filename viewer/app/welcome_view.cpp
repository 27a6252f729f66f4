/*
 * Holds the main window's welcome text, checks whether the demo capture can be opened, and draws
 * the text only when it can.
 */
#include "viewer/app/welcome_view.h"

#include <fstream>

#include "viewer/platform/canvas.h"

namespace kvo {

// One static array whose size is fixed by kWelcomeLineCount: more initialisers than that fail to
// compile, fewer leave null entries at the end.
const std::array<const char*, kWelcomeLineCount>& WelcomeLines() {
    static constexpr std::array<const char*, kWelcomeLineCount> kLines = {
        "        Welcome to the Tracelens Graphical Analysis Tool Demo!",
        " ",
        "This demo uses a canned Event Buffer. Normally trace data is accumulated",
        "on the target and transferred to this tool via the debugger. To see the",
        "Event Buffer in text form, select Tracelens | Event Buffer in the menu.",
        " ",
        "Select Tracelens | Graph in the menu to see the graphical displays. The",
        "first display shown is the Event Timelines window. This can be easily",
        "zoomed in to very high resolution by dragging the mouse to the right in",
        "the gray header area above the right pane. Right-click in the client area",
        "to set a reference line to control where the zoom is centered.",
        " ",
        "Click the CPU button to display the CPU Usage window.",
        "Click the Stack button to display the Stack Usage window.",
        " ",
        "Notice when switching from window to window, the same isr, lsr, and task",
        "ordering is maintained, making it easy to correlate information.",
        " ",
        "Click on ? for a summary of features and operations.",
    };
    return kLines;
}

bool DemoFilePresent(const std::string& folder) {
    // With folder "data" the path is "data/DataDemo.kvo"; an empty folder gives the bare name,
    // read relative to the current folder.
    const std::string path =
        folder.empty() ? std::string(kDemoFileName) : folder + "/" + kDemoFileName;
    std::ifstream in(path, std::ios::binary);
    // Present means openable for reading, so a file that cannot be opened counts as absent.
    return in.is_open();
}

void PaintWelcome(Canvas& canvas, bool demoPresent) {
    if (!demoPresent)
        return;
    canvas.SetFont(Font{"MS Sans Serif", 16, kFontWeightNormal});
    canvas.SetTextColor(colors::kBlack);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    // Each line gets its own 20-pixel band: the 19th has its top at 40 + 18 × 20 = 400.
    Rect rect{50, 40, 700, 60};
    for (const char* line : WelcomeLines()) {
        canvas.DrawTextInRect(rect, line, kTextLeft | kTextVCenter);
        rect = rect.Offset(0, 20);
    }
}

}  // namespace kvo
