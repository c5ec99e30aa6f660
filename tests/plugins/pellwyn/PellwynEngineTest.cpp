// The tremolo engine on rendered audio at 48 kHz: rates, the crossover, the sweep, the rhythm patterns, the duty
// width and the square's edges, with the engine driven as the processor drives it (one record per block).
#include "plugins/pellwyn/PellwynEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using pellwyn::PellwynEngine;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

struct Rendered
{
    std::vector<float> left, right;
};

/** A record with every modulation off but the one a test asks for: depth 1, blend 0, mix 1, no sweep. */
PellwynEngine::Params plainTremolo()
{
    PellwynEngine::Params p;
    p.depth = 1.0f;
    p.blend = 0.0f;
    p.stereo = 0.0f;
    p.mix = 1.0f;
    return p;
}

/** Renders `left`/`right` through a freshly prepared engine in blocks of 64, the record set before each. */
Rendered render(PellwynEngine& engine, const PellwynEngine::Params& p, const std::vector<float>& left,
                const std::vector<float>& right)
{
    Rendered out{std::vector<float>(left.size()), std::vector<float>(left.size())};
    for (std::size_t start = 0; start < left.size(); start += kBlock)
    {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, left.size() - start));
        engine.params = p;
        engine.process(left.data() + start, right.data() + start, out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

Rendered renderDc(const PellwynEngine::Params& p, double seconds, double rate = kRate)
{
    PellwynEngine engine;
    engine.prepare(rate, kBlock);
    const std::vector<float> one(static_cast<std::size_t>(seconds * engine.sampleRate()), 1.0f);
    return render(engine, p, one, one);
}

std::vector<float> sine(double hz, double seconds, float amplitude)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return x;
}

std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.8f, 0.8f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = u(rng);
    return x;
}

/** The mean distance in samples between the upward crossings of `level`. */
double measuredPeriod(const std::vector<float>& x, float level)
{
    std::vector<std::size_t> ups;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < level && x[i] >= level)
            ups.push_back(i);
    if (ups.size() < 2)
        return 0.0;
    return static_cast<double>(ups.back() - ups.front()) / static_cast<double>(ups.size() - 1);
}

double rms(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}
} // namespace

TEST(PellwynEngine, FreeRateRunsFromAThirdOfAHertzToSixteen)
{
    // On a steady input at full depth the output is the pulse itself, so its period is the oscillator's.
    struct Case
    {
        float knob;
        double hz;
        double seconds;
    };
    for (const auto c : {Case{0.0f, 0.35, 10.0}, Case{0.5f, 0.35 * std::sqrt(46.0), 3.0}, Case{1.0f, 16.1, 1.0}})
    {
        auto p = plainTremolo();
        p.rate = c.knob;
        const auto out = renderDc(p, c.seconds);
        EXPECT_NEAR(kRate / measuredPeriod(out.left, 0.5f), c.hz, c.hz * 2e-3) << "rate knob " << c.knob;
    }
}

TEST(PellwynEngine, ARateOfZeroOrBelowPreparesAs48k)
{
    for (const double rate : {0.0, -44100.0, std::nan("")})
    {
        PellwynEngine engine;
        engine.prepare(rate, kBlock);
        EXPECT_EQ(engine.sampleRate(), 48000.0f);
        auto p = plainTremolo();
        p.syncedRate = 4.0f;
        const std::vector<float> one(48000, 1.0f);
        const auto out = render(engine, p, one, one);
        EXPECT_NEAR(measuredPeriod(out.left, 0.5f), 12000.0, 1.0);
    }
}

TEST(PellwynEngine, CrossoverNotchMovesFrom150To3000Hz)
{
    // At depth 0 the two bands are summed unmoved, which leaves the filter's notch at the crossover: the
    // quietest tone of a sweep sits on it.
    struct Case
    {
        float knob;
        double hz;
    };
    for (const auto c : {Case{0.0f, 150.0}, Case{0.45f, 150.0 * std::pow(20.0, 0.45)}, Case{1.0f, 3000.0}})
    {
        PellwynEngine::Params p;
        p.depth = 0.0f;
        p.blend = 1.0f;
        p.stereo = 0.0f;
        p.mix = 1.0f;
        p.crossover = c.knob;
        double quietest = 1e9, at = 0.0, loudest = 0.0;
        for (double f = 100.0; f < 5000.0; f *= std::pow(2.0, 1.0 / 48.0))
        {
            PellwynEngine engine;
            engine.prepare(kRate, kBlock);
            const auto x = sine(f, 0.25, 0.01f);
            const double level = rms(render(engine, p, x, x).left, x.size() / 2) / rms(x, x.size() / 2);
            if (level < quietest)
                quietest = level, at = f;
            loudest = std::max(loudest, level);
        }
        EXPECT_NEAR(at, c.hz, c.hz * 0.015) << "crossover knob " << c.knob;
        EXPECT_LT(quietest, 0.05);
        EXPECT_GT(loudest, 0.9);
    }
}

