// The doubler measured at mix 0, where each chain passes its input delayed 23 samples: what the doubler does
// to that clean signal shows exactly.
#include "tests/plugins/sodrin/EngineSupport.h"

#include <gtest/gtest.h>

namespace
{
using sodrin::SodrinEngine;
using tolvane::test::noise;
using tolvane::test::preparedEngine;
using tolvane::test::render;

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;

SodrinEngine::Params doubling(int dbl, int dblmode)
{
    SodrinEngine::Params p;
    p.mix = 0.0f;
    p.dbl = dbl;
    p.dblmode = dblmode;
    return p;
}

/** The input delayed by the dry path's 23 samples. */
float dry(const std::vector<float>& in, std::size_t i)
{
    return i < 23 ? 0.0f : in[i - 23];
}

/** Frequency (Hz) of a near-1 kHz tone from the slope of its phase against a 1 kHz reference, taken over
    one-period blocks, and the tone's mean amplitude. */
std::pair<double, double> toneNear1k(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    const std::size_t period = 48; // one period of 1 kHz at 48 kHz
    std::vector<double> t, phase;
    double amplitude = 0.0;
    double previous = 0.0, unwrap = 0.0;
    for (std::size_t start = from; start + period <= to; start += period)
    {
        std::complex<double> z = 0.0;
        for (std::size_t i = start; i < start + period; ++i)
            z += x[i] * std::polar(1.0, -2.0 * kPi * 1000.0 * double(i) / kRate);
        double ph = std::arg(z);
        if (!phase.empty())
        {
            while (ph + unwrap - previous > kPi)
                unwrap -= 2.0 * kPi;
            while (ph + unwrap - previous < -kPi)
                unwrap += 2.0 * kPi;
        }
        previous = ph + unwrap;
        phase.push_back(previous);
        t.push_back((double(start) + period / 2.0) / kRate);
        amplitude += 2.0 * std::abs(z) / period;
    }
    const double n = double(t.size());
    double st = 0, sp = 0, stt = 0, stp = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
        st += t[i], sp += phase[i], stt += t[i] * t[i], stp += t[i] * phase[i];
    const double slope = (n * stp - st * sp) / (n * stt - st * st);
    return {1000.0 + slope / (2.0 * kPi), amplitude / n};
}

/** The amplitude of the component at exactly f Hz over x[from..to). */
double amplitudeAt(const std::vector<float>& x, double f, std::size_t from, std::size_t to)
{
    std::complex<double> z = 0.0;
    for (std::size_t i = from; i < to; ++i)
        z += double(x[i]) * std::polar(1.0, -2.0 * kPi * f * double(i) / kRate);
    return 2.0 * std::abs(z) / double(to - from);
}

TEST(SodrinDoubler, DetuneShiftsCopiesBySixOrElevenCentsEachWayAtEqualWeight)
{
    const float amplitude = 0.5f;
    const std::vector<float> in = tolvane::test::sine(std::size_t(2.4 * kRate), 1000.0, kRate, amplitude);
    for (const auto& [dbl, cents] : {std::pair{1, 6.0}, std::pair{2, 11.0}})
    {
        auto engine = preparedEngine(doubling(dbl, 0));
        const auto out = render(*engine, in, in);
        const std::size_t from = std::size_t(0.2 * kRate), to = std::size_t(2.2 * kRate);
        for (const bool up : {true, false})
        {
            const std::vector<float>& side = up ? out.left : out.right;
            std::vector<double> head(side.size());
            for (std::size_t i = 0; i < side.size(); ++i)
                head[i] = double(side[i]) / 0.70710677 - double(dry(in, i));
            const auto [frequency, headAmplitude] = toneNear1k(head, from, to);
            const double measured = 1200.0 * std::log2(frequency / 1000.0);
            EXPECT_NEAR(measured, up ? cents : -cents, 0.2) << (up ? "left" : "right") << ", dbl " << dbl;
            EXPECT_NEAR(headAmplitude, amplitude, 0.03 * amplitude) << "the copy keeps the level";

            // Both partials carry 0.70710677 of the level.
            const double shifted = 1000.0 * std::pow(2.0, (up ? cents : -cents) / 1200.0);
            EXPECT_NEAR(amplitudeAt(side, 1000.0, from, to), 0.70710677 * amplitude, 0.02 * amplitude);
            EXPECT_NEAR(amplitudeAt(side, shifted, from, to), 0.70710677 * amplitude, 0.03 * amplitude);
        }
    }
}

/** Noise bursts of `level` every `spacing` samples, each decaying over a few milliseconds. */
std::vector<float> plucks(std::size_t n, std::size_t spacing, float level)
{
    std::vector<float> out = noise(n, 1.0f, 99);
    for (std::size_t i = 0; i < n; ++i)
        out[i] *= level * float(std::exp(-double(i % spacing) / (0.006 * kRate)));
    return out;
}

TEST(SodrinDoubler, ClassicSecondPlayerLagsByItsBaseWithinItsWobble)
{
    const std::vector<float> in = plucks(std::size_t(3.0 * kRate), 4800, 0.6f);
    for (const auto& [dbl, base] : {std::pair{1, 0.012}, std::pair{2, 0.024}})
    {
        auto engine = preparedEngine(doubling(dbl, 1));
        const auto out = render(*engine, in, in);
        const double depth = engine->classicDepth;
        const double expected = 23.0 + base * kRate;
        const int maxLag = int(expected + 2.0 * depth) + 4;
        // One estimate per 100 ms window, from the cross-correlation of the right output with the input.
        for (std::size_t start = std::size_t(0.1 * kRate); start + 4800 + maxLag < in.size(); start += 4800)
        {
            int bestLag = 0;
            double best = -1.0;
            for (int lag = 0; lag <= maxLag; ++lag)
            {
                double c = 0.0;
                for (std::size_t i = start; i < start + 4800; ++i)
                    c += double(out.right[i + std::size_t(lag)]) * in[i];
                if (c > best)
                    best = c, bestLag = lag;
            }
            EXPECT_LE(std::abs(bestLag - expected), 1.25 * depth + 1.0) << "dbl " << dbl << " at " << start;
        }
        // The left output is the first player, untouched.
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out.left[i], dry(in, i));
    }
}

