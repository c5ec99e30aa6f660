#include "neural/keras/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace kernels = neural::keras::kernels;

// The activations must be exact to float precision: an approximation a few thousandths off changes how a
// recurrent model sounds.
TEST(Kernels, ActivationsAreAccurate)
{
    double sigmoidError = 0.0, tanhError = 0.0;
    for (double x = -30.0; x <= 30.0; x += 0.000731)
    {
        const auto f = (float)x;
        sigmoidError = std::max(sigmoidError, std::abs(kernels::sigmoid(f) - 1.0 / (1.0 + std::exp(-(double)f))));
        tanhError = std::max(tanhError, std::abs(kernels::tanh(f) - std::tanh((double)f)));
    }
    EXPECT_LT(sigmoidError, 2e-7);
    EXPECT_LT(tanhError, 3.5e-7);
    EXPECT_EQ(kernels::tanh(0.0f), 0.0f);
    EXPECT_NEAR(kernels::tanh(1e-6f), 1e-6f, 1e-12f); // small values keep their precision

    // Far out the functions saturate instead of overflowing.
    EXPECT_NEAR(kernels::tanh(1e30f), 1.0f, 3.5e-7f);
    EXPECT_LE(kernels::tanh(1e30f), 1.0f);
    EXPECT_NEAR(kernels::tanh(-1e30f), -1.0f, 3.5e-7f);
    EXPECT_NEAR(kernels::sigmoid(-1e30f), 0.0f, 2e-7f);

    // The vector forms give the scalar forms' results exactly.
    float v[16], w[16];
    for (int i = 0; i < 16; ++i)
        v[i] = w[i] = -7.0f + 0.93f * (float)i;
    kernels::tanhInPlace(v, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], kernels::tanh(w[i])) << w[i];
}

TEST(Kernels, DotProductCoversEveryLength)
{
    float a[21], b[21];
    for (int i = 0; i < 21; ++i)
    {
        a[i] = 0.5f + (float)i;
        b[i] = 1.0f / (1.0f + (float)i);
    }
    for (int n = 0; n <= 21; ++n)
    {
        double expected = 0.0;
        for (int i = 0; i < n; ++i)
            expected += (double)a[i] * b[i];
        EXPECT_NEAR(kernels::dot(a, b, n), expected, 1e-5) << n;
    }
}

} // namespace
