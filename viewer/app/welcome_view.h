#pragma once
// The welcome text of the main window, drawn only when the demo capture
// "DataDemo.kvo" is in the current folder.

#include <array>
#include <string>

namespace kvo {

class Canvas;

inline constexpr char kDemoFileName[] = "DataDemo.kvo";
inline constexpr int kWelcomeLineCount = 19;

const std::array<const char*, kWelcomeLineCount>& WelcomeLines();

// Whether "DataDemo.kvo" can be opened in the folder (the current one when empty).
bool DemoFilePresent(const std::string& folder = std::string());

// Draws the lines, the first in (50, 40)-(700, 60) and each next one 20
// pixels lower, when `demoPresent`; nothing otherwise.
void PaintWelcome(Canvas& canvas, bool demoPresent);

}  // namespace kvo
