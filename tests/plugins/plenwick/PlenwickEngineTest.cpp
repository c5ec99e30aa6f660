#include "plugins/plenwick/PlenwickEngine.h"
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using tolvane::plenwick::PlenwickEngine;
using tolvane::plenwick::SampleView;

constexpr double kPi = std::numbers::pi;

/** A recording made by the test: a sine at `hz` (or silence at 0 Hz) of `seconds` at 48 kHz. */
struct Recording
{
    std::vector<float> x;
    SampleView view() const { return {x.data(), static_cast<int>(x.size()), 48000.0f}; }
};

Recording tone(double hz, double seconds, float level = 0.5f)
{
    Recording r;
    r.x.resize(static_cast<size_t>(seconds * 48000.0));
    for (size_t i = 0; i < r.x.size(); ++i)
        r.x[i] =
            hz > 0.0 ? level * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / 48000.0)) : 0.0f;
    return r;
}

std::unique_ptr<PlenwickEngine>
engineAt(double rate, float adulation, float heckle = 0.0f, float encore = 0.0f, float feedback = 0.0f)
{
    auto engine = std::make_unique<PlenwickEngine>();
    engine->params = {adulation, heckle, encore, feedback, true};
    engine->prepare(rate, 64);
    return engine;
}

/** A player: a 220 Hz tone at `level` with a fresh attack (level x 6 for 30 ms) every `every` seconds, so the
    engine hears steady, moderately busy playing; silent after `seconds`. */
std::vector<float> playing(double rate, double seconds, double every = 0.5, double total = -1.0, float level = 0.02f)
{
    std::vector<float> x(static_cast<size_t>((total < 0.0 ? seconds : total) * rate), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        if (t >= seconds)
            break;
        const double sinceAttack = std::fmod(t, every);
        const float gain = sinceAttack < 0.03 ? 6.0f : 1.0f;
        x[i] = level * gain * static_cast<float>(std::sin(2.0 * kPi * 220.0 * t));
    }
    return x;
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Renders mono input (left and right the same) in blocks of `block`, calling `each` after every block. */
template <typename Each>
Stereo render(PlenwickEngine& engine, const std::vector<float>& in, int block, Each each)
{
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - start));
        engine.process(in.data() + start, in.data() + start, out.left.data() + start, out.right.data() + start, n);
        each(start + static_cast<size_t>(n));
    }
    return out;
}

Stereo render(PlenwickEngine& engine, const std::vector<float>& in, int block = 64)
{
    return render(engine, in, block, [](size_t) {});
}

/** The largest |a - b| from `from` on. */
double difference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0, size_t to = SIZE_MAX)
{
    double worst = 0.0;
    for (size_t i = from; i < std::min({a.size(), b.size(), to}); ++i)
        worst = std::max(worst, std::abs(static_cast<double>(a[i]) - b[i]));
    return worst;
}

