// Built with the second player's own library and nothing else of the amp: it must stand alone.

#include "effects/SecondPlayer.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace tolvane::effects::test
{
namespace
{

// An independent statement of the random streams, to hold the player to them.
std::uint32_t step(std::uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

float signedOf(std::uint32_t x)
{
    return static_cast<float>(((x >> 8) + 0.5) / 8388608.0 - 1.0);
}

std::int32_t periodOf(std::uint32_t x, double shortest, double longest, double fs)
{
    return std::max<std::int32_t>(
        1, static_cast<std::int32_t>(static_cast<float>(fs) *
                                     static_cast<float>(shortest + (longest - shortest) * (0.5 * signedOf(x) + 0.5))));
}

/** Plucks: a decaying noise burst every `spacing` samples, `count` of them, after `lead` samples of silence. */
std::vector<float> plucks(int count, int spacing, int lead = 4800, unsigned seed = 3)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(lead + count * spacing), 0.0f);
    for (int p = 0; p < count; ++p)
    {
        for (int i = 0; i < spacing; ++i)
            x[static_cast<std::size_t>(lead + p * spacing + i)] = 0.5f * noise(random) * std::exp(-i / 2400.0f);
    }
    return x;
}

/** Plays `x` through a prepared player, calling the block and chunk steps every 128 samples; collects the delay
    of every pick. */
std::vector<float> play(SecondPlayer& player, const std::vector<float>& x, std::vector<float>* pickDelays = nullptr)
{
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        if (i % 128 == 0)
        {
            player.blockStep(128);
            player.chunkStep();
        }
        const std::uint32_t before = player.onsets();
        y[i] = player.processSample(x[i]);
        if (pickDelays != nullptr && player.onsets() != before)
            pickDelays->push_back(player.lastPickDelayMs());
    }
    return y;
}

TEST(SecondPlayer, DefaultRecordHoldsTheSettingsInOrderAndWandersWithoutPreparing)
{
    SecondPlayer p;
    const float* settings[] = {&p.offsetMs,   &p.spreadMs,   &p.detuneCents, &p.levelDb,    &p.wanderAmount,
                               &p.highPassHz, &p.fastRiseMs, &p.fastFallMs,  &p.slowRiseMs, &p.slowFallMs,
                               &p.onsetRatio, &p.floorDb,    &p.holdMs,      &p.sampleRate};
    const float defaults[] = {8.0f, 4.0f,  5.0f,   1.2f, 0.0f,   2000.0f, 0.3f,
                              8.0f, 15.0f, 120.0f, 1.5f, -50.0f, 60.0f,   48000.0f};
    for (std::size_t i = 0; i < std::size(defaults); ++i)
    {
        EXPECT_EQ(*settings[i], defaults[i]) << "setting " << i;
        if (i > 0)
        {
            EXPECT_LT(static_cast<const void*>(settings[i - 1]), static_cast<const void*>(settings[i]));
        }
    }
    EXPECT_LT(static_cast<const void*>(&p.sampleRate), static_cast<const void*>(&p.seed));
    EXPECT_LT(static_cast<const void*>(&p.seed), static_cast<const void*>(&p.hand));
    EXPECT_LT(static_cast<const void*>(&p.hand), static_cast<const void*>(&p.pickup));
    EXPECT_EQ(p.seed, 20260925u);
    EXPECT_FALSE(p.isPrepared());
    EXPECT_EQ(p.processSample(0.5f), 0.0f); // nothing to read before prepare

    {
        tolvane::test::AllocationGuard guard;
        p.resetWander();
        EXPECT_EQ(guard.allocations(), 0u);
    }

    // Stream A draws units 0..2 in turn; then the pair (A continued, seed ^ 0x9E3779B9) draws units 3 and 5,
    // then 4 and 6, target first and period second.
    const double fs = 48000.0;
    std::uint32_t a = 20260925u;
    std::uint32_t b = 20260925u ^ 0x9E3779B9u;
    struct Expected
    {
        float target;
        std::int32_t period;
    } expected[7];
    for (int j = 0; j < 3; ++j)
    {
        expected[j].target = signedOf(step(a));
        expected[j].period = j == 0 ? periodOf(step(a), 1.5, 4.0, fs) : periodOf(step(a), 2.0, 6.0, fs);
    }
    for (int pair = 0; pair < 2; ++pair)
    {
        expected[3 + pair].target = signedOf(step(a));
        expected[5 + pair].target = signedOf(step(b));
        expected[3 + pair].period = periodOf(step(a), 2.0, 6.0, fs);
        expected[5 + pair].period = periodOf(step(b), 2.0, 6.0, fs);
    }
    for (int j = 0; j < 7; ++j)
    {
        const SecondPlayer::WanderUnit& u = p.wanderUnit(j);
        EXPECT_EQ(u.target, expected[j].target) << "unit " << j;
        EXPECT_EQ(u.period, expected[j].period) << "unit " << j;
        EXPECT_EQ(u.current, 0.0f);
        EXPECT_EQ(u.counter, 0);
    }
    EXPECT_EQ(p.streamA(), a);
    EXPECT_EQ(p.streamB(), b);
    EXPECT_EQ(p.effectiveTime(), 8.0f);

    // The sample rate scales the periods.
    SecondPlayer slow;
    slow.sampleRate = 24000.0f;
    slow.resetWander();
    EXPECT_NEAR(slow.wanderUnit(0).period, p.wanderUnit(0).period / 2, 1);
}

