// Tervish's engine on rendered buffers: the delay law and the right channel's offset, synced delays and the
// line's limit, the clean and the worn tape, the loop gain, the three hold modes, the mix law and determinism.
// No JUCE.
#include "plugins/tervish/TervishEngine.h"
#include "tests/support/EngineParams.h"
#include "tests/support/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace
{
using tervish::TervishEngine;
using Params = TervishEngine::Params;
constexpr float kRate = 48000.0f;
constexpr double kPi = std::numbers::pi;

using tolvane::test::render;
using tolvane::test::Stereo;
using tolvane::test::tweak;

std::vector<float> impulse(int n)
{
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    x[0] = 1.0f;
    return x;
}

std::vector<float> sine(double hz, float amplitude, int n, int start = 0)
{
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    for (int i = start; i < n; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * i / kRate));
    return x;
}

std::vector<float> noise(int n, float amplitude, std::uint32_t seed = 12345u)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

int peakIndex(const std::vector<float>& x)
{
    return static_cast<int>(std::max_element(x.begin(), x.end(), [](float a, float b)
                                             { return std::fabs(a) < std::fabs(b); })
                            - x.begin());
}

float rms(const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += double(x[std::size_t(i)]) * x[std::size_t(i)];
    return static_cast<float>(std::sqrt(s / std::max(1, to - from)));
}

/** Wet only, no feedback: the output is the first echo alone. */
TervishEngine oneEcho(float time, float age = 0.0f)
{
    TervishEngine e;
    e.prepare(kRate);
    tweak(e, &Params::time, time);
    tweak(e, &Params::age, age);
    tweak(e, &Params::repeats, 0.0f);
    tweak(e, &Params::mix, 1.0f);
    return e;
}

TEST(TervishEngine, LineLengthFollowsTheRate)
{
    TervishEngine e;
    e.prepare(48000.0);
    EXPECT_EQ(e.lineLength(), 84064);
    e.prepare(44100.0);
    EXPECT_EQ(e.lineLength(), static_cast<int>(1.75f * 44100.0f) + 64);
}

TEST(TervishEngine, FreeDelayFollowsTheExponentialLawAndTheRightChannelRunsLonger)
{
    // 40 ms x 37.5^time: 40 ms at 0, about 183 ms at 0.42, 1.5 s at 1; the right is 1.0065 x plus 3 samples.
    for (const float time : {0.0f, 0.42f, 1.0f})
    {
        SCOPED_TRACE(time);
        auto e = oneEcho(time);
        const float delay = 0.04f * std::pow(37.5f, time) * kRate;
        const auto out = render(e, impulse(static_cast<int>(1.6f * kRate)));
        EXPECT_NEAR(peakIndex(out.left), delay, 1.0f);
        EXPECT_NEAR(peakIndex(out.right), 1.0065f * delay + 3.0f, 1.0f);
        EXPECT_NEAR(e.currentDelay(), delay, 0.01f);
    }
    EXPECT_NEAR(0.04f * std::pow(37.5f, 0.42f), 0.183f, 0.001f);
}

TEST(TervishEngine, SyncedDelayIsTheRepeatPeriodAndStopsAtTheLineEnd)
{
    auto e = oneEcho(0.42f);
    tweak(e, &Params::syncRate, 2.0f); // 1/4 at 120 BPM
    const auto out = render(e, impulse(30000));
    EXPECT_NEAR(peakIndex(out.left), 24000, 1);

    // "1/1" at 30 BPM asks for 8 s; the line holds 84048 samples of delay.
    auto longest = oneEcho(1.0f);
    tweak(longest, &Params::syncRate, 0.125f);
    const auto far = render(longest, impulse(84200));
    EXPECT_EQ(longest.targetDelay(), 84048.0f);
    EXPECT_NEAR(peakIndex(far.left), 84048, 1);
}

