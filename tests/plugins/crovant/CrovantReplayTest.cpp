// Crovant's history replay worked through over the blocks after a setting change: it lands where the replay
// done at once lands, a newer change waits for the next replay, and a knob turned on every block renders
// without a step and as the replay done at once renders. No JUCE.
#include "plugins/crovant/CrovantEngine.h"
#include "tests/support/AllocationGuard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using crovant::Engine;
using crovant::Pedal;
using crovant::Setting;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

float fromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

/** A square wave of period 48 samples whose peak level is set per block by `levelDb(block)`: its magnitude is
    steady within a block, so the output over the input is the gain. */
template <typename Level>
float squareAt(long sample, Level&& levelDb)
{
    const float amplitude = fromDb(levelDb(sample / kBlock));
    return (sample / 24) % 2 == 0 ? amplitude : -amplitude;
}

/** Plays `blocks` blocks of the square through `process` (one block of two channels), from `sample` on. */
template <typename Process, typename Level>
long play(Process&& process, long sample, int blocks, Level&& levelDb, std::vector<float>* gains = nullptr)
{
    std::vector<float> left(kBlock), right(kBlock), in(kBlock);
    for (int b = 0; b < blocks; ++b, sample += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
            in[static_cast<std::size_t>(i)] = left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] =
                squareAt(sample + i, levelDb);
        float* channels[2] = {left.data(), right.data()};
        process(channels);
        if (gains != nullptr)
            for (int i = 0; i < kBlock; ++i)
                gains->push_back(std::fabs(left[static_cast<std::size_t>(i)] / in[static_cast<std::size_t>(i)]));
    }
    return sample;
}

/** Phrases of playing: 0.4 s each at -30, -12 and -4 dBFS in turn. */
float phrases(long block)
{
    static constexpr float kLevels[] = {-30.0f, -12.0f, -4.0f};
    return kLevels[(block * kBlock / 19200) % 3];
}

Setting withSustain(float sustain, bool autoMakeup = true)
{
    Setting s;
    s.sustain = sustain;
    s.autoMakeup = autoMakeup;
    return s;
}
} // namespace