TEST(SecondPlayer, EachInstanceHasItsOwnSeed)
{
    EXPECT_EQ(SecondPlayer::seedForInstance(0), 20260925u);
    EXPECT_EQ(SecondPlayer::seedForInstance(1), 20260925u + 7919u);

    // The instance whose seed would be 0 gets 1 (7919 is odd, so that instance exists modulo 2^32).
    std::uint32_t inverse = 7919u;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 7919u * inverse;
    const std::uint32_t zeroInstance = (0u - 20260925u) * inverse;
    EXPECT_EQ(SecondPlayer::seedForInstance(zeroInstance), 1u);

    SecondPlayer first, second;
    second.seed = SecondPlayer::seedForInstance(1);
    first.resetWander();
    second.resetWander();
    EXPECT_NE(first.wanderUnit(1).target, second.wanderUnit(1).target);
    EXPECT_NE(first.streamA(), second.streamA());
}

TEST(SecondPlayer, PickDelaysStayWithinTheirBounds)
{
    const struct
    {
        float time, feel;
        float lowest, highest;
    } cases[] = {
        {8.0f, 0.0f, 8.0f, 8.0f},    // no feel: every pick at the set time
        {30.0f, 20.0f, 4.0f, 45.0f}, // never later than 45 ms
        {4.0f, 20.0f, 4.0f, 45.0f},  // a negative wander never brings it below 4 ms
    };
    for (const auto& c : cases)
    {
        SecondPlayer p;
        p.offsetMs = c.time;
        p.spreadMs = c.feel;
        p.prepare();
        std::vector<float> delays;
        play(p, plucks(150, 9600), &delays);
        ASSERT_EQ(delays.size(), 150u) << "time " << c.time << " feel " << c.feel;
        const auto [lo, hi] = std::minmax_element(delays.begin(), delays.end());
        EXPECT_GE(*lo, c.lowest) << "time " << c.time << " feel " << c.feel;
        EXPECT_LE(*hi, c.highest) << "time " << c.time << " feel " << c.feel;
        if (c.feel > 0.0f)
        {
            EXPECT_EQ(*lo, 4.0f) << "the floor is reached";
            EXPECT_GT(*hi - *lo, 10.0f) << "the timing wanders";
        }
    }
}

TEST(SecondPlayer, PicksWithin60msCountAsOne)
{
    for (const auto& [gapMs, picks] : {std::pair{40, 1u}, std::pair{80, 2u}})
    {
        SecondPlayer p;
        p.prepare();
        std::vector<float> x(48000, 0.0f);
        for (int burst : {4800, 4800 + gapMs * 48})
        {
            for (int i = 0; i < 96; ++i)
                x[static_cast<std::size_t>(burst + i)] = (i % 2 == 0 ? 0.5f : -0.5f) * std::exp(-i / 30.0f);
        }
        play(p, x);
        EXPECT_EQ(p.onsets(), picks) << gapMs << " ms apart";
    }
}