TEST(TervishEngine, CleanTapeIsAPlainDelayWithAWideBand)
{
    // Age 0: the echo of a steady tone keeps its pitch and level (no wow, no dropouts, no crackle), within
    // the 18 Hz to 21 kHz band.
    for (const double hz : {100.0, 1000.0, 10000.0})
    {
        SCOPED_TRACE(hz);
        auto e = oneEcho(0.0f);
        tweak(e, &Params::flutter, 1.0f);
        const int n = 48000;
        const auto out = render(e, sine(hz, 0.1f, n));
        // The echo of a 0.1 tone through the soft write limiter and the band.
        const float expected = 0.95f * 1.5f * std::tanh(0.1f / 1.5f) / std::sqrt(2.0f);
        // Within the band's edges the one-poles take at most 0.5 dB.
        EXPECT_NEAR(rms(out.left, 4000, n), expected, (hz == 1000.0 ? 0.01f : 0.06f) * expected);
        EXPECT_FALSE(e.dropoutActive());
    }
    // Silence in, silence out, on clean tape and on worn: nothing crackles without a signal to follow.
    for (const float age : {0.0f, 1.0f})
    {
        auto quiet = oneEcho(0.2f, age);
        tweak(quiet, &Params::repeats, 0.8f);
        const auto out = render(quiet, std::vector<float>(96000, 0.0f));
        EXPECT_EQ(rms(out.left, 0, 96000), 0.0f);
    }
}

TEST(TervishEngine, WornTapeNarrowsTheBandAndHoldsTheLoopBelowUnity)
{
    const auto corners = TervishEngine::wearCorners(1.0f);
    EXPECT_NEAR(corners.highPass, 240.0f, 0.01f);
    EXPECT_NEAR(corners.lowPass, 1400.0f, 0.01f);
    const auto clean = TervishEngine::wearCorners(0.0f);
    EXPECT_FLOAT_EQ(clean.highPass, 18.0f);
    EXPECT_FLOAT_EQ(clean.lowPass, 21000.0f);

    // On rendered audio: at age 1 an 8 kHz echo falls far more than a 700 Hz one.
    const auto echoLevel = [](float age, double hz)
    {
        auto e = oneEcho(0.0f, age);
        const auto out = render(e, sine(hz, 0.05f, 24000));
        return rms(out.left, 4000, 24000);
    };
    EXPECT_LT(echoLevel(1.0f, 8000.0) / echoLevel(0.0f, 8000.0), 0.25f);
    EXPECT_GT(echoLevel(1.0f, 700.0) / echoLevel(0.0f, 700.0), 0.5f);

    // Repeats 1 at age 1: the loop gain at the band's centre is held at 0.985; at age 0 it is 0.97.
    auto worn = oneEcho(0.3f, 1.0f);
    tweak(worn, &Params::repeats, 1.0f);
    render(worn, std::vector<float>(640, 0.0f));
    EXPECT_NEAR(worn.loopGain(), 0.985f, 1e-5f);
    auto fresh = oneEcho(0.3f, 0.0f);
    tweak(fresh, &Params::repeats, 1.0f);
    render(fresh, std::vector<float>(640, 0.0f));
    EXPECT_NEAR(fresh.loopGain(), 0.97f, 1e-5f);
}

TEST(TervishEngine, TheFirstDropoutStartsAtOnceAboveTheWearThreshold)
{
    // The countdown is 0 after prepare: the first sample with a dropout rate above 0.01 (age above about
    // 0.062) starts one; just below, none ever starts.
    auto above = oneEcho(0.2f, 0.063f);
    render(above, std::vector<float>(1, 0.0f));
    EXPECT_TRUE(above.dropoutActive());
    auto below = oneEcho(0.2f, 0.061f);
    render(below, std::vector<float>(48000, 0.0f));
    EXPECT_FALSE(below.dropoutActive());
}

/** Plays a loop in, then freezes it in `hold` mode and plays `after` on. Returns the wet output. */
Stereo freezeAfter(int hold, const std::vector<float>& before, const std::vector<float>& after, float swellSeconds = 4.0f)
{
    TervishEngine e;
    e.prepare(kRate);
    tweak(e, &Params::time, 0.5f);
    tweak(e, &Params::repeats, 0.6f);
    tweak(e, &Params::mix, 1.0f);
    tweak(e, &Params::holdMode, hold);
    tweak(e, &Params::swellSeconds, swellSeconds);
    render(e, before);
    tweak(e, &Params::freeze, true);
    return render(e, after);
}

TEST(TervishEngine, FreezeHoldsTheLoopAtItsLevelAndInfAddsTheInput)
{
    // A loop of noise, frozen without new input: the echo level stays near the level it had.
    const auto played = noise(48000, 0.3f);
    const auto held = freezeAfter(0, played, std::vector<float>(5 * 48000, 0.0f));
    const float first = rms(held.left, 0, 48000), last = rms(held.left, 4 * 48000, 5 * 48000);
    EXPECT_GT(first, 0.02f);
    EXPECT_NEAR(last / first, 1.0f, 0.25f);

    // An empty loop frozen: Freeze keeps the new playing out, Inf takes it in.
    const std::vector<float> silence(48000, 0.0f);
    const auto tone = sine(440.0, 0.2f, 2 * 48000);
    const auto frozen = freezeAfter(0, silence, tone);
    const auto infinite = freezeAfter(1, silence, tone);
    EXPECT_LT(rms(frozen.left, 48000, 96000), 1e-4f);
    EXPECT_GT(rms(infinite.left, 48000, 96000), 0.05f);
}