TEST(PlenwickEngine, UniformHashAndBooSqrtAgreeWithAnIndependentEvaluation)
{
    // The hash in 64-bit arithmetic with explicit wrapping, apart from the engine's 32-bit form.
    auto independent = [](std::uint64_t k)
    {
        const std::uint64_t m = 0xFFFFFFFFull;
        const std::uint64_t y = ((k ^ (k >> 8)) + 0x68E31DA4ull) & m;
        const std::uint64_t z = (((y ^ (y << 8)) & m) * 0x1B56C4E9ull) & m;
        return static_cast<double>((z >> 8) ^ (z >> 16)) / 16777216.0;
    };
    const std::uint32_t keys[] = {0u,          1u,          0xFFu,       0x100u,      0xB5297A4Du,
                                  0xC0001004u, 0x76D27A51u, 0xFFFFFFFFu, 0x80000000u, 12345678u};
    for (const auto key : keys)
    {
        SCOPED_TRACE(key);
        const double v = tolvane::dsp::uniformHash(key);
        EXPECT_EQ(v, independent(key));
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
    }
    // Spread: a thousand counters fill [0, 1) evenly.
    int low = 0;
    for (std::uint32_t n = 0; n < 1000; ++n)
        low += tolvane::dsp::uniformHash(n * tolvane::dsp::kHashStep + 0xC0000001u) < 0.5f ? 1 : 0;
    EXPECT_NEAR(low, 500, 60);

    EXPECT_EQ(tolvane::plenwick::booSqrt(0.0f), 0.0f);
    EXPECT_EQ(tolvane::plenwick::booSqrt(-3.0f), 0.0f);
    EXPECT_NEAR(tolvane::plenwick::booSqrt(2.0f), std::sqrt(2.0f), 1e-6f);
    // Ten steps from 1e6 are not yet at 1000: the strength is that iteration's value, not the true root.
    double d = 1e6;
    for (int i = 0; i < 10; ++i)
        d = (1e6 / d + d) / 2.0;
    EXPECT_NEAR(tolvane::plenwick::booSqrt(1e6f), d, d * 1e-5);
    EXPECT_GT(tolvane::plenwick::booSqrt(1e6f), 1290.0f);
    EXPECT_NEAR(tolvane::plenwick::booSqrt(0.25f), 0.5f, 1e-6f);
}

TEST(PlenwickEngine, AdulationDecidesHowManyClapAndWhenTheBedTakesOver)
{
    const auto clap = tone(1500.0, 3.6), quietClap = tone(0.0, 3.6);
    const auto cheer = tone(700.0, 4.0), quietCheer = tone(0.0, 4.0);
    struct Case
    {
        float adulation;
        int clappers; // active clappers after playing
        bool claps;   // the clap recording is heard
        bool bed;     // the cheer loop is heard
    };
    const Case cases[] = {
        {0.0f, 0, false, false}, {0.18f, 1, true, false},  {0.61f, 24, true, false},
        {0.75f, 24, true, true}, {0.88f, 24, false, true},
    };
    for (const double rate : {48000.0, 44100.0})
    {
        const auto in = playing(rate, 4.0);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " adulation " << c.adulation);
            // One engine hears the recordings, the others the same views silent: the difference is the part.
            auto run = [&](const Recording& clapRec, const Recording& cheerRec, int* active)
            {
                auto engine = engineAt(rate, c.adulation);
                engine->views.clap = clapRec.view();
                engine->views.cheer = cheerRec.view();
                const auto out = render(*engine, in);
                if (active != nullptr)
                {
                    *active = 0;
                    for (int i = 0; i < PlenwickEngine::kClappers; ++i)
                        *active += engine->clapperActivity(i) > 0.5f ? 1 : 0;
                }
                return out;
            };
            int active = 0;
            const auto both = run(clap, cheer, &active);
            const auto noClap = run(quietClap, cheer, nullptr);
            const auto noCheer = run(clap, quietCheer, nullptr);
            EXPECT_EQ(active, c.clappers);
            const size_t from = static_cast<size_t>(2.0 * rate);
            EXPECT_EQ(difference(both.left, noClap.left, from) > 1e-3, c.claps);
            EXPECT_EQ(difference(both.left, noCheer.left, from) > 1e-3, c.bed);
        }
    }
}