TEST(SecondPlayer, ReplaysThePickFromTheDelayLine)
{
    // Without feel, detune or attack the second player is the input delayed by the set time (after the first
    // pick's 4 ms voice fade).
    SecondPlayer p;
    p.spreadMs = 0.0f;
    p.detuneCents = 0.0f;
    p.levelDb = 0.0f;
    p.offsetMs = 12.0f;
    p.prepare();
    const std::vector<float> x = plucks(4, 12000);
    const std::vector<float> y = play(p, x);

    const int delay = 12 * 48;
    double error = 0.0, energy = 0.0;
    for (std::size_t i = 8000; i < x.size(); ++i)
    {
        const double d = y[i] - x[i - delay];
        error += d * d;
        energy += static_cast<double>(x[i - delay]) * x[i - delay];
    }
    EXPECT_LT(10.0 * std::log10(error / energy), -60.0) << "the second player is the delayed input";
    EXPECT_EQ(p.voice(p.currentVoice()).targetRate, 1.0f);
    EXPECT_EQ(p.voice(p.currentVoice()).rate, 1.0f);
}

// While rig B idles the player only listens, sample by sample or a block at a time (the first half ends inside a
// block); switched in later, it plays exactly what it would have played, sample by sample or a block at a time. The
// first half is long enough for wander segments to end while it listens.
TEST(SecondPlayer, ListeningLeavesTheSameStateAsPlaying)
{
    const std::vector<float> x = plucks(40, 9000);
    const std::size_t half = x.size() / 2;
    enum class First
    {
        play,
        listen,
        listenBlocks,
        blocks
    };
    struct Run
    {
        std::vector<float> secondHalf;
        std::vector<std::int32_t> counters;
        std::uint32_t streamA = 0, streamB = 0;
    };
    const auto run = [&](First first)
    {
        SecondPlayer p;
        p.wanderAmount = 0.6f;
        p.prepare();
        std::vector<float> y(x.size());
        Run r;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            if (i == half) // the wander as listening left it
            {
                for (int j = 0; j < 7; ++j)
                    r.counters.push_back(p.wanderUnit(j).counter);
                r.streamA = p.streamA();
                r.streamB = p.streamB();
            }
            if (i % 128 == 0)
            {
                p.blockStep(128);
                p.chunkStep();
                if ((first == First::listenBlocks || first == First::blocks) && i < half)
                {
                    const std::size_t n = std::min<std::size_t>(128, half - i);
                    p.listenBlock(x.data() + i, static_cast<int>(n));
                    i += n - 1;
                    continue;
                }
                if (first == First::blocks)
                {
                    const std::size_t n = std::min<std::size_t>(128, x.size() - i);
                    p.playBlock(x.data() + i, y.data() + i, static_cast<int>(n));
                    i += n - 1;
                    continue;
                }
            }
            if (first == First::listen && i < half)
                p.listen(x[i]);
            else
                y[i] = p.processSample(x[i]);
        }
        EXPECT_GT(p.onsets(), 25u);
        r.secondHalf.assign(y.begin() + static_cast<long>(half), y.end());
        return r;
    };
    const Run played = run(First::play);
    EXPECT_LT(*std::min_element(played.counters.begin(), played.counters.end()), static_cast<std::int32_t>(half))
        << "a wander segment ended in the first half";
    for (First first : {First::listen, First::listenBlocks, First::blocks})
    {
        const Run r = run(first);
        EXPECT_EQ(r.secondHalf, played.secondHalf);
        EXPECT_EQ(r.counters, played.counters);
        EXPECT_EQ(r.streamA, played.streamA);
        EXPECT_EQ(r.streamB, played.streamB);
    }
    EXPECT_GT(*std::max_element(played.secondHalf.begin(), played.secondHalf.end()), 0.05f);
}