TEST(PellwynEngine, MixZeroReturnsTheInputExactly)
{
    const auto l = noise(9000, 1), r = noise(9000, 2);
    auto p = plainTremolo();
    p.blend = 1.0f;
    p.stereo = 1.0f;
    p.wave = 2;
    p.rhythm = 1;
    p.mix = 0.0f;
    PellwynEngine engine;
    engine.prepare(kRate, kBlock);
    const auto out = render(engine, p, l, r);
    EXPECT_EQ(out.left, l);
    EXPECT_EQ(out.right, r);
}

TEST(PellwynEngine, WetSignalIsTheMonoSumAndUnmodulatedAtDepthAndBlendZero)
{
    const auto l = noise(9000, 3), r = noise(9000, 4);
    PellwynEngine engine;
    engine.prepare(kRate, kBlock);

    auto p = plainTremolo();
    p.depth = 0.0f;
    const auto flat = render(engine, p, l, r);
    for (std::size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR(flat.left[i], 0.5f * (l[i] + r[i]), 1e-6f) << i;
        ASSERT_NEAR(flat.left[i], flat.right[i], 1e-7f) << i;
    }

    // Modulated, without a sweep: still one signal on both sides, whatever the two inputs are (up to the
    // rounding of taking each side's own input out again).
    p.depth = 0.8f;
    p.blend = 0.6f;
    engine.reset();
    const auto moving = render(engine, p, l, r);
    for (std::size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR(moving.left[i], moving.right[i], 1e-6f) << i;
}

TEST(PellwynEngine, FullSweepKeepsTheSumOfSquaredGainsAtTwo)
{
    PellwynEngine::Params p;
    p.depth = 0.0f;
    p.blend = 0.0f;
    p.stereo = 1.0f;
    p.mix = 1.0f;
    p.syncedRate = 5.0f;
    const auto out = renderDc(p, 0.5);
    float highest = 0.0f, lowest = 2.0f;
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_NEAR(out.left[i] * out.left[i] + out.right[i] * out.right[i], 2.0f, 1e-5f) << i;
        highest = std::max(highest, out.left[i]);
        lowest = std::min(lowest, out.left[i]);
    }
    EXPECT_NEAR(highest, std::sqrt(2.0f), 1e-5f);
    EXPECT_LT(lowest, 1e-3f);
}

TEST(PellwynEngine, RhythmPatternsSilenceTheirCycles)
{
    // 4 Hz: 12000 samples a cycle. A silent cycle holds the quiet point (gain 1 - depth = 0) once the edge
    // smoother has settled; a pulsed one reaches the loud point.
    struct Case
    {
        int rhythm;
        std::array<bool, 4> pulsed;
    };
    for (const auto c : {Case{0, {true, true, true, true}}, Case{1, {true, false, true, true}},
                         Case{2, {false, true, false, true}}})
    {
        auto p = plainTremolo();
        p.rhythm = c.rhythm;
        p.syncedRate = 4.0f;
        const auto out = renderDc(p, 2.0);
        for (std::size_t cycle = 0; cycle < 8; ++cycle)
        {
            // A quarter cycle in, the 6 ms edge from the last pulse has died away.
            const auto begin = out.left.begin() + static_cast<long>(cycle * 12000 + 3000);
            const float peak = *std::max_element(begin, begin + 9000);
            if (c.pulsed[cycle % 4])
                EXPECT_GT(peak, 0.99f) << "rhythm " << c.rhythm << " cycle " << cycle;
            else
                EXPECT_LT(peak, 1e-3f) << "rhythm " << c.rhythm << " cycle " << cycle;
        }
    }
}

TEST(PellwynEngine, WidthSetsTheShareOfTheLoudHalf)
{
    for (const auto& [width, share] : {std::pair{0, 0.25}, std::pair{1, 0.5}, std::pair{2, 0.75}})
    {
        auto p = plainTremolo();
        p.width = width;
        p.syncedRate = 4.0f;
        const auto out = renderDc(p, 1.0); // four whole cycles
        const auto loud = std::count_if(out.left.begin(), out.left.end(), [](float v) { return v > 0.5f; });
        EXPECT_NEAR(static_cast<double>(loud) / static_cast<double>(out.left.size()), share, 1e-3) << width;
    }
}