TEST(TervishEngine, SwellCyclesInWholeRepeatsAndReRecordsAWindow)
{
    // 0.75 s synced and "4S": the period is five repeats, 3.75 s.
    TervishEngine e;
    e.prepare(kRate);
    tweak(e, &Params::syncRate, 1.0f / 0.75f);
    tweak(e, &Params::freeze, true);
    tweak(e, &Params::holdMode, 2);
    tweak(e, &Params::swellSeconds, 4.0f);
    render(e, std::vector<float>(64, 0.0f));
    EXPECT_NEAR(e.swellPeriod(), 3.75f, 1e-5f);

    // 500 ms and 4 s: the window is 24000 + 480 samples when freeze engages.
    TervishEngine w;
    w.prepare(kRate);
    tweak(w, &Params::syncRate, 2.0f);
    tweak(w, &Params::freeze, true);
    tweak(w, &Params::holdMode, 2);
    w.process(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(w.swellWindowStart(), 24480);
    EXPECT_EQ(w.swellWindowLeft(), 24480);

    // On rendered audio: the swell gain falls toward 0.28 at mid-cycle and comes back.
    const auto out = freezeAfter(2, noise(48000, 0.3f), std::vector<float>(4 * 48000, 0.0f), 2.0f);
    const float mid = rms(out.left, 44000, 52000), late = rms(out.left, 88000, 96000);
    EXPECT_LT(mid, 0.6f * late);
}

TEST(TervishEngine, MixLaw)
{
    const auto x = noise(24000, 0.5f);
    auto dry = oneEcho(0.3f);
    tweak(dry, &Params::mix, 0.0f);
    tweak(dry, &Params::repeats, 0.7f);
    const auto out = render(dry, x);
    EXPECT_EQ(out.left, x);
    EXPECT_EQ(out.right, x);

    // Mix 1: nothing of the dry signal, the echo at 0.95 of its level.
    auto wet = oneEcho(0.0f);
    const auto echo = render(wet, impulse(4000));
    const int d = peakIndex(echo.left);
    for (int i = 0; i < d - 2; ++i)
        ASSERT_EQ(echo.left[std::size_t(i)], 0.0f) << i;
    float sum = 0.0f;
    for (int i = d - 2; i < d + 5; ++i) // the low-pass has let the impulse through; the high-pass has barely begun
        sum += echo.left[std::size_t(i)];
    EXPECT_NEAR(sum, 0.95f * 1.5f * std::tanh(1.0f / 1.5f), 0.01f);
}

TEST(TervishEngine, TwoEnginesFromOnePrepareAreIdentical)
{
    const auto x = noise(96000, 0.4f);
    std::vector<Stereo> outs;
    for (int k = 0; k < 2; ++k)
    {
        TervishEngine e;
        e.prepare(kRate);
        tweak(e, &Params::age, 1.0f);
        tweak(e, &Params::flutter, 0.8f);
        tweak(e, &Params::repeats, 0.8f);
        tweak(e, &Params::tone, 0.2f);
        outs.push_back(render(e, x));
    }
    EXPECT_EQ(outs[0].left, outs[1].left);
    EXPECT_EQ(outs[0].right, outs[1].right);
    // And the worn tape really moves: left and right differ.
    EXPECT_NE(outs[0].left, outs[0].right);
}

TEST(TervishEngine, OutrageousInputNeverLeavesThroughTheLoop)
{
    TervishEngine e;
    e.prepare(kRate);
    tweak(e, &Params::repeats, 1.0f);
    tweak(e, &Params::freeze, true);
    tweak(e, &Params::holdMode, 1);
    tweak(e, &Params::age, 0.7f);
    tweak(e, &Params::mix, 1.0f);
    std::vector<float> x(48000, 0.0f);
    for (std::size_t i = 0; i < x.size(); i += 7)
        x[i] = i % 2 ? 1.0e30f : -1.0e30f;
    const auto out = render(e, x);
    for (const float v : out.left)
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 10.0f);
    e.reset();
    const auto after = render(e, std::vector<float>(4800, 0.0f));
    EXPECT_EQ(rms(after.left, 0, 4800), 0.0f);
}

} // namespace
