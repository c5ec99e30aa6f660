// The media wear filter on rendered audio: its stages by amount, the measured band edges, the wow's depth and
// centre, the drop-outs' rate and repeatability, the saturator's asymmetry and the follower in silence.
#include "effects/MediaWear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using tolvane::effects::Wear;
constexpr double kRate = 48000.0;

std::unique_ptr<Wear> made(float amount, double rate = kRate)
{
    auto w = std::make_unique<Wear>();
    w->reset();
    w->update(amount, 0.0f, rate);
    return w;
}

/** The gain of the tone filters at f inside a full-amount wear filter: a quiet sine (where the saturator is a
    constant slope) is fed for three seconds, each output sample is divided by the makeup and follower gains of
    that moment, and only samples well clear of any drop-out (and its darker tone, which the wow delays) count. */
double toneGain(double f)
{
    Wear w;
    w.reset();
    w.update(1.0f, 0.0f, kRate);
    constexpr float amp = 0.01f;
    double out2 = 0.0;
    long counted = 0;
    int sinceDrop = 0;
    for (int i = 0; i < 48000 * 4; ++i)
    {
        const float x = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * f * i / kRate));
        float l = x, r = x;
        w.processSample(l, r);
        sinceDrop = w.inDrop() ? 0 : sinceDrop + 1;
        if (i >= 24000 && sinceDrop > 1500)
        {
            const double y = l / (w.makeup() * w.followerGain());
            out2 += y * y;
            ++counted;
        }
    }
    return std::sqrt(out2 / counted) / (amp / std::sqrt(2.0));
}

/** dB of one first-order section's power response, squared for two in series. */
double pairDb(double power) { return 20.0 * std::log10(power); }
double lowDb(double f, double c) { return pairDb(1.0 / (1.0 + (f / c) * (f / c))); }
double highDb(double f, double c) { return pairDb((f / c) * (f / c) / (1.0 + (f / c) * (f / c))); }
} // namespace

TEST(MediaWear, AmountZeroIsBypassedAndTheSecondControlAloneKeepsItOn)
{
    Wear w;
    EXPECT_TRUE(w.bypassed());
    w.update(0.0f, 0.0f, kRate);
    EXPECT_TRUE(w.bypassed());
    w.update(0.000009f, 0.0f, kRate);
    EXPECT_TRUE(w.bypassed());
    w.update(0.0f, 0.5f, kRate);
    EXPECT_FALSE(w.bypassed());
    w.update(0.2f, 0.0f, kRate);
    EXPECT_FALSE(w.bypassed());
}

TEST(MediaWear, AmountOneTenthNarrowsTheBandOnly)
{
    auto w = made(0.1f);
    EXPECT_FALSE(w->bypassed());
    EXPECT_LT(w->lowPassHz(), 18000.0f);
    EXPECT_GT(w->lowPassHz(), 12000.0f);
    EXPECT_GT(w->highPassHz(), 20.0f);
    EXPECT_EQ(w->wowAmount(), 0.0f);
    EXPECT_EQ(w->dropAmount(), 0.0f);
    EXPECT_EQ(w->saturation(), 0.0f);
    EXPECT_FLOAT_EQ(w->makeupTarget(), w->compensation());
    EXPECT_GT(w->compensation(), 1.0f);

    // No drop-out and no delay: a second of noise runs with no drop and the output follows at once.
    float l = 0.5f, r = 0.5f;
    for (int i = 0; i < 48000; ++i)
    {
        l = r = (i % 7 == 0) ? 0.3f : -0.05f;
        w->processSample(l, r);
        ASSERT_FALSE(w->inDrop());
    }
    EXPECT_EQ(w->dropCount(), 0);
}

