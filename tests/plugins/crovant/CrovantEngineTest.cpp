// Crovant's engine and pedal on rendered buffers: the static curve, the attack and release times, the make-up,
// a setting change while playing, the history replay, the level capture and the crossfades. No JUCE.
#include "plugins/crovant/CrovantEngine.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using crovant::Engine;
using crovant::Pedal;
using crovant::Setting;

constexpr double kRate = 48000.0;

float toDb(float gain)
{
    return 20.0f * std::log10(std::max(gain, 1e-12f));
}

float fromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

/** A setting with automatic make-up off, so the output level is the static curve itself. */
Setting plain(float sustain = 0.35f, int ratio = 1)
{
    Setting s;
    s.sustain = sustain;
    s.ratio = ratio;
    s.autoMakeup = false;
    return s;
}

/** Renders `n` samples of a square wave of peak `amplitude` (its peak level is steady, so the detector sees one
    level) through both channels; returns the left output's magnitude per sample divided by the amplitude,
    that is the engine's gain. */
std::vector<float> renderGain(Engine& engine, float amplitude, int n, int block = 64)
{
    std::vector<float> gains;
    gains.reserve(static_cast<std::size_t>(n));
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    for (int done = 0; done < n; done += block)
    {
        const int len = std::min(block, n - done);
        for (int i = 0; i < len; ++i)
        {
            const float v = ((done + i) / 24) % 2 == 0 ? amplitude : -amplitude;
            left[static_cast<std::size_t>(i)] = v;
            right[static_cast<std::size_t>(i)] = v;
        }
        float* channels[2] = {left.data(), right.data()};
        engine.process(channels, 2, len);
        for (int i = 0; i < len; ++i)
            gains.push_back(amplitude > 0.0f ? std::fabs(left[static_cast<std::size_t>(i)]) / amplitude : 0.0f);
    }
    return gains;
}

Engine& prepared(Engine& engine, const Setting& s, float refDb = -18.0f)
{
    engine.refDb = refDb;
    engine.prepare(kRate, 64);
    engine.setSetting(s, false);
    return engine;
}

/** The first sample (from `from`) at which the gain in dB reaches `share` of the way from `startDb` to
    `endDb`. */
int crossing(const std::vector<float>& gains, std::size_t from, float startDb, float endDb, float share)
{
    const float level = startDb + (endDb - startDb) * share;
    for (std::size_t i = from; i < gains.size(); ++i)
    {
        const float db = toDb(gains[i]);
        if (endDb < startDb ? db <= level : db >= level)
            return static_cast<int>(i - from);
    }
    return -1;
}

TEST(CrovantEngine, StaticCurveAtThePlayersLevel)
{
    // refDb -18 and sustain 0.35 put the threshold at -23.4 dB; a full-scale input then leaves the curve at
    // -17.55 dB at 4:1, -22.23 dB at LIM (20:1, 2 dB knee) and -11.7 dB at 2:1. Ratios out of range clamp.
    EXPECT_NEAR(crovant::thresholdDb(-18.0f, 0.35f), -23.4f, 1e-4f);
    struct Case
    {
        int ratio;
        float outDb;
    };
    for (const Case c : {Case{1, -17.55f}, Case{3, -22.23f}, Case{0, -11.7f}, Case{-1, -11.7f}, Case{9, -22.23f}})
    {
        SCOPED_TRACE(c.ratio);
        Engine engine;
        prepared(engine, plain(0.35f, c.ratio));
        const auto gains = renderGain(engine, 1.0f, 48000);
        EXPECT_NEAR(toDb(gains.back()), c.outDb, 0.02f);
    }
    EXPECT_FLOAT_EQ(crovant::kRatioValues[3], 20.0f);
    EXPECT_FLOAT_EQ(crovant::kKneeDb[3], 2.0f);

    // Inside the 6 dB knee the curve is the quadratic blend: at the threshold itself (1/R - 1) x W / 8, that is
    // -0.5625 dB at 4:1.
    Engine knee;
    prepared(knee, plain(0.35f, 1));
    const auto gains = renderGain(knee, fromDb(-23.4f), 48000);
    EXPECT_NEAR(toDb(gains.back()), -0.5625f, 0.02f);
}

