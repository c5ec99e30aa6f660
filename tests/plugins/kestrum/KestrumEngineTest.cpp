// The memory player on rendered audio, driven as the processor drives it (one record per block): the clock and
// its priming second, where fragments start in the memory, replay pitch, fragment lengths and their limits, the
// voice steal, the mix law and the loudness match.
#include "plugins/kestrum/KestrumEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using kestrum::KestrumEngine;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<KestrumEngine> prepared(const KestrumEngine::Params& p, double rate = kRate)
{
    auto e = std::make_unique<KestrumEngine>();
    e->params = p;
    e->prepare(rate, kBlock);
    return e;
}

KestrumEngine::Params plain()
{
    KestrumEngine::Params p;
    p.wear = 0.0f;
    p.density = 1.0f;
    p.reach = 0.0f;
    p.clock = 6;
    p.mix = 1.0f;
    return p;
}

std::vector<float> sine(double hz, int n, float amp = 0.5f, double rate = kRate)
{
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return s;
}

/** Renders the mono input into both channels, block by block, and gives the left output. */
std::vector<float> render(KestrumEngine& e, const std::vector<float>& in, int block = kBlock)
{
    std::vector<float> l(in), r(in);
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        e.process(l.data() + at, r.data() + at, l.data() + at, r.data() + at, n);
    }
    return l;
}

double powerAt(const std::vector<float>& x, std::size_t from, std::size_t to, double hz)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double ph = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
        re += x[i] * std::cos(ph);
        im += x[i] * std::sin(ph);
    }
    return (re * re + im * im) / static_cast<double>((to - from) * (to - from));
}

int behind(const KestrumEngine& e, const KestrumEngine::Voice& v)
{
    const int n = e.memoryLength();
    const int d = e.writePosition() - static_cast<int>(std::lround(v.position));
    return ((d % n) + n) % n;
}
} // namespace

TEST(KestrumEngine, TablesGiveTheIntervalsTheirNames)
{
    EXPECT_EQ(KestrumEngine::clockRatio(0), 0.125f);
    EXPECT_EQ(KestrumEngine::clockRatio(6), 1.0f);
    EXPECT_EQ(KestrumEngine::clockRatio(9), 2.6666667f);
    EXPECT_STREQ(KestrumEngine::clockLabel(6), "UNISON");
    EXPECT_STREQ(KestrumEngine::clockLabel(10), "+2 8VE");
    EXPECT_STREQ(KestrumEngine::clockLabel(-1), "-3 8VE");
    EXPECT_EQ(KestrumEngine::lengthGrids(4), 8.0f);
    EXPECT_EQ(KestrumEngine::stackMul(1, 2), 2.0f);
    EXPECT_EQ(KestrumEngine::stackMul(2, 0), 0.6666667f);
    EXPECT_EQ(KestrumEngine::stackMul(0, 3), 1.0f);
}

TEST(KestrumEngine, MemoryIsSizedForThirtyTwoSeconds)
{
    EXPECT_EQ(prepared(plain())->memoryLength(), 1536008);
    EXPECT_EQ(prepared(plain(), 0.0)->memoryLength(), 1536008);
    EXPECT_EQ(prepared(plain(), 10.0)->memoryLength(), 1024);
}

TEST(KestrumEngine, FullDensityAtOneHundredStartsOnTheFourthTick)
{
    auto e = prepared(plain());
    std::vector<float> in(57599, 0.1f);
    render(*e, in, 57599);
    EXPECT_EQ(e->period(), 14400.0f);
    EXPECT_EQ(e->tickCount(), 3);
    EXPECT_EQ(e->eventCount(), 0);
    std::vector<float> one(1, 0.1f);
    render(*e, one, 1);
    EXPECT_EQ(e->tickCount(), 4);
    EXPECT_EQ(e->eventCount(), 1);
    EXPECT_EQ(e->flash(), 1.0f - 1.0f * (1.0f - std::exp(-1.0f / (0.12f * 48000.0f))));
}