TEST(MediaWear, FullAmountPutsBothEdgesAtTheirEndsMeasuredSixDecibelsDown)
{
    auto w = made(1.0f);
    EXPECT_NEAR(w->lowPassHz(), 1600.0f, 0.5f);
    EXPECT_NEAR(w->highPassHz(), 180.0f, 0.05f);
    EXPECT_NEAR(w->wowDepthMs(), 6.5f, 1e-5f);
    EXPECT_NEAR(w->baseDelayMs(), 8.47f, 1e-4f);
    EXPECT_NEAR(w->flutterDepthMs(), 0.09f, 1e-6f);

    // Each two-section filter measured at its corner, through the whole chain: the response there relative to
    // the middle of the band, less what the other filter takes at both points, is the filter's own -6 dB.
    const double mid = 537.0;
    const double gMid = 20.0 * std::log10(toneGain(mid));
    const double atLowPass = 20.0 * std::log10(toneGain(1600.0)) - gMid;
    const double atHighPass = 20.0 * std::log10(toneGain(180.0)) - gMid;
    const double lowPassAlone = atLowPass + lowDb(mid, 1600.0) + highDb(mid, 180.0) - highDb(1600.0, 180.0);
    const double highPassAlone = atHighPass + lowDb(mid, 1600.0) + highDb(mid, 180.0) - lowDb(180.0, 1600.0);
    EXPECT_NEAR(lowPassAlone, -6.0, 0.5);
    EXPECT_NEAR(highPassAlone, -6.0, 0.5);
}

TEST(MediaWear, WowSwingsAroundItsBaseDelayAndNeverReadsCloserThanTwoSamples)
{
    auto w = made(1.0f);
    float lo = 1e9f, hi = -1e9f;
    double sum = 0.0;
    const int n = 48000 * 12;
    for (int i = 0; i < n; ++i)
    {
        float l = 0.1f, r = 0.1f;
        w->processSample(l, r);
        lo = std::min(lo, w->lastDelay());
        hi = std::max(hi, w->lastDelay());
        sum += w->lastDelay();
    }
    const float ms = 48.0f;
    EXPECT_NEAR(sum / n / ms, 8.47, 0.4);
    EXPECT_GT(hi / ms, 8.47f + 5.0f);
    EXPECT_LT(hi / ms, 8.47f + 6.6f + 0.1f);
    EXPECT_LT(lo / ms, 8.47f - 5.0f);
    EXPECT_GE(lo, 2.0f);
}

TEST(MediaWear, AtHighRatesTheDelayIsNeverClamped)
{
    auto w = made(1.0f, 192000.0);
    float hi = 0.0f;
    for (int i = 0; i < 192000 * 6; ++i)
    {
        float l = 0.1f, r = -0.1f;
        w->processSample(l, r);
        ASSERT_EQ(w->lastDelay(), w->lastWantedDelay());
        hi = std::max(hi, w->lastDelay());
    }
    EXPECT_GT(hi, 2044.0f); // beyond a ring of 2048
    EXPECT_LE(hi, Wear::kMaxDelay);
}

TEST(MediaWear, FullAmountDropsOutAboutTwiceASecondAndRepeatsFromAReset)
{
    Wear a, b;
    for (Wear* w : {&a, &b})
    {
        w->reset();
        w->update(1.0f, 0.0f, kRate);
    }
    const int seconds = 60;
    std::vector<int> startsA, startsB;
    int lastA = 0, lastB = 0;
    for (int i = 0; i < 48000 * seconds; ++i)
    {
        float l = 0.2f, r = 0.2f, l2 = 0.2f, r2 = 0.2f;
        a.processSample(l, r);
        b.processSample(l2, r2);
        if (a.dropCount() != lastA)
            startsA.push_back(i), lastA = a.dropCount();
        if (b.dropCount() != lastB)
            startsB.push_back(i), lastB = b.dropCount();
        ASSERT_EQ(l, l2);
    }
    EXPECT_EQ(startsA, startsB);
    ASSERT_FALSE(startsA.empty());
    EXPECT_EQ(startsA.front(), 0); // the first drop-out at the first sample after the reset
    const double perSecond = static_cast<double>(startsA.size()) / seconds;
    EXPECT_NEAR(perSecond, 2.2, 0.35);

    // A reset restarts the same sequence.
    a.reset();
    a.update(1.0f, 0.0f, kRate);
    std::vector<int> again;
    int last = 0;
    for (int i = 0; i < 48000 * 10; ++i)
    {
        float l = 0.2f, r = 0.2f;
        a.processSample(l, r);
        if (a.dropCount() != last)
            again.push_back(i), last = a.dropCount();
    }
    ASSERT_LE(again.size(), startsA.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), startsA.begin()));
}