TEST(SodrinDoubler, ClassicTargetsComeOnAttacksAtMostOncePerHoldAndTheOffsetMovesSlowly)
{
    for (const auto& [level, moves] : {std::pair{0.6f, true}, std::pair{0.004f, false}})
    {
        // Pairs of attacks 30 ms apart, every 400 ms: the second of each pair comes within the hold.
        std::vector<float> in = plucks(std::size_t(2.4 * kRate), 19200, level);
        const std::vector<float> second = plucks(in.size(), 19200, level);
        for (std::size_t i = 1440; i < in.size(); ++i)
            in[i] += second[i - 1440];
        auto engine = preparedEngine(doubling(1, 1));
        const int hold = int(0.045 * kRate);
        int lastChange = -hold - 1;
        int changes = 0;
        float target = engine->wobbleTarget;
        float wobble = engine->wobble;
        float out[2];
        for (int i = 0; i < int(in.size()); ++i)
        {
            engine->process(&in[std::size_t(i)], &in[std::size_t(i)], &out[0], &out[1], 1);
            if (engine->wobbleTarget != target)
            {
                EXPECT_GE(i - lastChange, hold) << "at " << i;
                lastChange = i;
                ++changes;
                target = engine->wobbleTarget;
            }
            ASSERT_LE(std::abs(engine->wobble - wobble) * engine->classicDepth, 0.02f * engine->classicDepth + 1e-6f);
            wobble = engine->wobble;
        }
        if (moves)
            EXPECT_GE(changes, 5);
        else
            EXPECT_EQ(changes, 0) << "a quiet input never moves the target";
    }
}

TEST(SodrinDoubler, AdtIsBoundedByItsTapeSaturation)
{
    const std::vector<float> in = noise(std::size_t(kRate), 3.0f, 5);
    for (const int dbl : {1, 2})
    {
        auto engine = preparedEngine(doubling(dbl, 2));
        const auto out = render(*engine, in, in);
        double differs = 0.0;
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            const float bound = 0.66f * (std::abs(dry(in, i)) + 1.0f) * (1.0f + 1e-6f);
            ASSERT_LE(std::abs(out.left[i]), bound) << i;
            ASSERT_LE(std::abs(out.right[i]), bound) << i;
            differs += std::abs(out.left[i] - out.right[i]);
        }
        EXPECT_GT(differs, 1.0) << "the two tape copies differ";
    }
}

TEST(SodrinDoubler, WithTheDoublerOnTheRightInputIsIgnored)
{
    const std::vector<float> inL = noise(24000, 0.5f, 11);
    const std::vector<float> inR = noise(24000, 0.5f, 12);
    for (const int dbl : {1, 2})
        for (const int dblmode : {0, 1, 2})
        {
            SodrinEngine::Params p = doubling(dbl, dblmode);
            p.mix = 1.0f;
            auto a = preparedEngine(p);
            auto b = preparedEngine(p);
            const auto withRight = render(*a, inL, inR);
            const auto withLeft = render(*b, inL, inL);
            EXPECT_EQ(withRight.left, withLeft.left) << dbl << "/" << dblmode;
            EXPECT_EQ(withRight.right, withLeft.right) << dbl << "/" << dblmode;
        }
}
} // namespace
