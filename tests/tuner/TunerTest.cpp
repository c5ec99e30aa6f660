#include "TunerSignals.h"

#include "tests/support/AllocationGuard.h"
#include "tuner/Tuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using tolvane::tuner::Tuner;
using namespace tolvane::tuner::test;
using Kind = Tuner::Detection::Kind;

/** The reading after `seconds` of a steady sine. */
Tuner::Reading steadyReading (Tuner& tuner, double hz, double seconds = 0.4)
{
    const auto x = makeTone (Timbre::sine, hz, tuner.sizes().sampleRate, 0.0, seconds);
    tuner.feed (x.data(), (int) x.size());
    return tuner.snapshot();
}

Tuner::Detection accepted (double note)
{
    return { Kind::accepted, note, -20.0, 0.99 };
}

void setEStandard (Tuner& tuner)
{
    const int notes[] = { 64, 59, 55, 50, 45, 40 };
    for (int i = 0; i < 6; ++i)
        tuner.strings[(std::size_t) i] = notes[i];
    tuner.stringCount = 6;
    tuner.mode = 1;
}

TEST (Tuner, DerivesItsSizesFromTheRate)
{
    struct Case
    {
        double rate;
        int d;
        double fsd;
        int decimatedMaxLag, decimatedTransform, fullWindow, fullMaxLag, fullTransform, fullRing;
        double hopMs;
    };
    const Case cases[] = {
        { 44100, 4, 11025, 788, 4096, 1024, 245, 2048, 8192, 23.22 },
        { 48000, 4, 12000, 858, 4096, 1024, 267, 2048, 8192, 21.33 },
        { 96000, 9, 10666.67, 762, 4096, 2048, 534, 4096, 16384, 24.00 },
        { 192000, 18, 10666.67, 762, 4096, 4096, 1067, 8192, 32768, 24.00 },
        // A host that reports no rate gets 48 kHz.
        { 0, 4, 12000, 858, 4096, 1024, 267, 2048, 8192, 21.33 },
        { -1, 4, 12000, 858, 4096, 1024, 267, 2048, 8192, 21.33 },
        { std::numeric_limits<double>::quiet_NaN(), 4, 12000, 858, 4096, 1024, 267, 2048, 8192, 21.33 },
    };
    for (const auto& c : cases)
    {
        Tuner tuner;
        tuner.prepare (c.rate);
        const auto s = tuner.sizes();
        EXPECT_EQ (s.decimation, c.d) << c.rate;
        EXPECT_NEAR (s.decimatedRate, c.fsd, 0.01) << c.rate;
        EXPECT_EQ (s.decimatedWindow, 2048) << c.rate;
        EXPECT_EQ (s.decimatedMaxLag, c.decimatedMaxLag) << c.rate;
        EXPECT_EQ (s.decimatedTransform, c.decimatedTransform) << c.rate;
        EXPECT_EQ (s.fullWindow, c.fullWindow) << c.rate;
        EXPECT_EQ (s.fullMaxLag, c.fullMaxLag) << c.rate;
        EXPECT_EQ (s.fullTransform, c.fullTransform) << c.rate;
        EXPECT_EQ (s.decimatedRing, 16384) << c.rate;
        EXPECT_EQ (s.fullRing, c.fullRing) << c.rate;
        EXPECT_NEAR (s.hopMs, c.hopMs, 0.005) << c.rate;
    }
}

