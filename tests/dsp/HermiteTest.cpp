// The one cubic kernel: where the curve passes, what it reproduces exactly, and that it is the Catmull-Rom curve.
#include "dsp/Hermite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvane::dsp
{
namespace
{

TEST(Hermite, PassesThroughTheMiddleSamplesAndFollowsAQuadratic)
{
    EXPECT_EQ(hermite4(0.3f, -0.7f, 0.9f, 0.1f, 0.0f), -0.7f);
    EXPECT_FLOAT_EQ(hermite4(0.3f, -0.7f, 0.9f, 0.1f, 1.0f), 0.9f);
    // Four samples of a quadratic: the curve between them is that quadratic (small integers, so exact in float).
    const auto quadratic = [](float x) { return 2.0f * x * x - 3.0f * x + 1.0f; };
    for (const float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        EXPECT_EQ(hermite4(quadratic(-1.0f), quadratic(0.0f), quadratic(1.0f), quadratic(2.0f), f), quadratic(f)) << f;
}

TEST(Hermite, IsTheCatmullRomCurve)
{
    // The Catmull-Rom polynomial in its coefficient form, in double: the kernel follows it to float rounding.
    const float s[][4] = {{0.3f, -0.7f, 0.9f, 0.1f}, {1.0f, 1.0f, -1.0f, -1.0f}, {0.0f, 0.5f, 0.5f, 0.0f}};
    for (const auto& x : s)
        for (int k = 0; k <= 16; ++k)
        {
            const double f = k / 16.0;
            const double c1 = 0.5 * (x[2] - x[0]);
            const double c2 = x[0] - 2.5 * x[1] + 2.0 * x[2] - 0.5 * x[3];
            const double c3 = 0.5 * (x[3] - x[0]) + 1.5 * (x[1] - x[2]);
            const double expected = x[1] + f * (c1 + f * (c2 + f * c3));
            EXPECT_NEAR(hermite4(x[0], x[1], x[2], x[3], static_cast<float>(f)), expected, 1e-6) << k;
        }
}

} // namespace
} // namespace tolvane::dsp
