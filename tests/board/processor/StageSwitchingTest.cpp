// Engaging, bypassing, guarding and idling the pedal stages, on rendered blocks of the whole board.
#include "tests/board/processor/BoardHarness.h"

namespace
{
using namespace board::test;
using board::BoardProcessor;

/** w(g) of the engage crossfade. */
float weight(float g)
{
    return 0.5f - 0.5f * std::cos(3.14159265358979f * g);
}

TEST(StageSwitching, EngagingFadesOnTheRaisedCosineFor480Samples)
{
    BoardProcessor b;
    swapStage(b, 2, 0.0f); // a stage that silences: the output is the dry share
    prepare(b, 48000.0, 256);
    engage(b, 2);
    const auto out = play(b, constant(1024, 1.0f), constant(1024, 1.0f), 256);

    float g = 0.0f;
    for (int j = 0; j < 1024; ++j)
    {
        g = std::min(1.0f, g + 1.0f / 480.0f);
        ASSERT_NEAR(out.left[static_cast<std::size_t>(j)], 1.0f - weight(g), 1e-5f) << j;
        ASSERT_EQ(out.left[static_cast<std::size_t>(j)], out.right[static_cast<std::size_t>(j)]);
    }
    EXPECT_EQ(out.left[479], 0.0f);
    EXPECT_EQ(b.switches[2].gain, 1.0f);
}

TEST(StageSwitching, AToggleReversedWithin5msNeverJumps)
{
    BoardProcessor b;
    swapStage(b, 2, 0.0f);
    engage(b, 2);
    prepare(b, 48000.0, 128);
    ASSERT_EQ(b.switches[2].gain, 1.0f);
    const auto out = play(b, constant(128 * 8, 1.0f), constant(128 * 8, 1.0f), 128,
                          [&](int block)
                          {
                              if (block == 1)
                                  engage(b, 2, false);
                              if (block == 2)
                                  engage(b, 2, true);
                              if (block == 2)
                              {
                                  EXPECT_NEAR(b.switches[2].gain, 1.0f - 128.0f / 480.0f, 1e-4f);
                              }
                          });
    float largest = 0.0f;
    for (std::size_t j = 1; j < out.left.size(); ++j)
        largest = std::max(largest, std::fabs(out.left[j] - out.left[j - 1]));
    EXPECT_LT(largest, 0.0035f); // the steepest slope of the raised cosine at 1/480 per sample
    EXPECT_GT(out.left[255], 0.1f);
    EXPECT_EQ(out.left.back(), 0.0f);
}

TEST(StageSwitching, ANonFiniteStageIsResetOnceAndPlaysTheNextBlock)
{
    BoardProcessor b;
    auto* stage = swapStage(b, 2, 1.0f);
    engage(b, 2);
    prepare(b, 48000.0, 256);
    const int settled = stage->calls;
    const int resets = stage->resets;
    stage->nanAtCall = settled + 2; // the second block
    const auto out = play(b, constant(768, 0.5f), constant(768, 0.5f), 256);
    EXPECT_EQ(stage->resets, resets + 1);
    for (int j = 0; j < 768; ++j)
    {
        const float expected = j >= 256 && j < 512 ? 0.0f : 0.5f;
        ASSERT_EQ(out.left[static_cast<std::size_t>(j)], expected) << j;
        ASSERT_EQ(out.right[static_cast<std::size_t>(j)], expected) << j;
    }
}

TEST(StageSwitching, StageOutputIsHeldToTheRail)
{
    for (const float level : {5.0f, -5.0f, 3.0f})
    {
        BoardProcessor b;
        swapStage(b, 4, 0.0f, level);
        engage(b, 4);
        prepare(b, 48000.0, 256);
        const auto out = play(b, constant(256, 0.0f), constant(256, 0.0f), 256);
        EXPECT_EQ(out.left[100], std::clamp(level, -3.98f, 3.98f)) << level;
        EXPECT_EQ(out.right[100], std::clamp(level, -3.98f, 3.98f)) << level;
    }
}

TEST(StageSwitching, ABypassedReverbRingsOutUnheardThenSleeps)
{
    BoardProcessor b;
    setParam(b, "fessa_k3", 1.0f); // all wet
    engage(b, 7);
    prepare(b, 48000.0, 480);
    play(b, sine(48000, 220.0, 0.5f), sine(48000, 220.0, 0.5f), 480);

    engage(b, 7, false);
    const int blocks = 25 * 100; // 25 s of silence
    int asleepAt = -1;
    float heardAfterFade = 0.0f;
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks && asleepAt < 0; ++i)
    {
        buffer.clear();
        b.processBlock(buffer, midi);
        if (i >= 1)
            heardAfterFade = std::max(heardAfterFade, buffer.getMagnitude(0, 480));
        if (b.switches[7].asleep)
            asleepAt = i;
    }
    EXPECT_EQ(heardAfterFade, 0.0f);
    ASSERT_GE(asleepAt, 0);
    EXPECT_GE(asleepAt + 1, 200);                                  // at least 2 s of quiet
    EXPECT_LT(b.switches[7].idleSamples, b.switches[7].idleLimit); // quiet, not the 20 s limit
}

