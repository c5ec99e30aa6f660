// The parabola sine and its fused-bend variant: how close they stay to the sine and to each other, and that each
// eight-lane form is its single call lane by lane.
#include "dsp/ParabolaSine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tolvane::dsp
{
namespace
{

TEST(ParabolaSine, FollowsTheSineOverSeveralTurnsBothWays)
{
    float worst = 0.0f;
    for (int k = -4000; k <= 4000; ++k)
    {
        const float p = static_cast<float>(k) / 1000.0f;
        worst = std::max(worst, std::fabs(parabolaSine(p) - static_cast<float>(std::sin(2.0 * std::numbers::pi * p))));
    }
    EXPECT_LT(worst, 2e-3f);
    EXPECT_EQ(parabolaSine(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(parabolaSine(0.25f), 1.0f);
    EXPECT_FLOAT_EQ(parabolaSine(-0.25f), -1.0f);
}

TEST(ParabolaSine, EightLanesAreTheSingleCallBitForBit)
{
    // The fold's edges (just either side of a half turn and of a whole one), negative and large phases, and
    // a sweep through every part of the curve.
    std::array<float, 64> phases{0.5f,
                                 std::nextafter(0.5f, 0.0f),
                                 std::nextafter(0.5f, 1.0f),
                                 1.0f,
                                 std::nextafter(1.0f, 0.0f),
                                 -0.5f,
                                 -0.999999f,
                                 1.0e-8f,
                                 -1.0e-8f,
                                 123.456f,
                                 -77.25f,
                                 0.25f,
                                 0.75f,
                                 3.0f,
                                 -3.0f,
                                 0.0f};
    for (std::size_t k = 16; k < phases.size(); ++k)
        phases[k] = -1.3f + 0.0531f * static_cast<float>(k);
    struct Form
    {
        const char* name;
        float (*single)(float);
        Floats8 (*eight)(Floats8);
    };
    const Form forms[]{{"plain", parabolaSine, parabolaSine},
                       {"fused bend", parabolaSineFusedBend, parabolaSineFusedBend}};
    for (const auto& form : forms)
        for (std::size_t k = 0; k < phases.size(); k += 8)
        {
            std::array<float, 8> lanes{};
            storeFloats8(lanes.data(), form.eight(loadFloats8(phases.data() + k)));
            for (std::size_t j = 0; j < 8; ++j)
            {
                const float single = form.single(phases[k + j]);
                EXPECT_EQ(std::memcmp(&lanes[j], &single, sizeof single), 0) << form.name << " " << phases[k + j];
            }
        }
}

TEST(ParabolaSine, FusedBendIsTheSameCurveRoundedOtherwise)
{
    // The two differ only in which product of the parabola takes one rounding, so they stay within a few steps of
    // the float grid of each other, yet some phases must tell them apart (else the variant fuses nothing new).
    int differing = 0;
    float worst = 0.0f;
    for (int k = -4000; k <= 4000; ++k)
    {
        const float p = static_cast<float>(k) / 1000.0f + 0.000137f;
        const float plain = parabolaSine(p), bend = parabolaSineFusedBend(p);
        differing += plain != bend ? 1 : 0;
        worst = std::max(worst, std::fabs(plain - bend));
        EXPECT_LT(std::fabs(bend - static_cast<float>(std::sin(2.0 * std::numbers::pi * p))), 2e-3f) << p;
    }
    EXPECT_GT(differing, 0);
    EXPECT_LT(worst, 1e-6f);
    EXPECT_EQ(parabolaSineFusedBend(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(parabolaSineFusedBend(0.25f), 1.0f);
    EXPECT_FLOAT_EQ(parabolaSineFusedBend(-0.25f), -1.0f);
}

} // namespace
} // namespace tolvane::dsp