TEST(PellwynEngine, SquareEdgesTakeThreeHundredthsOfACycleWithinLimits)
{
    // The first falling edge: the level moves from the loud to the quiet point as a one-pole, so the output
    // falls to 1/e in one edge time.
    struct Case
    {
        float syncedRate, rateKnob;
        double edgeMs;
    };
    for (const auto c : {Case{16.0f, 0.5f, 1.875}, Case{24.0f, 0.5f, 1.5}, Case{40.0f, 0.5f, 1.5},
                         Case{-1.0f, 0.0f, 6.0}, Case{2.0f, 0.5f, 6.0}})
    {
        auto p = plainTremolo();
        p.wave = 2;
        p.syncedRate = c.syncedRate;
        p.rate = c.rateKnob;
        const auto out = renderDc(p, 1.6);
        const auto edge = std::find_if(out.left.begin(), out.left.end(), [](float v) { return v < 0.999f; });
        const auto settled =
            std::find_if(edge, out.left.end(), [](float v) { return v <= static_cast<float>(std::exp(-1.0)); });
        ASSERT_NE(settled, out.left.end());
        const double ms = static_cast<double>(settled - edge + 1) / kRate * 1000.0;
        EXPECT_NEAR(ms, c.edgeMs, 1.0 / 48.0 + 1e-9) << "synced " << c.syncedRate;
    }
}

TEST(PellwynEngine, HostPhaseAndCycleAreTakenAtTheBlockStart)
{
    // Gallop pulses on cycles 0, 2 and 3. A host cycle of 6 is cycle 2 (pulsed), 5 is cycle 1 (silent); at
    // phase 0.25 the sine is at its loud point.
    for (const auto& [hostCycle, index, first] : {std::tuple{6, 2, 1.0f}, std::tuple{5, 1, 0.0f}})
    {
        PellwynEngine engine;
        engine.prepare(kRate, kBlock);
        auto p = plainTremolo();
        p.rhythm = 1;
        p.syncedRate = 4.0f;
        p.hostPhase = 0.25f;
        p.hostCycle = hostCycle;
        const std::vector<float> one(kBlock, 1.0f);
        const auto out = render(engine, p, one, one);
        EXPECT_NEAR(out.left[0], first, 1e-5f) << hostCycle;
        EXPECT_EQ(engine.cycle(), index);
        EXPECT_NEAR(engine.phase(), 0.25f + 64.0f * 4.0f / 48000.0f, 1e-5f);
    }

    // No host position: the phase runs on across blocks.
    PellwynEngine engine;
    engine.prepare(kRate, kBlock);
    auto p = plainTremolo();
    p.syncedRate = 4.0f;
    const std::vector<float> one(kBlock * 10, 1.0f);
    render(engine, p, one, one);
    EXPECT_NEAR(engine.phase(), 640.0f * 4.0f / 48000.0f, 1e-5f);
}

TEST(PellwynEngine, InPlaceOnOneChannelReadsBothInputsFirst)
{
    const auto x = noise(4096, 5);
    auto p = plainTremolo();
    p.blend = 0.5f;
    p.mix = 0.5f;
    PellwynEngine separate, shared;
    separate.prepare(kRate, kBlock);
    shared.prepare(kRate, kBlock);
    const auto reference = render(separate, p, x, x);
    auto buffer = x;
    for (std::size_t start = 0; start < buffer.size(); start += kBlock)
    {
        float* at = buffer.data() + start;
        shared.params = p;
        shared.process(at, at, at, at, kBlock);
    }
    EXPECT_EQ(buffer, reference.right);
}

TEST(PellwynEngine, NonFiniteInputLeavesTheFilterClean)
{
    auto p = plainTremolo();
    p.blend = 1.0f;
    PellwynEngine engine;
    engine.prepare(kRate, kBlock);
    std::vector<float> bad(kBlock, 0.1f);
    bad[10] = std::numeric_limits<float>::infinity();
    render(engine, p, bad, bad);
    const auto after = render(engine, p, noise(4096, 6), noise(4096, 7));
    EXPECT_TRUE(std::all_of(after.left.begin(), after.left.end(), [](float v) { return std::isfinite(v); }));
}
