// The processor around the burning delay: where the tempo comes from, bypass, programs, the saved state and an
// audio thread that allocates nothing.
#include "plugins/quasmel/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/pedal/TempoPriming.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using Set = juce::AudioChannelSet;
using quasmel::QuasmelAudioProcessor;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<QuasmelAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false, int block = kBlock)
{
    return tolvane::test::pedal_run::makeProcessor<QuasmelAudioProcessor>(in, out, standalone, kRate, block);
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;
using tolvane::test::pedal_suite::sine;
using tolvane::test::pedal_suite::FixedPlayHead;

} // namespace

TEST(QuasmelProcessor, TempoComesFromTheHostOnlyStrictlyInsideItsRange)
{
    const auto in = sine(220.0, 0.05, 0.3f);
    {
        auto p = makeProcessor();
        setParam(*p, "tempo", 90.0f);
        tolvane::test::pedal_run::run(*p, in, in, kBlock, false); // no play head: the tapped tempo
        EXPECT_FALSE(p->readings().hostTempo.load());
        EXPECT_EQ(p->readings().tempo.load(), 90.0f);
        EXPECT_DOUBLE_EQ(p->engine().period(), 60.0 / 90.0 * kRate);
    }
    struct Case
    {
        double hostBpm;
        bool used;
    };
    for (const Case c : {Case{120.0, true}, Case{20.0, false}, Case{300.0, false}, Case{299.0, true}})
    {
        auto p = makeProcessor();
        setParam(*p, "tempo", 90.0f);
        FixedPlayHead head;
        head.info.setBpm(c.hostBpm);
        p->setPlayHead(&head);
        tolvane::test::pedal_run::run(*p, in, in, kBlock, false);
        p->setPlayHead(nullptr);
        EXPECT_EQ(p->readings().hostTempo.load(), c.used) << c.hostBpm;
        EXPECT_EQ(p->readings().tempo.load(), c.used ? static_cast<float>(c.hostBpm) : 90.0f) << c.hostBpm;
    }
}

TEST(QuasmelProcessor, PreparingLeavesTheHostPlayHeadAloneAndTheBlocksAskIt)
{
    auto p = makeProcessor();
    tolvane::test::tempo_priming::expectPreparingLeavesThePlayHeadAlone(*p, kRate, kBlock);
}

TEST(QuasmelProcessor, BypassPublishesNoDuckNoFlashAndPassesTheDry)
{
    auto p = makeProcessor(Set::mono(), Set::stereo(), true);
    setParam(*p, "duck", 2.0f);
    const auto loud = sine(220.0, 0.7, 0.5f);
    tolvane::test::pedal_run::run(*p, loud, loud, kBlock, false);
    EXPECT_LT(p->readings().duckGain.load(), 0.7f);
    setParam(*p, "bypass", 1.0f);
    const auto in = sine(330.0, 0.1, 0.4f);
    const auto out = tolvane::test::pedal_run::run(*p, in, in, kBlock, false);
    EXPECT_EQ(p->readings().duckGain.load(), 1.0f);
    EXPECT_EQ(p->readings().flash.load(), 0.0f);
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t i = 0; i < in.size(); i += 97)
    {
        EXPECT_EQ(out[0][i], in[i]);
        EXPECT_EQ(out[1][i], in[i]) << "the mono input reaches both sides";
    }
}

TEST(QuasmelProcessor, ProgramsWriteTheirRowAndOutOfRangeChangesNothing)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getNumPrograms(), 10);
    EXPECT_EQ(p->getProgramName(7), "Sparks");
    EXPECT_EQ(p->getProgramName(10), "");
    setParam(*p, "tempo", 133.0f);
    p->setCurrentProgram(7);
    EXPECT_EQ(p->getCurrentProgram(), 7);
    EXPECT_EQ(param(*p, "bed"), 3.0f);
    EXPECT_NEAR(p->apvts.getParameter("bed")->getValue(), 3.0f / 7.0f, 1e-6f);
    EXPECT_EQ(param(*p, "shift"), 1.0f) << "HOLD";
    EXPECT_EQ(param(*p, "dryburn"), 0.0f);
    EXPECT_NEAR(param(*p, "burnw"), 0.48f, 1e-6f);
    EXPECT_EQ(param(*p, "tempo"), 133.0f) << "programs leave the tempo alone";
    for (const int bad : {10, -1})
    {
        p->setCurrentProgram(bad);
        EXPECT_EQ(p->getCurrentProgram(), 7);
        EXPECT_EQ(param(*p, "bed"), 3.0f);
    }

    // The engine gets the curved burn and the bed from the next block.
    const auto in = sine(220.0, 0.01, 0.2f);
    tolvane::test::pedal_run::run(*p, in, in, kBlock, false);
    EXPECT_EQ(p->engine().params.bed, 3);
    EXPECT_NEAR(p->engine().params.burnMix, std::pow(0.48f, 0.8f), 1e-5f);
    EXPECT_NEAR(p->engine().params.burnDepth, std::pow(0.48f, 1.1f), 1e-5f);
}

TEST(QuasmelState, SavedStateComesBackUnchanged)
{
    auto p = makeProcessor();
    setParam(*p, "bed", 6.0f);
    setParam(*p, "mix", 0.45f);
    setParam(*p, "tempo", 77.0f);
    setParam(*p, "weight", 2.0f);
    juce::MemoryBlock block;
    p->getStateInformation(block);

    auto q = makeProcessor();
    q->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(param(*q, "bed"), 6.0f);
    EXPECT_FLOAT_EQ(param(*q, "mix"), 0.45f);
    EXPECT_EQ(param(*q, "tempo"), 77.0f);
    EXPECT_EQ(param(*q, "weight"), 2.0f);
}

TEST(QuasmelProcessor, ProcessBlockAllocatesNothing)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto in = sine(220.0, 0.3, 0.4f);
    FixedPlayHead head;
    struct Setting
    {
        float bed, shift, weight, duck, dryburn;
    };
    const Setting settings[] = {{2, 0, 0, 0, 0}, {3, 1, 1, 1, 1}, {7, 2, 2, 2, 0.5f}, {5, 2, 0, 2, 1}};
    for (const Set& out : {Set::stereo(), Set::mono()})
        for (const Set& inSet : {Set::stereo(), Set::mono()})
            for (const Setting& s : settings)
            {
                if (inSet.size() > out.size())
                    continue; // a stereo input into a mono output is refused
                auto p = makeProcessor(inSet, out, true);
                head.info.setBpm(133.0);
                p->setPlayHead(&head);
                setParam(*p, "bed", s.bed);
                setParam(*p, "shift", s.shift);
                setParam(*p, "weight", s.weight);
                setParam(*p, "duck", s.duck);
                setParam(*p, "dryburn", s.dryburn);
                setParam(*p, "wash", 1.0f);
                tolvane::test::pedal_run::run(*p, in, in, kBlock, false);
                head.info.setBpm(90.0); // a jump: the taps crossfade
                juce::AudioBuffer<float> buffer(2, 4 * kBlock);
                juce::MidiBuffer midi;
                std::size_t allocations = 0;
                for (int b = 0; b < 20; ++b)
                {
                    for (int c = 0; c < 2; ++c)
                        buffer.copyFrom(c, 0, in.data() + b * 64, 4 * kBlock);
                    tolvane::test::AllocationGuard guard;
                    p->processBlock(buffer, midi);
                    allocations += guard.allocations();
                }
                EXPECT_EQ(allocations, 0u) << out.getDescription() << " bed " << s.bed;
                p->setPlayHead(nullptr);
            }
}
