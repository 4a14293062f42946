#include "dsp/MathHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MathHelpers, Log10AndPower10_AreInverseDecimalFunctions)
{
    // Through ln and exp: within a few ulps of the exact decimal values.
    EXPECT_NEAR(Log10(1000.0), 3.0, 1e-15);
    EXPECT_NEAR(Log10(0.01), -2.0, 1e-15);
    EXPECT_EQ(Log10(1.0), 0.0);
    EXPECT_NEAR(Power10(-3.0), 1e-3, 1e-18);
    EXPECT_NEAR(Power10(0.5), std::sqrt(10.0), 1e-14);
    EXPECT_NEAR(20.0 * Log10(0.5), -6.0206, 1e-4);
    for (const double x : {1e-9, 0.3, 7.0, 65535.0})
        EXPECT_NEAR(Power10(Log10(x)) / x, 1.0, 1e-14) << x;
}

TEST(MathHelpers, Log10_FollowsNaturalLogarithm_AtZeroAndBelow)
{
    EXPECT_EQ(Log10(0.0), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(Log10(-1.0)));
}

} // namespace