TEST (Tuner, ReadsATone)
{
    struct Case
    {
        float a4;
        double hz;
        double hzRead;
    };
    const Case cases[] = {
        { 440.0f, 440.0, 440.0 },
        { 442.0f, 442.0, 442.0 },
        // A reference that is not a usable frequency counts as 440.
        { std::numeric_limits<float>::quiet_NaN(), 440.0, 440.0 },
        { std::numeric_limits<float>::infinity(), 440.0, 440.0 },
        { -3.0f, 440.0, 440.0 },
        { 0.0f, 440.0, 440.0 },
    };
    for (const auto& c : cases)
    {
        Tuner tuner;
        tuner.prepare (48000.0);
        tuner.a4Hz = c.a4;
        const auto r = steadyReading (tuner, c.hz);
        ASSERT_TRUE (r.valid) << c.a4;
        EXPECT_NEAR (r.note, 69.0, 0.001) << c.a4;
        EXPECT_EQ (r.nearest, 69) << c.a4;
        EXPECT_NEAR (r.centsNearest, 0.0, 0.1) << c.a4;
        EXPECT_NEAR (r.hz, c.hzRead, 0.01) << c.a4;
        EXPECT_EQ (r.target, 69) << c.a4;
        EXPECT_EQ (r.string, 0) << c.a4;
        EXPECT_GT (r.clarity, 0.99f) << c.a4;
    }
}

// Low notes come from the long decimated window; notes above 1 kHz take the full-rate estimate when it agrees.
TEST (Tuner, ChoosesTheAnalyserByRange)
{
    struct Case
    {
        double hz;
        Tuner::Source source;
    };
    const Case cases[] = { { 110.0, Tuner::Source::decimated }, { 1500.0, Tuner::Source::full } };
    for (const auto& c : cases)
    {
        Tuner tuner;
        tuner.prepare (48000.0);
        const auto r = steadyReading (tuner, c.hz);
        ASSERT_TRUE (r.valid) << c.hz;
        EXPECT_EQ (tuner.lastSource(), c.source) << c.hz;
        EXPECT_NEAR (r.hz, c.hz, c.hz * 1e-4) << c.hz;
    }
}

TEST (Tuner, ChoosesTheTargetString)
{
    struct Case
    {
        const char* name;
        int mode;
        int transpose;
        std::vector<int> strings; // empty: the built-in list
        int stringCount;
        double note;
        int target, string;
    };
    const Case cases[] = {
        { "82 Hz on E standard", 1, 0, { 64, 59, 55, 50, 45, 40 }, 6, 12.0 * std::log2 (82.0 / 440.0) + 69.0, 40, 6 },
        { "half way between strings goes up", 1, 0, { 64, 59, 55, 50, 45, 40 }, 6, 42.5, 45, 5 },
        { "built-in seven-string list", 1, 0, {}, 0, 35.3, 35, 7 },
        { "more than eight strings count as eight", 1, 0, { 64, 59, 55, 50, 45, 40, 35, 30 }, 12, 30.2, 30, 8 },
        { "bass lowered by two", 2, -2, {}, 0, 31.2, 31, 4 },
        { "bass lowest string", 7, -2, {}, 0, 20.0, 21, 6 },
        { "chromatic", 0, 0, {}, 0, 52.4, 52, 0 },
        { "chromatic with transpose", 0, 3, {}, 0, 52.6, 53, 0 },
    };
    for (const auto& c : cases)
    {
        Tuner tuner;
        tuner.prepare (48000.0);
        for (std::size_t i = 0; i < c.strings.size(); ++i)
            tuner.strings[i] = c.strings[i];
        tuner.stringCount = c.stringCount;
        tuner.transpose = c.transpose;
        tuner.mode = c.mode;
        tuner.advance (accepted (c.note));
        const auto r = tuner.snapshot();
        ASSERT_TRUE (r.valid) << c.name;
        EXPECT_EQ (r.target, c.target) << c.name;
        EXPECT_EQ (r.string, c.string) << c.name;
        EXPECT_NEAR (r.centsTarget, (c.note - c.target) * 100.0, 1e-3) << c.name;
        if (c.mode == 0)
        {
            EXPECT_EQ (r.target, r.nearest) << c.name;
        }
    }

    // The same through the analysers: a low E played on a guitar in E standard.
    Tuner tuner;
    tuner.prepare (44100.0);
    setEStandard (tuner);
    const auto r = steadyReading (tuner, 82.0, 0.5);
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (r.target, 40);
    EXPECT_EQ (r.string, 6);
    EXPECT_NEAR (r.centsTarget, 1200.0 * std::log2 (82.0 / noteToHz (40.0)), 0.1);
}

