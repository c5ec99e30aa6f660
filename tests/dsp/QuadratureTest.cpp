// The 90-degree network: with the first chain one sample behind, its two chains keep a sine's level and stand
// about a quarter turn apart across the band; the spare lanes stay at rest whatever the chains carry, and a cleared
// network runs as a new one.
#include "dsp/dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tolvane::dsp
{
namespace
{

using Lanes = QuadratureNetwork::Lanes;

QuadratureNetwork network()
{
    return {{0.6923878f, 0.9360654f, 0.9882295f, 0.9987488f}, {0.4021921f, 0.8561711f, 0.9722909f, 0.9952885f}};
}

TEST(QuadratureNetwork, ChainsKeepALevelAndStandAQuarterTurnApart)
{
    constexpr double rate = 48000.0;
    for (const double hz : {100.0, 1000.0, 8000.0})
    {
        QuadratureNetwork q = network();
        float delayed = 0.0f;
        double aa = 0.0, bb = 0.0, ab = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * n / rate));
            const Lanes y = q.tick(Lanes{x, x, 0.0f, 0.0f});
            const double a = delayed, b = y[1];
            delayed = y[0];
            if (n < 24000)
                continue; // past the sections' settling
            aa += a * a, bb += b * b, ab += a * b;
        }
        EXPECT_NEAR(std::sqrt(aa / bb), 1.0, 1.0e-3) << hz << " Hz";
        // The cosine of the angle between the chains: within about 12 degrees of a quarter turn.
        EXPECT_NEAR(ab / std::sqrt(aa * bb), 0.0, 0.2) << hz << " Hz";
    }
}

TEST(QuadratureNetwork, SpareLanesRestAndAClearedNetworkRunsAsANewOne)
{
    QuadratureNetwork q = network();
    std::vector<float> first;
    for (int n = 0; n < 64; ++n)
    {
        const float x = n == 0 ? 1.0e30f : 0.25f * static_cast<float>(n % 7) - 0.75f;
        const Lanes y = q.tick(Lanes{x, -x, 0.0f, 0.0f});
        EXPECT_EQ(y[2], 0.0f);
        EXPECT_EQ(y[3], 0.0f);
        first.push_back(y[0]);
        first.push_back(y[1]);
    }
    q.clear();
    for (int n = 0; n < 64; ++n)
    {
        const float x = n == 0 ? 1.0e30f : 0.25f * static_cast<float>(n % 7) - 0.75f;
        const Lanes y = q.tick(Lanes{x, -x, 0.0f, 0.0f});
        ASSERT_EQ(y[0], first[2 * n]) << n;
        ASSERT_EQ(y[1], first[2 * n + 1]) << n;
    }
}

} // namespace
} // namespace tolvane::dsp