TEST(PlenwickEngine, PhraseEndsEarnAnOvationOrABoo)
{
    const auto affirm = tone(900.0, 2.0), whistles = tone(2500.0, 3.0), silent = tone(0.0, 3.0);
    for (const double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(rate);
        // Over 12 s of moderate playing, then silence: affirm 0.2 s and whistles 0.45 s after the phrase end.
        {
            const auto in = playing(rate, 14.0, 0.5, 18.0);
            size_t closedAt = 0;
            auto run = [&](const Recording& a, const Recording& w, bool watch)
            {
                auto engine = engineAt(rate, 0.5f, 1.0f);
                engine->views.oneShots[4] = a.view();
                engine->views.oneShots[0] = w.view();
                bool wasOpen = false;
                auto out = render(*engine, in, watch ? 1 : 64,
                                  [&](size_t done)
                                  {
                                      if (watch && wasOpen && !engine->phraseOpen() && closedAt == 0)
                                          closedAt = done - 1;
                                      wasOpen = engine->phraseOpen();
                                  });
                EXPECT_FALSE(engine->booRunning());
                EXPECT_EQ(engine->booCount(), 0);
                return out;
            };
            const auto heard = run(affirm, whistles, true);
            const auto noAffirm = run(silent, whistles, false);
            const auto noWhistles = run(affirm, silent, false);
            const double end = 14.0 * rate;
            ASSERT_GT(closedAt, 0u);
            // The phrase closes where the silence reaches 1.2 s (the level falls below its threshold within a few ms).
            EXPECT_GE(static_cast<double>(closedAt), end + std::trunc(1.2 * rate));
            EXPECT_LE(static_cast<double>(closedAt), end + std::trunc(1.2 * rate) + 0.03 * rate);
            auto firstDifference = [&](const Stereo& a, const Stereo& b)
            {
                for (size_t i = 0; i < a.left.size(); ++i)
                    if (std::abs(a.left[i] - b.left[i]) > 1e-6f)
                        return i;
                return a.left.size();
            };
            EXPECT_NEAR(static_cast<double>(firstDifference(heard, noAffirm)), closedAt + std::trunc(0.2 * rate), 2.0);
            EXPECT_NEAR(static_cast<double>(firstDifference(heard, noWhistles)), closedAt + std::trunc(0.45 * rate),
                        2.0);
        }
        // A short phrase is booed for 2.4 s.
        {
            auto engine = engineAt(rate, 0.5f, 1.0f);
            const auto in = playing(rate, 3.0, 0.5, 8.0);
            int booSamples = 0;
            render(*engine, in, 1, [&](size_t) { booSamples += engine->booRunning() ? 1 : 0; });
            EXPECT_EQ(engine->booCount(), 1);
            // The timer runs 0 .. trunc(2.4 fs): still running after all but the last of those samples.
            EXPECT_EQ(booSamples, static_cast<int>(2.4 * rate));
        }
    }
}

TEST(PlenwickEngine, TwoWrongNotesAfterTheKeyIsSetStartABoo)
{
    const double rate = 48000.0;
    auto engine = engineAt(rate, 0.0f, 1.0f);
    std::vector<float> in;
    // Notes change on the analysis windows' edges (1024 samples), so no window hears two notes.
    auto note = [&](double hz, int windows)
    {
        const size_t start = in.size();
        in.resize(start + static_cast<size_t>(windows) * PlenwickEngine::kPitchWindow);
        for (size_t i = start; i < in.size(); ++i)
            in[i] = 0.1f * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
    };
    // C, E, G and A set the key; after 90 more windows in key, two windows of F sharp are wrong notes.
    for (int round = 0; round < 8; ++round)
        for (const double hz : {523.25, 659.26, 783.99, 880.0})
            note(hz, 12);
    render(*engine, in);
    EXPECT_EQ(engine->booCount(), 0) << "notes in key never boo";
    EXPECT_GE(engine->windowsSinceNewClass(), 90);
    EXPECT_EQ(std::count_if(engine->keyWeights().begin(), engine->keyWeights().end(), [](float w) { return w > 0.6f; }),
              4);
    in.clear();
    note(739.99, 1);
    render(*engine, in);
    EXPECT_EQ(engine->booCount(), 0) << "one wrong note is forgiven";
    render(*engine, in);
    EXPECT_EQ(engine->booCount(), 1);
}