TEST(MediaWear, TheSaturatorKeepsPlusPointTwoTwoButNotMinus)
{
    auto w = made(1.0f);
    EXPECT_NEAR(w->saturate(0.22f), 0.22f, 1e-6f);
    EXPECT_GT(std::fabs(w->saturate(-0.22f) + 0.22f), 0.01f);
    EXPECT_EQ(made(0.5f)->saturate(-0.22f), -0.22f);
}

TEST(MediaWear, SilenceKeepsTheFollowerGain)
{
    auto w = made(0.6f);
    for (int i = 0; i < 48000; ++i)
    {
        float l = (i % 50 < 25) ? 0.3f : -0.3f, r = l;
        w->processSample(l, r);
    }
    const float moved = w->followerGain();
    EXPECT_NE(moved, 1.0f);
    // The input power estimate takes a few seconds to fall below its floor; from then on the gain holds.
    for (int i = 0; i < 48000 * 9; ++i)
    {
        float l = 0.0f, r = 0.0f;
        w->processSample(l, r);
    }
    const float held = w->followerGain();
    EXPECT_GT(std::fabs(held - 1.0f), 0.05f);
    for (int i = 0; i < 48000 * 3; ++i)
    {
        float l = 0.0f, r = 0.0f;
        w->processSample(l, r);
    }
    EXPECT_FLOAT_EQ(w->followerGain(), held);
}

TEST(MediaWear, TheFastSineFollowsTheSine)
{
    for (int i = -100; i <= 100; ++i)
    {
        const float ph = static_cast<float>(i) * 0.0173f;
        EXPECT_NEAR(Wear::fastSine(ph), std::sin(2.0 * std::numbers::pi * ph), 2e-3) << ph;
    }
}

TEST(MediaWear, ASpanSoundsAsItsSamplesOneByOne)
{
    // At the amounts that bring in the wow, the drop-outs and the saturation, and with the amount moved half way
    // (so the shaped values glide), spans of uneven lengths give what single samples give, bit for bit.
    for (const float amount : {0.3f, 0.52f, 1.0f})
    {
        auto single = made(amount), spanned = made(amount);
        std::vector<float> left(48000 + 17), right(left.size());
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.6f * std::sin(0.013f * static_cast<float>(i)) + 0.2f * std::sin(0.37f * static_cast<float>(i));
            right[i] = 0.5f * std::cos(0.021f * static_cast<float>(i));
        }
        std::vector<float> spanLeft = left, spanRight = right;
        std::size_t at = 0;
        for (int length = 1; at < left.size(); length = length % 97 + 13)
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length), left.size() - at));
            if (at > left.size() / 2 && at - static_cast<std::size_t>(n) <= left.size() / 2)
            {
                single->update(amount * 0.5f, 0.0f, kRate);
                spanned->update(amount * 0.5f, 0.0f, kRate);
            }
            for (int k = 0; k < n; ++k)
                single->processSample(left[at + static_cast<std::size_t>(k)], right[at + static_cast<std::size_t>(k)]);
            spanned->processSpan(spanLeft.data() + at, spanRight.data() + at, n);
            at += static_cast<std::size_t>(n);
        }
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(spanLeft[i]), std::bit_cast<std::uint32_t>(left[i]))
                << amount << " at " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(spanRight[i]), std::bit_cast<std::uint32_t>(right[i]))
                << amount << " at " << i;
        }
        if (amount > 0.42f)
        {
            EXPECT_GT(single->dropCount(), 0) << amount;
        }
    }
}