TEST(SecondPlayer, DetunedVoicesDriftAndStopNearTheLimits)
{
    SecondPlayer p;
    p.detuneCents = 20.0f;
    p.spreadMs = 0.0f;
    p.prepare();
    // One pick, then a long held note: the detuned head drifts, but never outside 1..80 ms.
    std::vector<float> x = plucks(1, 48000 * 20);
    for (std::size_t i = 4800; i < x.size(); ++i)
        x[i] += 0.2f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    play(p, x);
    const SecondPlayer::Voice& v = p.voice(p.currentVoice());
    ASSERT_NE(v.targetRate, 1.0f);
    const float delayMs = -v.offset / 48.0f;
    EXPECT_GE(delayMs, 1.0f);
    EXPECT_LE(delayMs, 80.0f);
    if (v.targetRate > 1.0f)
        EXPECT_LT(delayMs, 3.1f) << "a faster head catches up with the player and stops near 3 ms";
    else
        EXPECT_GT(delayMs, 77.9f) << "a slower head falls behind and stops near 78 ms";
}

TEST(SecondPlayer, AutomaticPerformanceWandersWithinTheRanges)
{
    SecondPlayer p;
    p.wanderAmount = 1.0f;
    p.hand = 5.0f; // ignored while the performance is automatic
    p.prepare();
    EXPECT_EQ(p.effectiveTime(), 8.0f) << "every wander value starts at 0";

    float lowTime = 100.0f, highTime = -100.0f;
    for (int block = 0; block < 48000 * 60 / 512; ++block)
    {
        p.blockStep(512);
        p.chunkStep();
        const SecondPlayer::Automatic a = p.automatic();
        for (int i = 0; i < 512; ++i)
            p.processSample(0.0f);
        ASSERT_GE(a.time, 4.0f);
        ASSERT_LE(a.time, 30.0f);
        ASSERT_GE(a.feel, 0.0f);
        ASSERT_LE(a.feel, 20.0f);
        ASSERT_GE(a.tune, 0.0f);
        ASSERT_LE(a.tune, 20.0f);
        ASSERT_GE(a.attack, 0.0f);
        ASSERT_LE(a.attack, 6.0f);
        ASSERT_EQ(p.effectiveHand(), a.hand);
        ASSERT_EQ(p.effectivePickup(), a.pickup);
        lowTime = std::min(lowTime, p.effectiveTime());
        highTime = std::max(highTime, p.effectiveTime());
    }
    EXPECT_GT(highTime - lowTime, 3.0f) << "the timing wanders";

    // Back to manual: the time glides back with a 250 ms time constant and lands on the setting.
    p.wanderAmount = 0.0f;
    const float start = p.effectiveTime();
    p.blockStep(12000);
    EXPECT_NEAR(p.effectiveTime() - 8.0f, (start - 8.0f) * std::exp(-1.0f), 1e-3f);
    for (int i = 0; i < 100; ++i)
        p.blockStep(4800);
    EXPECT_EQ(p.effectiveTime(), 8.0f);
    p.offsetMs = 20.0f;
    p.blockStep(64);
    EXPECT_EQ(p.effectiveTime(), 20.0f) << "a change by hand applies at once";
}

/** Noise with a guitar's falling spectrum: white noise through a one-pole low pass at about 600 Hz. */
std::vector<float> darkNoise(std::size_t length, double fs, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const auto c = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 600.0 / fs));
    std::vector<float> x(length);
    float state = 0.0f;
    for (float& v : x)
    {
        state += (noise(random) - state) * c;
        v = state;
    }
    return x;
}

/** K-weighted mean square of x[from, to). */
double kPower(const std::vector<float>& x, std::size_t from, std::size_t to, double fs)
{
    tolvane::dsp::KWeighting k;
    k.design(fs);
    double sum = 0.0;
    for (std::size_t i = 0; i < to; ++i)
    {
        const double y = k.process(x[i]);
        if (i >= from)
            sum += y * y;
    }
    return sum / static_cast<double>(to - from);
}