// Held notes: gaps without an estimate for up to 50 ms, rejected estimates for up to 150 ms; a level under the
// floor drops the note at once.
TEST (Tuner, HoldsANoteThroughShortDropouts)
{
    struct Case
    {
        const char* name;
        Tuner::Detection detection;
        int hopsHeld;
    };
    const Case cases[] = {
        { "gap", { Kind::none, 0.0, -30.0, 0.3 }, 2 },          // 42.7 ms held, 64 ms dropped
        { "rejected", { Kind::rejected, 0.0, -30.0, 0.9 }, 7 }, // 149.3 ms held, 170.7 ms dropped
        { "quiet gap", { Kind::none, 0.0, -70.0, 0.0 }, 0 },
        { "quiet rejected", { Kind::rejected, 0.0, -70.0, 0.9 }, 0 },
    };
    for (const auto& c : cases)
    {
        Tuner tuner;
        tuner.prepare (48000.0);
        for (int i = 0; i < 5; ++i)
            tuner.advance (accepted (57.0));
        for (int i = 0; i < c.hopsHeld; ++i)
        {
            tuner.advance (c.detection);
            const auto r = tuner.snapshot();
            EXPECT_TRUE (r.valid) << c.name << " hop " << i;
            EXPECT_NEAR (r.note, 57.0, 1e-4) << c.name << " hop " << i;
        }
        tuner.advance (c.detection);
        const auto dropped = tuner.snapshot();
        EXPECT_FALSE (dropped.valid) << c.name;
        EXPECT_EQ (dropped.nearest, -1) << c.name;
        EXPECT_EQ (dropped.target, -1) << c.name;
        EXPECT_EQ (dropped.hz, 0.0f) << c.name;

        // A dropped note restarts at the next accepted estimate instead of gliding from the old one.
        tuner.advance (accepted (50.0));
        EXPECT_NEAR (tuner.snapshot().note, 50.0, 1e-4) << c.name;
    }

    // Through the analysers: after a tone stops, its held note goes within the dropout limits (the long window
    // still sees the tone for a while, and the refinement rejects what is left).
    Tuner tuner;
    tuner.prepare (48000.0);
    auto x = makeTone (Timbre::sine, 196.0, 48000.0, 0.0, 0.5);
    x.resize (x.size() + 24000, 0.0f);
    const auto hops = feedAndCollect (tuner, x);
    int validAfterEnd = 0;
    for (const auto& h : hops)
        if (h.seconds > 0.5 + 0.2)
            validAfterEnd += h.reading.valid ? 1 : 0;
    EXPECT_EQ (validAfterEnd, 0);
    EXPECT_TRUE (hops[hops.size() / 2 - 1].reading.valid);
}

TEST (Tuner, HoldsOctaveJumpsBeforeBelievingThem)
{
    for (const double jump : { 12.0, -12.0, 11.7 })
    {
        Tuner tuner;
        tuner.prepare (48000.0); // four hops of hold
        for (int i = 0; i < 5; ++i)
            tuner.advance (accepted (45.0));
        for (int i = 0; i < 4; ++i)
        {
            tuner.advance (accepted (45.0 + jump));
            EXPECT_TRUE (tuner.snapshot().valid) << jump;
            EXPECT_NEAR (tuner.snapshot().note, 45.0, 1e-4) << jump << " hop " << i;
        }
        tuner.advance (accepted (45.0 + jump));
        EXPECT_NEAR (tuner.snapshot().note, 45.0 + jump, 1e-4) << jump;
    }

    // A one-hop glitch never reaches the reading, even repeated with the true note between.
    Tuner tuner;
    tuner.prepare (44100.0);
    for (int i = 0; i < 30; ++i)
    {
        tuner.advance (accepted (i % 3 == 2 ? 57.0 : 45.0));
        EXPECT_NEAR (tuner.snapshot().note, 45.0, 1e-4) << "hop " << i;
    }

    // Any other note between octave candidates starts the count again.
    tuner.advance (accepted (57.0));
    tuner.advance (accepted (57.0));
    tuner.advance (accepted (45.0));
    for (int i = 0; i < 4; ++i)
        tuner.advance (accepted (57.0));
    EXPECT_NEAR (tuner.snapshot().note, 45.0, 1e-4);
    tuner.advance (accepted (57.0));
    EXPECT_NEAR (tuner.snapshot().note, 57.0, 1e-4);
}