TEST(CrovantReplay, SpreadOverBlocksItLandsWhereTheReplayAtOnceLands)
{
    // 0.6 s below the gate, then 14.9 s of phrases: the full history starts with records that leave every run
    // at rest, so the replay worked through over the blocks (which started on older records, overwritten since)
    // and the replay of the history as it is when it lands must agree exactly.
    Engine engine;
    engine.prepare(kRate, kBlock);
    engine.setSetting(withSustain(0.35f), false);
    const auto process = [&](float* const* channels) { engine.process(channels, 2, kBlock); };
    long sample = play(process, 0, 450, [](long) { return -70.0f; });
    sample = play(process, sample, 11175, phrases);
    ASSERT_EQ(engine.filledRecords(), Engine::kHistory);

    // Started, worked through and landed without an allocation.
    std::size_t allocations = 0;
    const auto guarded = [&](float* const* channels)
    {
        tolvane::test::AllocationGuard guard;
        engine.process(channels, 2, kBlock);
        allocations += guard.allocations();
    };
    engine.setSetting(withSustain(0.7f), false);
    sample = play(guarded, sample, 1, phrases);
    EXPECT_TRUE(engine.replayIsRunning());
    EXPECT_EQ(engine.replays(), 0);
    EXPECT_NEAR(engine.detector().threshold, crovant::thresholdDb(-18.0f, 0.35f), 1e-4f) << "the old one plays";

    // A newer change while it runs waits for the next replay. Before each block, the replay at once of the
    // history as that block's slice finds it: the one the spread replay must land on.
    engine.setSetting(withSustain(0.8f), false);
    const Setting first = withSustain(0.7f);
    const Engine::Det asked{crovant::thresholdDb(-18.0f, first.sustain), crovant::kRatioValues[1],
                            crovant::kKneeDb[1],
                            static_cast<float>(std::exp(-1.0 / (crovant::attackMs(first.attack) * 0.001 * kRate))),
                            crovant::releaseMs(first.release)};
    Engine::ReplayResult whole;
    int blocks = 1;
    while (engine.replayIsRunning() && blocks < 100)
    {
        whole = engine.replayRun(asked);
        sample = play(guarded, sample, 1, phrases);
        ++blocks;
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(engine.replays(), 1);
    EXPECT_LE(blocks, 960 / kBlock + 1) << "within 20 ms";
    EXPECT_GT(blocks, 1);
    EXPECT_NEAR(engine.detector().threshold, asked.threshold, 1e-6f);
    EXPECT_TRUE(engine.replayIsPending());

    const Engine::ReplayResult& spread = engine.lastReplay();
    EXPECT_TRUE(spread.valid);
    EXPECT_EQ(spread.envelope, whole.envelope);
    EXPECT_EQ(spread.average, whole.average);
    EXPECT_EQ(spread.hold, whole.hold);
    EXPECT_EQ(spread.energy, whole.energy);
    EXPECT_LT(whole.envelope, -3.0f) << "the history compresses";

    // The next replay starts 30 ms after the last one started, with the latest targets.
    sample = play(process, sample, 23 - blocks, phrases);
    EXPECT_FALSE(engine.replayIsRunning());
    sample = play(process, sample, 1, phrases);
    EXPECT_TRUE(engine.replayIsRunning());
    play(process, sample, 16, phrases);
    EXPECT_EQ(engine.replays(), 2);
    EXPECT_NEAR(engine.detector().threshold, crovant::thresholdDb(-18.0f, 0.8f), 1e-4f);
}

TEST(CrovantReplay, RebuildingTheStatisticsDropsARunningReplay)
{
    // Switching automatic make-up on rebuilds the detector record; a replay under the old one no longer applies.
    for (const bool throughLevel : {false, true})
    {
        SCOPED_TRACE(throughLevel);
        Pedal pedal;
        pedal.prepare(kRate, kBlock);
        Setting s = withSustain(0.35f);
        s.autoMakeup = false;
        Pedal::Params record;
        record.slots = {s, s};
        pedal.setParams(record);
        const auto process = [&](float* const* channels)
        { pedal.process(channels[0], channels[1], channels[0], channels[1], kBlock); };
        long sample = play(process, 0, 11300, phrases);
        s.sustain = 0.6f;
        record.slots[0] = s;
        pedal.setParams(record);
        sample = play(process, sample, 1, phrases);
        ASSERT_TRUE(pedal.engines[0].replayIsRunning());
        if (throughLevel)
        {
            record.refDb = -24.0f;
            pedal.setParams(record);
        }
        else
        {
            s.autoMakeup = true;
            record.slots[0] = s;
            pedal.setParams(record);
        }
        EXPECT_FALSE(pedal.engines[0].replayIsRunning());
        EXPECT_FALSE(pedal.engines[0].replayIsPending());
        play(process, sample, 40, phrases);
        EXPECT_EQ(pedal.engines[0].replays(), 0);
    }
}

TEST(CrovantReplay, KnobTurnedOnEveryBlockRendersWithoutStepAsTheReplayAtOnce)
{
    // 15.5 s of phrases fill both slots' histories, then 0.5 s of a steady -6 dBFS square settles the envelope;
    // for the next second both slots' sustain and release change on every block (slot A heard). Each replay
    // lands up to 20 ms later than the replay done at once would, so the two renders differ a little while the
    // offsets glide; neither may step.
    const auto render = [](bool atOnce, int& replays)
    {
        Pedal pedal;
        pedal.prepare(kRate, kBlock);
        for (Engine& engine : pedal.engines)
            engine.setReplayAtOnce(atOnce);
        Pedal::Params record;
        record.slots = {withSustain(0.3f, false), withSustain(0.3f, false)};
        pedal.setParams(record);
        long block = 0;
        const auto process = [&](float* const* channels)
        {
            if (block >= 12375)
            {
                const float turn = static_cast<float>(block - 12375) / 750.0f; // 0..1 over the second
                Setting a = withSustain(0.3f + 0.5f * turn, false);
                a.release = 0.2f + 0.6f * turn;
                Setting b = withSustain(0.9f - 0.5f * turn, false);
                b.ratio = 2;
                record.slots = {a, b};
                pedal.setParams(record);
            }
            pedal.process(channels[0], channels[1], channels[0], channels[1], kBlock);
            ++block;
        };
        long sample = play(process, 0, 11625, phrases);
        sample = play(process, sample, 750, [](long) { return -6.0f; });
        std::vector<float> gains;
        play(process, sample, 750, [](long) { return -6.0f; }, &gains);
        replays = pedal.engines[0].replays() + pedal.engines[1].replays();
        return gains;
    };
    int spreadReplays = 0, atOnceReplays = 0;
    const auto spread = render(false, spreadReplays);
    const auto atOnce = render(true, atOnceReplays);
    ASSERT_EQ(spread.size(), atOnce.size());
    EXPECT_GE(spreadReplays, 60) << "one per 30 ms in each slot";
    EXPECT_NEAR(spreadReplays, atOnceReplays, 2);

    const auto toDb = [](float g) { return 20.0f * std::log10(std::max(g, 1e-9f)); };
    float step = 0.0f, apart = 0.0f;
    for (std::size_t i = 0; i < spread.size(); ++i)
    {
        if (i > 0)
            step = std::max({step, std::fabs(toDb(spread[i]) - toDb(spread[i - 1])),
                             std::fabs(toDb(atOnce[i]) - toDb(atOnce[i - 1]))});
        apart = std::max(apart, std::fabs(toDb(spread[i]) - toDb(atOnce[i])));
    }
    EXPECT_LT(step, 0.1f) << "no step in either render";
    EXPECT_LT(apart, 0.3f) << "the gains of the two renders, in dB";
    EXPECT_GT(std::fabs(toDb(spread.back()) - toDb(spread.front())), 3.0f) << "the turn was heard";
    RecordProperty("largest difference dB", std::to_string(apart));
}

TEST(CrovantReplay, TwoEnginesHearingDifferentPlayingReplayTogetherAsEachAlone)
{
    // Two engines on different playing (their records differ) replay together, each with its old and new
    // detector or with its new one alone: each lands exactly where its own replay at once of the same history
    // lands.
    for (const bool autoMakeup : {true, false})
    {
        SCOPED_TRACE(autoMakeup);
        std::array<Engine, 2> engines;
        for (Engine& engine : engines)
        {
            engine.prepare(kRate, kBlock);
            engine.setSetting(withSustain(0.35f, autoMakeup), false);
        }
        const auto quieter = [](long block) { return phrases(block) - 9.0f; };
        long sample = 0;
        for (int block = 0; block < 11800; ++block)
        {
            play([&](float* const* channels) { engines[0].process(channels, 2, kBlock); }, sample, 1, phrases);
            sample = play([&](float* const* channels) { engines[1].process(channels, 2, kBlock); }, sample, 1,
                          quieter);
        }
        engines[0].setSetting(withSustain(0.6f, autoMakeup), false);
        Setting other = withSustain(0.8f, autoMakeup);
        other.ratio = 3;
        engines[1].setSetting(other, false);
        std::array<Engine::Det, 2> asked;
        for (std::size_t k = 0; k < 2; ++k)
        {
            const Setting& s = k == 0 ? withSustain(0.6f) : other;
            const auto r = static_cast<std::size_t>(s.ratio);
            asked[k] = {crovant::thresholdDb(-18.0f, s.sustain), crovant::kRatioValues[r], crovant::kKneeDb[r],
                        static_cast<float>(std::exp(-1.0 / (crovant::attackMs(s.attack) * 0.001 * kRate))),
                        crovant::releaseMs(s.release)};
        }
        // No new records while they replay: the histories stay as the replays at once see them.
        std::array<Engine::ReplayResult, 2> alone{engines[0].replayRun(asked[0]), engines[1].replayRun(asked[1])};
        Engine::advanceReplays(engines[0], engines[1], kBlock);
        ASSERT_TRUE(engines[0].replayIsRunning() && engines[1].replayIsRunning());
        for (int i = 0; i < 20 && engines[0].replayIsRunning(); ++i)
            Engine::advanceReplays(engines[0], engines[1], kBlock);
        for (std::size_t k = 0; k < 2; ++k)
        {
            SCOPED_TRACE(k);
            ASSERT_EQ(engines[k].replays(), 1);
            const Engine::ReplayResult& together = engines[k].lastReplay();
            EXPECT_TRUE(together.valid);
            EXPECT_EQ(together.envelope, alone[k].envelope);
            EXPECT_EQ(together.average, alone[k].average);
            EXPECT_EQ(together.hold, alone[k].hold);
            EXPECT_EQ(together.energy, alone[k].energy);
        }
        EXPECT_NE(engines[0].lastReplay().envelope, engines[1].lastReplay().envelope);
    }
}