TEST(KestrumEngine, TempoOutsideItsRangeGivesSixTenthsOfASecond)
{
    for (const auto& [bpm, period] : std::vector<std::pair<double, float>>{{10.0, 14400.0f}, {400.0, 14400.0f}, {20.0, 14400.0f}, {300.0, 14400.0f}, {120.0, 12000.0f}, {100.0, 14400.0f}})
    {
        auto p = plain();
        p.bpm = bpm;
        auto e = prepared(p);
        render(*e, std::vector<float>(64, 0.0f));
        EXPECT_EQ(e->period(), period) << bpm;
    }
}

TEST(KestrumEngine, ReachZeroStartsOnePeriodBackAndAForwardFragmentStaysThere)
{
    auto p = plain();
    p.length = 1.0f; // eight periods of memory at rate 1: long enough to follow
    auto e = prepared(p);
    render(*e, std::vector<float>(57600, 0.1f));
    ASSERT_EQ(e->eventCount(), 1);
    const auto& v = e->voices()[0];
    ASSERT_TRUE(v.active);
    EXPECT_EQ(behind(*e, v), 14400); // started one period back; both heads have moved one sample since
    for (int block = 0; block < 200; ++block)
    {
        render(*e, std::vector<float>(kBlock, 0.1f));
        EXPECT_EQ(behind(*e, v), 14400) << block;
        EXPECT_EQ(v.position, std::floor(v.position));
    }
}

TEST(KestrumEngine, ClockEightReplaysAnOctaveUpAndClockFourAnOctaveDown)
{
    for (const auto& [clock, heard, other] : std::vector<std::tuple<int, double, double>>{{8, 2000.0, 1000.0}, {4, 500.0, 1000.0}})
    {
        auto p = plain();
        p.clock = clock;
        p.length = 0.0f;
        auto e = prepared(p);
        const auto out = render(*e, sine(1000.0, 48000 * 3));
        const double want = powerAt(out, 72000, 144000, heard);
        EXPECT_GT(want, 1e-3) << clock;
        EXPECT_GT(want, 100.0 * powerAt(out, 72000, 144000, other)) << clock;
    }
}

TEST(KestrumEngine, DurationIsCappedAtTwentySecondsAndNeverBelowThirtyTwoSamples)
{
    {
        auto p = plain();
        p.clock = 0;
        p.length = 1.0f;
        p.bpm = 60.0;
        auto e = prepared(p);
        render(*e, std::vector<float>(48001, 0.0f), 48001);
        ASSERT_EQ(e->eventCount(), 1);
        EXPECT_EQ(e->voices()[0].duration, 960000);
        EXPECT_EQ(e->voices()[0].fade, 384);
    }
    {
        auto p = plain();
        p.clock = 10;
        p.length = 0.0f;
        p.bpm = 299.0;
        auto e = prepared(p, 400.0);
        render(*e, std::vector<float>(512, 0.0f), 512);
        ASSERT_GE(e->eventCount(), 1);
        EXPECT_EQ(e->period(), 64.0f);
        EXPECT_EQ(e->voices()[0].duration, 32);
        EXPECT_EQ(e->voices()[0].fade, 8);
    }
}

TEST(KestrumEngine, ANinthFragmentTakesTheOldestVoiceAtOnce)
{
    auto p = plain();
    p.clock = 0;
    p.length = 1.0f;
    auto e = prepared(p);
    // Eight fragments start on ticks 4..11; all still play.
    render(*e, std::vector<float>(14400 * 11, 0.1f), 14400);
    ASSERT_EQ(e->eventCount(), 8);
    for (const auto& v : e->voices())
        ASSERT_TRUE(v.active);
    const int secondAge = e->voices()[1].age;
    render(*e, std::vector<float>(14400, 0.1f), 14400);
    ASSERT_EQ(e->eventCount(), 9);
    EXPECT_EQ(e->voices()[0].age, 1); // the oldest, taken over on the last sample of the block, played once
    EXPECT_EQ(e->voices()[1].age, secondAge + 14400);
}