/** Magnitude of the biquad b0, b1, b2, a1, a2 at `hz`. */
double magnitude(const std::array<float, 5>& c, double hz, double fs)
{
    const double w = 2.0 * std::numbers::pi * hz / fs;
    const auto re = [w](double x0, double x1, double x2) { return x0 + x1 * std::cos(w) + x2 * std::cos(2 * w); };
    const auto im = [w](double x1, double x2) { return -x1 * std::sin(w) - x2 * std::sin(2 * w); };
    const double nr = re(c[0], c[1], c[2]), ni = im(c[1], c[2]);
    const double dr = re(1.0, c[3], c[4]), di = im(c[3], c[4]);
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

TEST(SecondPlayer, PickupChangesTheToneNotTheLoudness)
{
    const struct
    {
        float pickup;
        double fs;
    } cases[] = {{1.0f, 48000.0}, {-1.0f, 48000.0}, {1.0f, 8000.0}};
    for (const auto& c : cases)
    {
        SecondPlayer p;
        p.sampleRate = static_cast<float>(c.fs);
        p.pickup = c.pickup;
        p.prepare();
        const auto length = static_cast<std::size_t>(4.0 * c.fs);
        const std::vector<float> x = darkNoise(length, c.fs, 7);
        std::vector<float> y(length);
        for (std::size_t i = 0; i < length; ++i)
            y[i] = p.pickupTone(x[i]);
        const std::string what = "pickup " + std::to_string(c.pickup) + " at " + std::to_string(c.fs);
        const std::size_t from = length / 2;
        EXPECT_NEAR(10.0 * std::log10(kPower(y, from, length, c.fs) / kPower(x, from, length, c.fs)), 0.0, 0.5) << what;

        // Unity at 0 Hz; the resonance moves up (brighter) or down (darker), at most to 0.45 of the rate.
        const std::array<float, 5> k = p.pickupCoefficients();
        EXPECT_NEAR(magnitude(k, 0.0, c.fs), 1.0, 1e-4) << what;
        const double highest = std::min(5000.0, 0.45 * c.fs);
        if (c.pickup > 0.0f)
            EXPECT_GT(magnitude(k, highest, c.fs), 2.0 * magnitude(k, 3200.0 * 0.9, c.fs)) << what;
        else
            EXPECT_GT(magnitude(k, 2000.0, c.fs), magnitude(k, 3200.0, c.fs)) << what;
    }
}

TEST(SecondPlayer, PickupBackAtZeroFallsSilentAndPassesTheSignalUntouched)
{
    SecondPlayer p;
    p.pickup = -0.6f;
    p.prepare();
    const std::vector<float> x = darkNoise(48000 * 5, 48000.0, 11);
    std::size_t i = 0;
    for (; i < 48000; ++i)
        p.pickupTone(x[i]);
    EXPECT_TRUE(p.pickupActive());

    p.pickup = 0.0f;
    p.chunkStep();
    for (; i < 48000 * 4; ++i)
        p.pickupTone(x[i]);
    EXPECT_FALSE(p.pickupActive());
    for (; i < x.size(); ++i)
        ASSERT_EQ(p.pickupTone(x[i]), x[i]);
}


// A block at a time, the pickup filter gives what it gives sample by sample: while its setting glides (and the
// filter is redesigned on the way), while it holds, and on the way back to rest.
TEST(SecondPlayer, PickupToneInBlocksMatchesSampleBySample)
{
    const std::vector<float> x = darkNoise(48000 * 6, 48000.0, 5);
    const auto run = [&](bool blocks)
    {
        SecondPlayer p;
        p.pickup = 0.8f;
        p.prepare();
        std::vector<float> y = x;
        constexpr std::size_t kBlock = 37; // odd: redesigns fall anywhere in a block
        for (std::size_t i = 0; i < y.size(); i += kBlock)
        {
            if (i >= y.size() / 3 && p.pickup != 0.0f)
            {
                p.pickup = 0.0f;
                p.chunkStep();
            }
            const std::size_t n = std::min(kBlock, y.size() - i);
            if (blocks)
                p.pickupToneBlock(y.data() + i, static_cast<int>(n));
            else
                for (std::size_t k = i; k < i + n; ++k)
                    y[k] = p.pickupTone(y[k]);
        }
        EXPECT_FALSE(p.pickupActive());
        return y;
    };
    const std::vector<float> bySample = run(false);
    EXPECT_NE(bySample, x) << "the pickup changed the tone";
    EXPECT_EQ(run(true), bySample);
}

} // namespace
} // namespace tolvane::effects::test
