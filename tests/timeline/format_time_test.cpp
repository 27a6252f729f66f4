/*
 * Each case fixes the unit and precision: nS with no decimals, uS and mS with two, and S with four
 * plus a trailing space. Exactly 1e-6 and 1e-3 take the larger unit, and negative values keep
 * their sign.
 */
#include "viewer/timeline/format_time.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

TEST(FormatTime, ChoosesUnitByMagnitude) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0000005, "500 nS"}, {0.0005, "500.00 uS"}, {0.5, "500.00 mS"},      {1.5, "1.5000 S "},
        {-0.002, "-2.00 mS"},  {0.0, "0 nS"},         {0.000001, "1.00 uS"},   {0.001, "1.00 mS"},
        {1.0, "1.0000 S "},    {-3.25, "-3.2500 S "}, {-0.0000004, "-400 nS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTime(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace kvo