// Lock after 250 ms within 1 cent; drifting to 1.5 cents keeps it; 100 ms beyond 2 cents releases it; a new lock
// counts again; 200 ms without a reading clears it.
TEST (Tuner, LocksAStringHeldInTune)
{
    Tuner tuner;
    tuner.prepare (48000.0); // 21.33 ms hops
    setEStandard (tuner);

    for (int i = 1; i <= 12; ++i)
    {
        tuner.advance (accepted (40.005));
        EXPECT_EQ (tuner.snapshot().locked, i == 12) << "hop " << i; // 256 ms >= 250 ms
    }
    EXPECT_EQ (tuner.snapshot().lockCount, 1);

    for (int i = 0; i < 20; ++i)
        tuner.advance (accepted (40.015));
    EXPECT_NEAR (tuner.snapshot().centsTarget, 1.5, 0.01);
    EXPECT_TRUE (tuner.snapshot().locked);
    EXPECT_EQ (tuner.snapshot().lockCount, 1);

    int hopsOutside = 0;
    while (tuner.snapshot().locked && hopsOutside < 50)
    {
        tuner.advance (accepted (40.03));
        if (std::abs (tuner.snapshot().centsTarget) > 2.0f)
            ++hopsOutside;
    }
    EXPECT_EQ (hopsOutside, 5); // 106.7 ms >= 100 ms
    EXPECT_FALSE (tuner.snapshot().locked);

    int hopsToRelock = 0;
    while (!tuner.snapshot().locked && hopsToRelock < 50)
    {
        tuner.advance (accepted (40.005));
        ++hopsToRelock;
    }
    EXPECT_GE (hopsToRelock, 12);
    EXPECT_EQ (tuner.snapshot().lockCount, 2);

    // The lock shows through short silences and clears after 200 ms without a reading.
    const Tuner::Detection silence { Kind::none, 0.0, -90.0, 0.0 };
    for (int i = 1; i <= 10; ++i)
    {
        tuner.advance (silence);
        EXPECT_FALSE (tuner.snapshot().valid);
        EXPECT_EQ (tuner.snapshot().locked, i < 10) << "hop " << i; // 213 ms >= 200 ms
    }
    EXPECT_EQ (tuner.snapshot().lockCount, 2);

    // Another string starts its own count.
    for (int i = 0; i < 12; ++i)
        tuner.advance (accepted (45.0));
    EXPECT_TRUE (tuner.snapshot().locked);
    EXPECT_EQ (tuner.snapshot().lockCount, 3);
    EXPECT_EQ (tuner.snapshot().target, 45);
}

TEST (Tuner, ResetPublishesAClearedReading)
{
    Tuner tuner;
    EXPECT_EQ (tuner.snapshot().nearest, -1);
    const float sample = 0.5f;
    tuner.feed (&sample, 1); // before prepare: ignored
    EXPECT_EQ (tuner.snapshot().hop, 0);

    tuner.prepare (48000.0);
    for (int i = 0; i < 13; ++i)
        tuner.advance (accepted (69.0));
    ASSERT_TRUE (tuner.snapshot().locked);
    tuner.reset();
    const auto r = tuner.snapshot();
    EXPECT_FALSE (r.valid);
    EXPECT_FALSE (r.locked);
    EXPECT_EQ (r.nearest, -1);
    EXPECT_EQ (r.target, -1);
    EXPECT_EQ (r.string, 0);
    EXPECT_EQ (r.hop, 0);
    EXPECT_EQ (r.lockCount, 0);
    EXPECT_EQ (r.clarity, 0.0f);
    EXPECT_EQ (r.seq % 2, 0);

    // Nothing of the old note survives: the next one starts afresh.
    tuner.advance (accepted (57.0));
    EXPECT_NEAR (tuner.snapshot().note, 57.0, 1e-4);
    EXPECT_FALSE (tuner.snapshot().locked);
}