TEST(CrovantEngine, AttackTimeConstant)
{
    // From silence to a full-scale square: the reduction reaches 63.2 % of its way in 0.1 x 500^attack ms.
    for (const float attack : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(attack);
        Setting s = plain();
        s.attack = attack;
        Engine engine;
        prepared(engine, s);
        renderGain(engine, 0.0f, 4800); // the fade to the processed signal and the smoothing are over
        const auto gains = renderGain(engine, 1.0f, 48000);
        const float tauMs = 0.1f * std::pow(500.0f, attack);
        const int n = crossing(gains, 0, 0.0f, -17.55f, 0.632f);
        EXPECT_NEAR(n, tauMs * 48.0f, std::max(2.0f, tauMs * 48.0f * 0.02f));
    }
}

TEST(CrovantEngine, ReleaseStretchesUnderSteadyCompression)
{
    // After two seconds of steady compression the slow average sits on the held peak: the release takes four
    // times 30 x 33.333^release ms. After a 30 ms burst the average lags far behind the held peak and the
    // release stays well under that.
    for (const float release : {0.0f, 0.5f})
    {
        SCOPED_TRACE(release);
        Setting s = plain();
        s.release = release;
        s.attack = 0.0f;
        const float baseMs = 30.0f * std::pow(33.333332f, release);

        Engine steady;
        prepared(steady, s);
        renderGain(steady, 1.0f, 96000);
        auto gains = renderGain(steady, fromDb(-40.0f), static_cast<int>(baseMs * 48.0f * 8.0f));
        const int stretched = crossing(gains, 0, -17.55f, 0.0f, 0.632f);
        EXPECT_NEAR(stretched, 4.0f * baseMs * 48.0f, 4.0f * baseMs * 48.0f * 0.03f);

        Engine burst;
        prepared(burst, s);
        renderGain(burst, 0.0f, 4800);
        renderGain(burst, 1.0f, 1440);
        gains = renderGain(burst, fromDb(-40.0f), static_cast<int>(baseMs * 48.0f * 8.0f));
        const int quick = crossing(gains, 0, -17.55f, 0.0f, 0.632f);
        EXPECT_GT(quick, baseMs * 48.0f * 0.9f);
        EXPECT_LT(quick, baseMs * 48.0f * 2.0f);
    }
}

TEST(CrovantEngine, MakeUpStartsAtTheStaticValueAndBringsTheLevelBack)
{
    // The static make-up restores the player's level on the static curve: -18 - y(-18) = 4.05 dB.
    Setting s = plain();
    s.autoMakeup = true;
    Engine engine;
    prepared(engine, s);
    EXPECT_NEAR(engine.adaptiveMakeupDb.load(), 4.05f, 1e-3f);
    EXPECT_NEAR(engine.staticMakeupTargetDb(), 4.05f, 1e-3f);

    // Played at the player's level, the measured make-up settles where the output is back at -18 dB.
    const auto gains = renderGain(engine, fromDb(-18.0f), 48000 * 4);
    EXPECT_NEAR(toDb(gains.back()) - 18.0f, -18.0f, 0.15f);

    // Off and on again while playing: the statistics are rebuilt from the prior, so the adaptive make-up
    // starts at the static value again.
    s.autoMakeup = false;
    engine.setSetting(s, false);
    renderGain(engine, fromDb(-6.0f), 9600);
    s.autoMakeup = true;
    engine.setSetting(s, false);
    EXPECT_NEAR(engine.adaptiveMakeupDb.load(), 4.05f, 1e-3f);
    EXPECT_FALSE(engine.replayIsPending());
}

