/*
 * Maps window kinds to their title texts and builds window titles carrying the program version.
 */
#include "viewer/app/window_kinds.h"

#include <array>

#include "viewer/platform/str_format.h"

namespace kvo {

namespace {
// Index 0 is empty, so a kind's number indexes the table directly.
constexpr std::array<std::string_view, 6> kTitleTexts = {
    "",
    "Tracelens Graphical Analysis Tool",
    "Tracelens Event Buffer",
    "Tracelens RUD Options",
    "Tracelens Resource Usage",
    "Memory Map Overview",
};
constexpr int kVersion[4] = {5, 2, 0, 35};
}  // namespace

std::string_view WindowTitleText(int kind) {
    if (kind < kFirstWindowKind || kind > kLastWindowKind)
        return {};
    return kTitleTexts[static_cast<std::size_t>(kind)];
}

std::string ProgramVersionText() {
    // %3.3d pads the last part to three digits: 35 becomes "035".
    return StrFormat("%1.1d.%1.1d.%1.1d.%3.3d", kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
}

std::string WindowTitle(std::string_view titleText) {
    return StrFormat("%s   (v%s)", std::string(titleText).c_str(), ProgramVersionText().c_str());
}

std::string WindowKindTitle(int kind) {
    return WindowTitle(WindowTitleText(kind));
}

}  // namespace kvo