TEST (Tuner, TreatsNonFiniteInputAsSilence)
{
    Tuner tuner;
    tuner.prepare (48000.0);
    std::vector<float> bad (9600);
    for (std::size_t i = 0; i < bad.size(); ++i)
        bad[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                 : i % 3 == 1 ? std::numeric_limits<float>::infinity()
                              : -std::numeric_limits<float>::infinity();
    tuner.feed (bad.data(), (int) bad.size());
    EXPECT_FALSE (tuner.snapshot().valid);

    auto x = makeTone (Timbre::sine, 330.0, 48000.0, 0.0, 0.4);
    x[1000] = std::numeric_limits<float>::quiet_NaN();
    tuner.feed (x.data(), (int) x.size());
    const auto r = tuner.snapshot();
    ASSERT_TRUE (r.valid);
    EXPECT_NEAR (r.hz, 330.0, 0.05);
}

// Whatever arrives (absurd levels, denormal-sized values, noise) at whatever rate, every published field stays
// finite and a tone afterwards still reads.
TEST (Tuner, KeepsEveryReadingFinite)
{
    for (const double rate : { 8000.0, 22050.0, 44100.0, 192000.0 })
    {
        Tuner tuner;
        tuner.prepare (rate);
        std::vector<float> x;
        for (const double level : { 1e30, 1e12, 1e-38, 1.0 })
        {
            auto noise = std::vector<float> ((std::size_t) (0.3 * rate), 0.0f);
            addNoise (noise, level, (unsigned) rate);
            x.insert (x.end(), noise.begin(), noise.end());
            const auto tone = makeTone (Timbre::pluck, 220.0, rate, 0.0, 0.3);
            for (const float s : tone)
                x.push_back ((float) (s * level));
        }
        const auto tail = makeTone (Timbre::sine, 220.0, rate, 0.0, 0.5);
        x.insert (x.end(), tail.begin(), tail.end());

        const auto hops = feedAndCollect (tuner, x);
        for (const auto& h : hops)
        {
            const auto& r = h.reading;
            ASSERT_TRUE (std::isfinite (r.hz) && std::isfinite (r.note) && std::isfinite (r.centsNearest)
                         && std::isfinite (r.centsTarget) && std::isfinite (r.clarity))
                << rate << " Hz at " << h.seconds << " s";
            ASSERT_TRUE (r.clarity >= 0.0f && r.clarity <= 1.0f) << rate << " Hz at " << h.seconds << " s";
        }
        ASSERT_TRUE (hops.back().reading.valid) << rate;
        EXPECT_NEAR (hops.back().reading.hz, 220.0, 0.05) << rate;
    }
}

TEST (Tuner, FeedsWithoutAllocating)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        Tuner tuner;
        tuner.prepare (rate);
        setEStandard (tuner);
        // A note on the low string, then a high one, so both analysers and both refine paths run.
        auto x = makeTone (Timbre::pluck, 82.41, rate, 0.05, 0.6);
        const auto high = makeTone (Timbre::pluck, 1318.5, rate, 0.0, 0.6);
        x.insert (x.end(), high.begin(), high.end());

        tolvane::test::AllocationGuard guard;
        for (std::size_t pos = 0; pos + 128 <= x.size(); pos += 128)
            tuner.feed (x.data() + pos, 128);
        EXPECT_EQ (guard.allocations(), 0u) << rate;
        EXPECT_TRUE (tuner.snapshot().valid) << rate;
    }
}

} // namespace