TEST(CrovantEngine, SettingChangeWhilePlayingMakesNoStep)
{
    // A steady square at -6 dBFS, then sustain 0.35 -> 0.8 (the threshold falls by 19.8 dB). The replay
    // moves the envelope to where the new detector would be and the offset hides that jump, fading in 20 ms;
    // the curve's own targets glide over 20 ms in 32-sample chunks. The steady gains differ by several dB, so
    // a gain that moved at once would step by that much in one sample. Spread over 20 ms (960 samples) the
    // steepest part may be a few times the average slope: 0.1 dB per sample is well above that and far below
    // any step.
    for (const bool autoMakeup : {false, true})
    {
        SCOPED_TRACE(autoMakeup);
        Setting s = plain();
        s.autoMakeup = autoMakeup;
        s.attack = 0.3f;
        Engine engine;
        prepared(engine, s);
        const auto before = renderGain(engine, fromDb(-6.0f), 48000);
        const int replaysBefore = engine.replays();
        s.sustain = 0.8f;
        engine.setSetting(s, false);
        const auto after = renderGain(engine, fromDb(-6.0f), 48000);
        EXPECT_EQ(engine.replays(), replaysBefore + 1);

        float worst = std::fabs(toDb(after.front()) - toDb(before.back()));
        for (std::size_t i = 1; i < after.size(); ++i)
            worst = std::max(worst, std::fabs(toDb(after[i]) - toDb(after[i - 1])));
        EXPECT_LT(worst, 0.1f);
        if (!autoMakeup)
        {
            EXPECT_GT(std::fabs(toDb(after.back()) - toDb(before.back())), 3.0f) << "the change was heard";
        }
        EXPECT_NEAR(engine.detector().threshold, crovant::thresholdDb(-18.0f, 0.8f), 1e-4f);
    }
}

TEST(CrovantEngine, EqualSettingSchedulesNoReplay)
{
    Setting s = plain();
    Engine engine;
    prepared(engine, s);
    renderGain(engine, 0.5f, 4800);
    Setting nearly = s;
    nearly.sustain += 5e-7f;
    nearly.level -= 5e-7f;
    engine.setSetting(nearly, false);
    EXPECT_FALSE(engine.replayIsPending());
    EXPECT_FLOAT_EQ(engine.cachedSetting.sustain, s.sustain) << "nothing was taken over";

    nearly.sustain += 1e-5f;
    engine.setSetting(nearly, false);
    EXPECT_TRUE(engine.replayIsPending());
}

TEST(CrovantEngine, ReplayAtMostOncePer30Ms)
{
    Setting s = plain();
    Engine engine;
    prepared(engine, s);
    renderGain(engine, 0.5f, 4800);
    s.sustain = 0.5f;
    engine.setSetting(s, false);
    renderGain(engine, 0.5f, 64);
    EXPECT_EQ(engine.replays(), 1);
    s.sustain = 0.6f;
    engine.setSetting(s, false);
    renderGain(engine, 0.5f, 1408); // at the last block's start 1408 samples had passed: not yet 30 ms
    EXPECT_EQ(engine.replays(), 1);
    renderGain(engine, 0.5f, 64); // 1472
    EXPECT_EQ(engine.replays(), 2);
    EXPECT_NEAR(engine.detector().threshold, crovant::thresholdDb(-18.0f, 0.6f), 1e-4f) << "the latest targets";
}

TEST(CrovantEngine, SilenceKeepsTheReplayInvalidAndTheMeterAtTheFloor)
{
    Setting s = plain();
    s.autoMakeup = true;
    Engine engine;
    prepared(engine, s);
    renderGain(engine, 0.0f, 9600);
    EXPECT_FLOAT_EQ(engine.inputPeakDb.load(), -120.0f);
    EXPECT_EQ(engine.filledRecords(), 200);
    EXPECT_FALSE(engine.replayRun(engine.detector()).valid);

    // Without a valid replay the compressed power is rescaled by the static make-up's change; the output stays
    // silent and finite.
    s.sustain = 0.9f;
    engine.setSetting(s, false);
    const auto gains = renderGain(engine, 0.0f, 4800);
    EXPECT_TRUE(std::isfinite(engine.adaptiveMakeupDb.load()));
    EXPECT_FLOAT_EQ(gains.back(), 0.0f);
}