TEST(PlenwickEngine, FameRisesOverThreeMinutesAndFallsAfterAQuietSpell)
{
    const double rate = 44100.0;
    auto engine = engineAt(rate, 0.5f);
    // Engaged: the crowd level stays above 0.06 while the player keeps the phrase busy.
    const auto in = playing(rate, 1.0, 0.5, 1.0);
    std::vector<float> out(in.size());
    float fameAt170 = 0.0f;
    for (int second = 0; second < 182; ++second)
    {
        engine->process(in.data(), in.data(), out.data(), out.data(), static_cast<int>(in.size()));
        if (second == 169)
            fameAt170 = engine->readings.fame.load();
    }
    EXPECT_LT(fameAt170, 0.96f);
    EXPECT_GT(fameAt170, 0.9f);
    EXPECT_EQ(engine->readings.fame.load(), 1.0f);

    // Silence: the crowd disengages, then fame holds for 4 s and falls, at the full 1/45 per second after 14 s.
    const std::vector<float> quiet(static_cast<size_t>(rate / 10.0), 0.0f);
    std::vector<float> q(quiet.size());
    std::vector<float> fameTrace;
    for (int tenth = 0; tenth < 300; ++tenth)
    {
        engine->process(quiet.data(), quiet.data(), q.data(), q.data(), static_cast<int>(quiet.size()));
        fameTrace.push_back(engine->readings.fame.load());
    }
    // Find where the crowd fell below 0.06 as the last tenth at which fame was still exactly 1... 4 s on.
    size_t falling = 0;
    while (falling < fameTrace.size() && fameTrace[falling] == 1.0f)
        ++falling;
    ASSERT_LT(falling, fameTrace.size());
    EXPECT_GT(falling, 40u); // at least 4 s after the playing stopped
    EXPECT_LT(falling, 80u);
    // Full rate 10 s after the fall begins: 1/45 per second.
    const size_t late = falling + 110;
    ASSERT_LT(late + 10, fameTrace.size());
    EXPECT_NEAR((fameTrace[late] - fameTrace[late + 10]), 1.0 / 45.0, 0.001);
}

TEST(PlenwickEngine, EncoreRepeatsAtItsLengthAndTheRoarStaysBounded)
{
    for (const double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(rate);
        const float e = 0.6f;
        auto engine = engineAt(rate, 0.0f, 0.0f, e);
        const int period = static_cast<int>(std::ceil(0.42 * rate)) + 4;
        EXPECT_EQ(engine->encoreLength(), static_cast<int>(std::ceil(0.42 * rate)) + 8);
        std::vector<float> in(static_cast<size_t>(3.0 * rate), 0.0f);
        for (size_t i = 0; i < static_cast<size_t>(0.05 * rate); ++i)
            in[i] = 0.3f * static_cast<float>(std::sin(2.0 * kPi * 330.0 * static_cast<double>(i) / rate));
        const auto out = render(*engine, in);
        // Past the PA voice's tail, each repeat is the one before delayed by `period` and scaled by 0.1 + 0.88 e.
        const size_t from = static_cast<size_t>(period) * 2, count = static_cast<size_t>(period);
        double worst = 0.0, level = 0.0;
        for (size_t i = from; i < from + count; ++i)
        {
            worst = std::max(worst, std::abs(out.left[i + count] - (0.1 + 0.88 * e) * out.left[i]));
            level = std::max(level, std::abs(static_cast<double>(out.left[i])));
        }
        EXPECT_GT(level, 1e-3);
        EXPECT_LT(worst, 1e-4 * level + 1e-7);
    }

    // Feedback up and a crowd to feed it: the roar builds; with feedback 0 again its lines clear.
    auto engine = engineAt(48000.0, 0.8f, 0.0f, 1.0f, 1.0f);
    const auto cheer = tone(500.0, 4.0);
    engine->views.cheer = cheer.view();
    render(*engine, playing(48000.0, 6.0));
    EXPECT_GT(engine->roarEnergy(), 1e-6f);
    engine->params.feedback = 0.0f;
    render(*engine, std::vector<float>(static_cast<size_t>(48000 * 20), 0.0f));
    EXPECT_EQ(engine->roarEnergy(), 0.0f);

    // Inputs up to 1e6 with every knob up never leave +-1.
    auto loud = engineAt(48000.0, 1.0f, 1.0f, 1.0f, 1.0f);
    loud->views.cheer = cheer.view();
    std::vector<float> huge(48000 * 4);
    for (size_t i = 0; i < huge.size(); ++i)
        huge[i] = (i % 7 < 3 ? 1e6f : -1e6f) * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    const auto out = render(*loud, huge);
    for (const auto* channel : {&out.left, &out.right})
        for (const float v : *channel)
            ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f) << v;
}

