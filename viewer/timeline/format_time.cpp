/*
 * Picks the unit by magnitude: 0.0000005 gives "500 nS" and 0.25 gives "250.00 mS".
 */
#include "viewer/timeline/format_time.h"

#include <cmath>

#include "viewer/platform/str_format.h"

namespace kvo {

std::string formatTime(double t) {
    const double a = std::fabs(t);
    if (a < 0.000001)
        return StrFormat("%.0f nS", t * 1e9);
    if (a < 0.001)
        return StrFormat("%.2f uS", t * 1e6);
    if (a < 1.0)
        return StrFormat("%.2f mS", t * 1000.0);
    return StrFormat("%.4f S ", t);
}

}  // namespace kvo