TEST(CrovantEngine, CaptureIgnoresQuietHops)
{
    Engine engine;
    prepared(engine, Setting{});
    engine.armCapture();
    renderGain(engine, fromDb(-60.0f), 48000);
    EXPECT_EQ(engine.captureCount, 0) << "hops below -54 dBFS do not count";
    renderGain(engine, fromDb(-40.0f), 48000);
    EXPECT_EQ(engine.captureCount, 20) << "one peak per 50 ms";
    EXPECT_NEAR(engine.capturedPeaks[0], -40.0f, 1e-3f);
    EXPECT_FALSE(engine.captureDone);
    renderGain(engine, fromDb(-40.0f), 48000 * 7);
    EXPECT_TRUE(engine.captureDone) << "160 hops: eight seconds of playing";
    EXPECT_EQ(engine.captureCount, Engine::kCapturePeaks);
}

TEST(CrovantEngine, FadesFromDryToProcessedIn20Ms)
{
    Engine engine;
    prepared(engine, plain(0.9f, 3)); // heavy reduction, so dry and processed differ
    EXPECT_FLOAT_EQ(engine.bypassPosition(), 1.0f);
    const auto gains = renderGain(engine, 1.0f, 1920, 32);
    EXPECT_NEAR(gains[0], 1.0f, 0.01f) << "starts dry";
    EXPECT_GT(engine.bypassPosition(), -1.0f);
    Engine timing;
    prepared(timing, plain(0.9f, 3));
    renderGain(timing, 1.0f, 928, 32);
    EXPECT_GT(timing.bypassPosition(), 0.0f);
    renderGain(timing, 1.0f, 32, 32);
    EXPECT_LT(timing.bypassPosition(), 1e-5f) << "960 steps of 1/960";
    renderGain(timing, 1.0f, 1, 1);
    EXPECT_FLOAT_EQ(timing.bypassPosition(), 0.0f) << "the rounding left over snaps";
}

TEST(CrovantEngine, NonFiniteSettingTakesTheDefaults)
{
    Setting s = plain();
    s.sustain = std::nanf("");
    s.level = INFINITY;
    Engine engine;
    prepared(engine, s);
    const auto gains = renderGain(engine, 0.5f, 4800);
    EXPECT_TRUE(std::isfinite(gains.back()));
    EXPECT_NEAR(engine.detector().threshold, crovant::thresholdDb(-18.0f, 0.35f), 1e-4f);
}

TEST(CrovantEngine, OneChannelLeavesTheSecondAlone)
{
    Engine engine;
    prepared(engine, plain());
    std::vector<float> left(4800, 0.5f), right(4800, 0.25f);
    float* channels[2] = {left.data(), right.data()};
    engine.process(channels, 1, 4800);
    EXPECT_LT(left.back(), 0.5f);
    EXPECT_FLOAT_EQ(right.back(), 0.25f);
}

// ---------------------------------------------------------------------------------------------------------------
// The pedal: two engines, crossfades and the learned level

/** Renders a constant `value` on both channels through the pedal; returns the left output. */
std::vector<float> renderPedal(Pedal& pedal, float value, int n, int block = 64)
{
    std::vector<float> out;
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    for (int done = 0; done < n; done += block)
    {
        const int len = std::min(block, n - done);
        std::fill(left.begin(), left.end(), value);
        std::fill(right.begin(), right.end(), value);
        pedal.process(left.data(), right.data(), left.data(), right.data(), len);
        out.insert(out.end(), left.begin(), left.begin() + len);
    }
    return out;
}

