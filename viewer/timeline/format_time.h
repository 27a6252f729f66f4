#pragma once
// Seconds as the short text the timelines show in their header and lists.

#include <string>

namespace kvo {

// "%.0f nS", "%.2f uS", "%.2f mS" or "%.4f S " (trailing space) by the
// magnitude of t; negative values keep their sign.
std::string formatTime(double t);

}  // namespace kvo
