// Clemmor's processor on rendered buffers: its name, tail and programs, a mono input feeding both sides of the
// engine, a mono output as the mean of the engine's two, a missing bus passing the audio, the saved state, and
// no allocation on the audio thread even while a panic event bends the output.
#include "plugins/clemmor/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
using clemmor::ClemmorAudioProcessor;
using tolvane::clemmor::ClemmorEngine;
using namespace tolvane::test::pedal_run;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<ClemmorAudioProcessor> make(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    return makeProcessor<ClemmorAudioProcessor>(in, out, false, kRate, kBlock);
}

std::vector<float> noise(int length, float amplitude, std::uint32_t seed)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

float raw(ClemmorAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

TEST(ClemmorProcessor, NameTailAndPrograms)
{
    auto p = make(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(p->getName(), "The Clemmor");
    EXPECT_DOUBLE_EQ(p->getTailLengthSeconds(), 12.0);
    EXPECT_EQ(p->getNumPrograms(), 10);
    EXPECT_FLOAT_EQ(raw(*p, "regret"), 0.45f);
    EXPECT_FLOAT_EQ(raw(*p, "panick"), 0.2f);

    p->setCurrentProgram(9);
    EXPECT_EQ(p->getProgramName(9), "Deep Breaths");
    EXPECT_NEAR(raw(*p, "regret"), 0.94f, 1e-6f);
    EXPECT_NEAR(raw(*p, "panick"), 0.06f, 1e-6f);
    for (const int outside : {10, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 9);
        EXPECT_NEAR(raw(*p, "regret"), 0.94f, 1e-6f);
        EXPECT_NEAR(raw(*p, "panick"), 0.06f, 1e-6f);
        EXPECT_EQ(p->getProgramName(outside), "");
    }
}

TEST(ClemmorProcessor, MonoInputFeedsBothEngineSides)
{
    auto p = make(juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    setParam(p->apvts, "regret", 0.0f);
    setParam(p->apvts, "panick", 0.0f);
    std::vector<float> x(48000, 0.0f);
    x[0] = 0.5f;
    const auto out = run(*p, x, x, kBlock);
    // The one echo on each side: the right one 6 ms after the left, both from the left input.
    EXPECT_NEAR(out[0][20975], 0.425f, 1e-3f);
    EXPECT_NEAR(out[1][21263], 0.425f, 1e-3f);
    EXPECT_NEAR(out[1][0], 0.5f, 1e-6f);
}

TEST(ClemmorProcessor, MonoOutputIsTheMeanOfTheEngineOutputs)
{
    auto p = make(juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    const auto x = noise(48000, 0.4f, 5);
    const auto out = run(*p, x, x, kBlock);

    ClemmorEngine e;
    e.prepare(kRate, kBlock);
    e.setParams({.regret = 0.45f, .panick = 0.2f});
    std::vector<float> l(x.size()), r(x.size());
    for (std::size_t at = 0; at < x.size(); at += kBlock)
        e.process(x.data() + at, x.data() + at, l.data() + at, r.data() + at, kBlock);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(out[0][i], (l[i] + r[i]) * 0.5f, 1e-6f) << i;
}

TEST(ClemmorProcessor, LayoutsMonoOrStereoButNeverStereoIntoMonoOrNone)
{
    // A layout without an input or an output is refused, so the engine never sees a zero-channel block.
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},    {Set::mono(), Set::stereo(), true},
        {Set::mono(), Set::mono(), true},        {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false}, {Set::stereo(), Set::disabled(), false},
    };
    ClemmorAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.isBusesLayoutSupported(layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST(ClemmorProcessor, BypassedMonoInputComesOutDryOnBothSides)
{
    auto p = make(juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    setParam(p->apvts, "bypass", 1.0f);
    const auto x = noise(48000, 0.4f, 9);
    const auto out = run(*p, x, std::vector<float>(x.size(), 0.0f), kBlock);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ(out[0][i], x[i]);
        ASSERT_EQ(out[1][i], x[i]);
    }
}

TEST(ClemmorProcessor, StateRoundTripHoldsTheThreeParameters)
{
    auto a = make(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setParam(a->apvts, "regret", 0.731f);
    setParam(a->apvts, "panick", 0.052f);
    setParam(a->apvts, "bypass", 1.0f);
    juce::MemoryBlock state;
    a->getStateInformation(state);

    auto b = make(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    b->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_NEAR(raw(*b, "regret"), 0.731f, 1e-6f);
    EXPECT_NEAR(raw(*b, "panick"), 0.052f, 1e-6f);
    EXPECT_GT(raw(*b, "bypass"), 0.5f);
}

TEST(ClemmorProcessor, TheFacesSecondGuessReachesTheEngineAndPreparingClearsIt)
{
    auto p = make(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    const auto x = noise(48000, 0.4f, 11);
    p->setSecondGuessing(true);
    EXPECT_FALSE(p->engine().params().secondGuessing) << "not before a block";
    run(*p, x, x, kBlock);
    EXPECT_TRUE(p->engine().params().secondGuessing);
    EXPECT_EQ(p->engine().secondGuessGain(), 0.0f) << "a second of blocks fades the echoes out";
    EXPECT_EQ(p->readings().stage.load(), p->engine().stage());
    EXPECT_EQ(p->readings().levelMeanSquare.load(), p->engine().levelMeanSquare());
    EXPECT_EQ(p->takeSecondGuessDraw(), 0u);
    EXPECT_EQ(p->takeSecondGuessDraw(), 1u);

    p->prepareToPlay(kRate, kBlock);
    EXPECT_FALSE(p->secondGuessing());
    EXPECT_EQ(p->takeSecondGuessDraw(), 0u) << "the draws start over with the loop";
    EXPECT_EQ(p->readings().levelMeanSquare.load(), 0.0f);
    EXPECT_LT(p->readings().eventRemaining.load(), 0);
    run(*p, x, x, kBlock);
    EXPECT_FALSE(p->engine().params().secondGuessing);
    EXPECT_EQ(p->engine().secondGuessGain(), 1.0f);
}

TEST(ClemmorProcessor, ProcessBlockAllocatesNothingDuringAPanicEvent)
{
    for (const auto& layout : {juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()})
    {
        auto p = makeProcessor<ClemmorAudioProcessor>(layout, layout, true, kRate, kBlock);
        setParam(p->apvts, "regret", 0.95f);
        setParam(p->apvts, "panick", 1.0f);
        juce::AudioBuffer<float> buffer(layout.size(), kBlock);
        juce::MidiBuffer midi;
        const auto x = noise(kBlock, 0.5f, 2);
        std::int64_t allocations = 0;
        bool sawEvent = false;
        for (int b = 0; b < 48000 * 2 / kBlock; ++b)
        {
            for (int c = 0; c < layout.size(); ++c)
                buffer.copyFrom(c, 0, x.data(), kBlock);
            {
                tolvane::test::AllocationGuard guard;
                p->processBlock(buffer, midi);
                allocations += static_cast<std::int64_t>(guard.allocations());
            }
            sawEvent = sawEvent || p->readings().eventRemaining.load() >= 0;
        }
        EXPECT_TRUE(sawEvent);
        EXPECT_EQ(allocations, 0) << layout.getDescription();
    }
}

} // namespace