TEST(CrovantPedal, SlotAndBypassCrossfadesTake20Ms)
{
    Pedal pedal;
    pedal.prepare(kRate, 64);
    Setting gentle = plain(0.0f, 0);
    Setting hard = plain(1.0f, 3);
    Pedal::Params record;
    record.slots = {gentle, hard};
    pedal.setParams(record);
    renderPedal(pedal, 0.5f, 9600);
    EXPECT_FLOAT_EQ(pedal.slotPosition(), 0.0f) << "the first block starts at its targets";

    record.activeSlot = 1;
    pedal.setParams(record);
    EXPECT_EQ(pedal.slotInUse(), 1);
    renderPedal(pedal, 0.5f, 928);
    EXPECT_GT(pedal.slotPosition(), 0.9f);
    EXPECT_LT(pedal.slotPosition(), 1.0f);
    renderPedal(pedal, 0.5f, 32);
    EXPECT_GT(pedal.slotPosition(), 1.0f - 1e-5f) << "960 steps of 1/960";
    renderPedal(pedal, 0.5f, 1);
    EXPECT_FLOAT_EQ(pedal.slotPosition(), 1.0f);
    const float slotB = renderPedal(pedal, 0.5f, 64).back();

    record.bypassed = true;
    pedal.setParams(record);
    renderPedal(pedal, 0.5f, 480);
    EXPECT_NEAR(pedal.bypassPosition(), 0.5f, 0.01f);
    const auto dry = renderPedal(pedal, 0.5f, 960);
    EXPECT_FLOAT_EQ(dry.back(), 0.5f) << "bypassed: the dry input";
    EXPECT_TRUE(pedal.isBypassed());
    EXPECT_LT(slotB, 0.2f);
}

TEST(CrovantPedal, AResetPlaysAsAFreshlyPreparedPedal)
{
    Pedal played, fresh;
    played.prepare(kRate, 64);
    fresh.prepare(kRate, 64);
    Pedal::Params record;
    record.slots = {plain(0.6f, 2), plain(0.9f, 3)};
    record.capture = crovant::Capture::arm;
    played.setParams(record);
    renderPedal(played, 0.5f, 48000); // history, envelopes, make-up statistics, a capture under way
    played.reset();

    record.activeSlot = 1;
    record.capture = crovant::Capture::keep;
    played.setParams(record);
    fresh.setParams(record);
    EXPECT_FLOAT_EQ(played.slotPosition(), 1.0f) << "the first block after a reset starts at its targets";
    EXPECT_EQ(played.captureProgress(), 0.0f);
    EXPECT_EQ(renderPedal(played, 0.3f, 9600), renderPedal(fresh, 0.3f, 9600));
}

TEST(CrovantPedal, LearnedLevelIsTheClampedMedian)
{
    struct Case
    {
        float playedDb, learnedDb;
    };
    for (const Case c : {Case{-20.0f, -20.0f}, Case{-52.0f, -50.0f}, Case{-1.0f, -3.0f}})
    {
        SCOPED_TRACE(c.playedDb);
        Pedal pedal;
        pedal.prepare(kRate, 64);
        Pedal::Params record;
        record.capture = crovant::Capture::arm;
        pedal.setParams(record);
        float level = 0.0f;
        EXPECT_FALSE(pedal.takeLearnedLevel(level));
        renderPedal(pedal, fromDb(c.playedDb), 48000 * 4);
        EXPECT_NEAR(pedal.captureProgress(), 0.5f, 0.01f);
        renderPedal(pedal, fromDb(c.playedDb), 48000 * 4 + 64);
        ASSERT_TRUE(pedal.takeLearnedLevel(level));
        EXPECT_NEAR(level, c.learnedDb, 1e-3f);
        EXPECT_FALSE(pedal.takeLearnedLevel(level)) << "taken once";
    }
}

TEST(CrovantPedal, NewLevelRederivesBothEngines)
{
    Pedal pedal;
    pedal.prepare(kRate, 64);
    Pedal::Params record;
    record.slots = {Setting{}, plain(0.6f, 2)};
    pedal.setParams(record);
    renderPedal(pedal, 0.1f, 4800);
    record.refDb = -30.0f;
    pedal.setParams(record);
    EXPECT_FLOAT_EQ(pedal.engines[0].refDb, -30.0f);
    EXPECT_NEAR(pedal.engines[0].detector().threshold, crovant::thresholdDb(-30.0f, 0.35f), 1e-4f);
    EXPECT_NEAR(pedal.engines[1].detector().threshold, crovant::thresholdDb(-30.0f, 0.6f), 1e-4f);
    EXPECT_NEAR(pedal.engines[0].adaptiveMakeupDb.load(), pedal.engines[0].staticMakeupTargetDb(), 1e-4f)
        << "statistics rebuilt for the new level";
}

} // namespace