TEST(PlenwickEngine, BypassPassesTheDryAndStartsNothing)
{
    const double rate = 48000.0;
    const auto sigh = tone(600.0, 2.0);
    auto engine = engineAt(rate, 0.8f, 1.0f);
    engine->views.oneShots[2] = sigh.view();
    engine->params.enabled = false;
    // Short phrases, which would be booed, pass untouched.
    const auto in = playing(rate, 3.0, 0.5, 8.0, 0.1f);
    std::vector<float> right(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        right[i] = -0.5f * in[i];
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    engine->process(in.data(), right.data(), out.left.data(), out.right.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out.left, in);
    EXPECT_EQ(out.right, right);
    EXPECT_EQ(engine->booCount() + engine->sighCount(), 0);
    EXPECT_FALSE(engine->phraseOpen() && engine->booRunning());

    // An echo started while playing keeps repeating once bypassed, over the dry input.
    auto echoing = engineAt(rate, 0.0f, 0.0f, 0.5f);
    std::vector<float> burst(static_cast<size_t>(0.05 * rate));
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = 0.3f * static_cast<float>(std::sin(2.0 * kPi * 330.0 * static_cast<double>(i) / rate));
    render(*echoing, burst);
    echoing->params.enabled = false;
    const std::vector<float> silence(static_cast<size_t>(2.0 * rate), 0.0f);
    const auto tail = render(*echoing, silence);
    const size_t period = static_cast<size_t>(std::ceil(0.42 * rate)) + 4;
    double first = 0.0, later = 0.0;
    for (size_t i = 0; i < period; ++i)
    {
        first = std::max(first, std::abs(static_cast<double>(tail.left[i + period])));
        later = std::max(later, std::abs(static_cast<double>(tail.left[i + 2 * period])));
    }
    EXPECT_GT(first, 1e-3);
    EXPECT_NEAR(later / first, 0.1 + 0.88 * 0.5, 0.01);
}

TEST(PlenwickEngine, InPlaceEqualsSeparateBuffersAndMissingViewsFallBack)
{
    const double rate = 44100.0;
    const auto in = playing(rate, 4.0, 0.5, 6.0, 0.05f);
    auto a = engineAt(rate, 0.4f, 0.5f, 0.5f, 0.4f);
    auto b = engineAt(rate, 0.4f, 0.5f, 0.5f, 0.4f);
    const auto separate = render(*a, in, 100);
    std::vector<float> l = in, r = in;
    for (size_t start = 0; start < l.size(); start += 100)
    {
        const int n = static_cast<int>(std::min<size_t>(100, l.size() - start));
        b->process(l.data() + start, r.data() + start, l.data() + start, r.data() + start, n);
    }
    EXPECT_EQ(separate.left, l);
    EXPECT_EQ(separate.right, r);

    // No recordings at all: the clappers ring through their resonators, so a crowd is still heard.
    auto bare = engineAt(rate, 0.4f);
    auto none = engineAt(rate, 0.0f);
    const auto withClaps = render(*bare, in);
    const auto withoutCrowd = render(*none, in);
    EXPECT_GT(difference(withClaps.left, withoutCrowd.left, static_cast<size_t>(rate)), 1e-3);
    for (const float v : withClaps.left)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace
