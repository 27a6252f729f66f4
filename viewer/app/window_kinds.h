#pragma once
// Window kinds (also start-up modes and the wParam of the window
// announcements), their title texts and the program version in the titles.

#include <string>
#include <string_view>

namespace kvo {

enum WindowKind : int {
    kKindTimelines = 1,
    kKindEventBuffer = 2,
    kKindOptions = 3,
    kKindResourceUsage = 4,
    kKindMemoryMap = 5,
};

inline constexpr int kFirstWindowKind = 1;
inline constexpr int kLastWindowKind = 5;

inline constexpr char kMainFrameTitleText[] = "Tracelens Graphical Analysis Toolset";

// The title text a window's title starts with; empty for an unknown kind.
std::string_view WindowTitleText(int kind);
// "5.2.0.035".
std::string ProgramVersionText();
// "%s   (v%s)" with the title text and the version.
std::string WindowTitle(std::string_view titleText);
// The full title of a window kind.
std::string WindowKindTitle(int kind);

}  // namespace kvo