TEST(StageSwitching, AStageThatNeverFallsQuietIsResetAndSleepsAfter20s)
{
    BoardProcessor b;
    auto* stage = swapStage(b, 6, 0.0f, 0.01f); // a constant hum, as a self-oscillating feedback
    prepare(b, 48000.0, 480);
    const int resets = stage->resets;
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_FALSE(b.switches[6].asleep) << i;
        buffer.clear();
        b.processBlock(buffer, midi);
        ASSERT_EQ(buffer.getMagnitude(0, 480), 0.0f);
    }
    EXPECT_TRUE(b.switches[6].asleep);
    EXPECT_EQ(stage->resets, resets + 1);
    const int calls = stage->calls;
    buffer.clear();
    b.processBlock(buffer, midi);
    EXPECT_EQ(stage->calls, calls); // asleep: not processed...
    EXPECT_GT(stage->sets, 0);      // ...but its knobs still follow
}

TEST(StageSwitching, IdleStagesAreFedInPiecesOfTheSilenceBlock)
{
    FakeStage stage(0.0f, 0.0f);
    std::vector<float> silence(64, 0.0f), inL(200), inR(200), outL(200, 1.0f), outR(200, 1.0f);
    const tolvane::boardstage::Scratch scratch{inL.data(), inR.data(), outL.data(), outR.data(), silence.data(), 64};
    tolvane::boardstage::StageSwitch sw;
    sw.start(48000.0, true);
    sw.idleBlock(
        200, scratch, [&](const float* a, const float* c, float* d, float* e, int n) { stage.process(a, c, d, e, n); },
        [&] { stage.reset(); });
    EXPECT_EQ(sw.gain, 0.0f);
    EXPECT_EQ(stage.calls, 4);
    EXPECT_EQ(stage.lastLength, 8);
    EXPECT_EQ(sw.quietSamples, 200);

    // No silence block: nothing runs.
    const tolvane::boardstage::Scratch none{inL.data(), inR.data(), outL.data(), outR.data(), nullptr, 0};
    sw.idleBlock(
        200, none, [&](const float* a, const float* c, float* d, float* e, int n) { stage.process(a, c, d, e, n); },
        [&] { stage.reset(); });
    EXPECT_EQ(stage.calls, 4);

    // A missing stage is skipped.
    BoardProcessor b;
    b.stages[5].reset();
    prepare(b, 48000.0, 64);
    engage(b, 5);
    const auto out = play(b, constant(128, 0.5f), constant(128, 0.5f), 64);
    EXPECT_EQ(out.left[127], 0.5f);
}

TEST(StageSwitching, PreparingAtRateZeroUses48kEverywhere)
{
    BoardProcessor b;
    std::array<FakeStage*, 8> fakes{};
    for (int p = 0; p < 8; ++p)
        fakes[static_cast<std::size_t>(p)] = swapStage(b, p);
    prepare(b, 0.0, 0);
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_EQ(fakes[static_cast<std::size_t>(p)]->preparedRate, 48000.0) << p;
        EXPECT_EQ(fakes[static_cast<std::size_t>(p)]->samples, 12000) << p; // 250 ms at 48 kHz
        EXPECT_FLOAT_EQ(b.switches[static_cast<std::size_t>(p)].step, 1.0f / 480.0f);
        EXPECT_EQ(b.switches[static_cast<std::size_t>(p)].quietNeeded, 96000);
        EXPECT_EQ(b.switches[static_cast<std::size_t>(p)].idleLimit, 960000);
    }
    EXPECT_EQ(b.tuner.sizes().sampleRate, 48000.0);
    const auto out = play(b, constant(128, 0.25f), constant(128, 0.25f), 64);
    EXPECT_EQ(out.left[127], 0.25f);
}

} // namespace