TEST(KestrumEngine, MixLawAtHalfAndFull)
{
    for (const auto& [mix, wet, dry] : std::vector<std::tuple<float, float, float>>{{0.5f, 1.0f, 1.0f}, {1.0f, 1.2f, 0.0f}, {0.25f, 0.5f, 1.0f}})
    {
        for (int route : {0, 1})
        {
            auto p = plain();
            p.mix = mix;
            p.route = route;
            p.density = 0.0f;
            auto e = prepared(p);
            render(*e, sine(200.0, 4800));
            EXPECT_FLOAT_EQ(e->wetGain(), wet) << mix;
            EXPECT_FLOAT_EQ(e->dryGain(), dry) << mix;
        }
    }
}

TEST(KestrumEngine, RouteSelfAtFullMixMatchesTheLoudnessWithinItsTimeConstant)
{
    auto p = plain();
    p.route = 2;
    p.length = 1.0f;
    auto e = prepared(p);
    EXPECT_NEAR(e->autoGain(), 1.81f, 1e-3f);
    const auto in = sine(330.0, 48000 * 12, 0.3f);
    render(*e, in);
    const float target = std::sqrt(1.0f + std::min(e->powerIn() / e->powerWet(), 35.0f));
    EXPECT_NEAR(e->wetGain(), target, 0.02f * target);

    // With no replays the wet power falls away and the level ratio reaches its ceiling of 35 within a tenth of
    // a second, so the gain chases sqrt(36) with its 300 ms constant: well short after 300 ms, there by 1.5 s.
    auto q = plain();
    q.route = 2;
    q.density = 0.0f;
    auto f = prepared(q);
    const float start = f->autoGain();
    render(*f, sine(330.0, 14400, 0.3f));
    const float goal = std::sqrt(1.0f + std::min(f->powerIn() / f->powerWet(), 35.0f));
    const float closed = (f->autoGain() - start) / (goal - start);
    EXPECT_FLOAT_EQ(goal, 6.0f);
    EXPECT_GT(closed, 0.35f);
    EXPECT_LT(closed, 0.7f);
    render(*f, sine(330.0, 57600, 0.3f));
    EXPECT_NEAR(f->wetGain(), 6.0f, 0.06f);
}

TEST(KestrumEngine, DensityZeroIsTheDrySignal)
{
    auto p = plain();
    p.density = 0.0f;
    p.mix = 0.25f;
    p.wear = 1.0f;
    auto e = prepared(p);
    const auto in = sine(440.0, 48000 * 3);
    const auto out = render(*e, in);
    EXPECT_EQ(e->eventCount(), 0);
    EXPECT_EQ(out, in);
}

TEST(KestrumEngine, BeforePrepareTheBuffersAreUntouched)
{
    KestrumEngine e;
    std::vector<float> l(64, 0.5f), r(64, -0.5f), ol(64, 3.0f), orr(64, 4.0f);
    e.process(l.data(), r.data(), ol.data(), orr.data(), 64);
    EXPECT_EQ(ol, std::vector<float>(64, 3.0f));
    EXPECT_EQ(orr, std::vector<float>(64, 4.0f));
}

TEST(KestrumEngine, TwoRunsFromPrepareAreIdentical)
{
    auto p = KestrumEngine::Params{};
    p.density = 0.9f;
    p.wear = 1.0f;
    p.play = 2;
    p.stack = 2;
    p.route = 1;
    p.mix = 0.8f;
    auto e = prepared(p);
    const auto in = sine(220.0, 48000 * 4, 0.4f);
    const auto first = render(*e, in);
    e->prepare(kRate, kBlock);
    const auto second = render(*e, in);
    EXPECT_EQ(first, second);
    EXPECT_GT(e->eventCount(), 5);
    for (float s : first)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(KestrumEngine, NonFiniteInputNeverReachesTheMemory)
{
    auto p = plain();
    p.route = 1;
    auto e = prepared(p);
    std::vector<float> in(48000 * 2, 0.2f);
    for (std::size_t i = 0; i < in.size(); i += 997)
        in[i] = std::numeric_limits<float>::quiet_NaN();
    render(*e, in);
    for (int i = 0; i < e->writePosition(); ++i)
        ASSERT_TRUE(std::isfinite(e->memoryAt(i))) << i;
}
