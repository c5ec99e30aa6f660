// Vornish's audio path on rendered buffers: the sound passes bit for bit, and the meter's coefficients, rise to
// full scale, fall in silence and reading follow the 10 ms / 260 ms peak envelope.
#include "plugins/vornish/VornishEngine.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using vornish::VornishEngine;

/** A deterministic noise in -peak..peak. */
std::vector<float> noise(int n, float peak, std::uint32_t seed)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    for (auto& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        v = peak * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

TEST(VornishEngine, CoefficientsFollowTheRateAndARateOfZeroIsTakenAs48k)
{
    VornishEngine e;
    EXPECT_FLOAT_EQ(e.attack(), 0.1f); // before any prepare
    EXPECT_FLOAT_EQ(e.release(), 0.01f);

    struct Case
    {
        double rate;
        double attack, release;
    };
    for (const Case c : {Case{48000.0, 0.0020812, 0.000080125}, Case{44100.0, 0.0022650, 0.000087211},
                         Case{0.0, 0.0020812, 0.000080125}, Case{-5.0, 0.0020812, 0.000080125}})
    {
        e.prepare(c.rate, 64);
        EXPECT_NEAR(e.attack(), c.attack, 5e-7) << c.rate;
        EXPECT_NEAR(e.release(), c.release, 5e-9) << c.rate;
        EXPECT_EQ(e.envelope(), 0.0f);
        EXPECT_EQ(e.level(), 0.0f);
    }
}

TEST(VornishEngine, TheSoundPassesBitForBitInPlaceAndIntoOtherBuffers)
{
    VornishEngine e;
    e.prepare(48000.0, 256);
    const auto left = noise(256, 1.0f, 1), right = noise(256, 0.3f, 2);
    std::vector<float> l = left, r = right, outL(256), outR(256);
    e.process(l.data(), r.data(), l.data(), r.data(), 256);
    EXPECT_EQ(l, left);
    EXPECT_EQ(r, right);
    e.process(left.data(), right.data(), outL.data(), outR.data(), 256);
    EXPECT_EQ(outL, left);
    EXPECT_EQ(outR, right);
}

TEST(VornishEngine, FullScaleReachesOneAfterAbout2point3Ms)
{
    VornishEngine e;
    e.prepare(48000.0, 1);
    const float one = 1.0f;
    float out = 0.0f;
    int samples = 0;
    while (e.level() < 1.0f && samples < 48000)
    {
        e.process(&one, &one, &out, &out, 1);
        ++samples;
    }
    EXPECT_EQ(e.level(), 1.0f);
    // The envelope passes (1 / 2.2)^2 = 0.2066 after 111 samples at 48 kHz.
    EXPECT_NEAR(samples / 48.0, 2.3, 0.05);
    EXPECT_GT(e.envelope(), 1.0f / (2.2f * 2.2f));
}

TEST(VornishEngine, SilenceDecaysWithThe260MsTimeConstantAndTheReadingIsItsRoot)
{
    VornishEngine e;
    e.prepare(48000.0, 48000);
    const std::vector<float> loud(48000, 0.5f), quiet(48000, 0.0f);
    std::vector<float> out(48000);
    e.process(loud.data(), loud.data(), out.data(), out.data(), 48000);
    const float start = e.envelope();
    EXPECT_NEAR(start, 0.5f, 1e-4f);

    // 260 ms of silence leave 1/e of the envelope.
    e.process(quiet.data(), quiet.data(), out.data(), out.data(), 12480);
    EXPECT_NEAR(e.envelope() / start, std::exp(-1.0f), 1e-3f);
    EXPECT_NEAR(e.level(), std::min(1.0f, 2.2f * std::sqrt(e.envelope())), 1e-6f);
    // Another 520 ms: 1/e^3 in all, and the reading is below full scale.
    e.process(quiet.data(), quiet.data(), out.data(), out.data(), 24960);
    EXPECT_NEAR(e.envelope() / start, std::exp(-3.0f), 1e-3f);
    EXPECT_NEAR(e.level(), 2.2f * std::sqrt(e.envelope()), 1e-6f);
    EXPECT_LT(e.level(), 1.0f);
}

TEST(VornishEngine, TheMeterTakesTheLouderChannelAndSilenceEmptiesIt)
{
    VornishEngine a, b;
    a.prepare(48000.0, 4800);
    b.prepare(48000.0, 4800);
    const std::vector<float> quiet(4800, 0.001f), loud(4800, -0.01f);
    std::vector<float> out(4800);
    a.process(quiet.data(), loud.data(), out.data(), out.data(), 4800);
    b.process(loud.data(), loud.data(), out.data(), out.data(), 4800);
    EXPECT_EQ(a.envelope(), b.envelope());
    EXPECT_GT(a.level(), 0.0f);
    a.silence();
    EXPECT_EQ(a.level(), 0.0f);
    EXPECT_EQ(a.envelope(), 0.0f);
}

TEST(VornishEngine, ProcessAllocatesNothing)
{
    VornishEngine e;
    e.prepare(48000.0, 64);
    auto l = noise(64, 0.9f, 3), r = noise(64, 0.9f, 4);
    tolvane::test::AllocationGuard guard;
    for (int i = 0; i < 100; ++i)
        e.process(l.data(), r.data(), l.data(), r.data(), 64);
    EXPECT_EQ(guard.allocations(), 0u);
}

} // namespace
