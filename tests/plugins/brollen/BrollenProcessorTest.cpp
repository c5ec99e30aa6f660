// Brollen's processor: the table's defaults and programs and what a program keeps, the saved state, the mono
// output the shell folds, bypass leaving the pad where it stood, a non-finite input kept out of the capture
// ring, and a block that allocates nothing in every freeze and release state.
#include "plugins/brollen/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using brollen::BrollenAudioProcessor;
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<BrollenAudioProcessor> makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo())
{
    return tolvane::test::pedal_run::makeProcessor<BrollenAudioProcessor>(in, out, false, kRate, kBlock);
}

using tolvane::test::tweak;
using tolvane::test::pedal_suite::param;
using tolvane::test::pedal_suite::setParam;

std::vector<float> noise(int n, float amplitude, std::uint32_t seed = 4242u)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

TEST(BrollenProcessor, AFreshProcessorReportsTheTable)
{
    BrollenAudioProcessor p;
    EXPECT_EQ(p.getName(), "Brollen");
    EXPECT_EQ(p.getTailLengthSeconds(), 2.0);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_EQ(p.getNumPrograms(), 7);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    const std::vector<std::pair<const char*, float>> defaults{
        {"rise", 0.25f},  {"sustain", 0.92f}, {"tone", 0.55f},   {"shimmer", 0.0f}, {"blend", 0.75f}, {"mix", 1.0f},
        {"freeze", 0.0f}, {"bypass", 0.0f},   {"release", 0.0f}, {"width", 0.0f},   {"motion", 0.0f}, {"killdry", 0.0f}};
    ASSERT_EQ(p.getParameters().size(), static_cast<int>(defaults.size()));
    for (std::size_t i = 0; i < defaults.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[static_cast<int>(i)]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), defaults[i].first); // the host's order
        EXPECT_NEAR(param(p, defaults[i].first), defaults[i].second, 1e-6f) << defaults[i].first;
    }
    auto* release = dynamic_cast<juce::AudioParameterChoice*>(p.apvts.getParameter("release"));
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->choices, juce::StringArray({"Secco", "Calando", "Niente"}));
    const juce::StringArray names{"Underbed", "Swell", "Infinite", "Glass Pad", "Octave Halo", "Cathedral Hold",
                                  "Shimmer Wall"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(p.getProgramName(i), names[i]);
    EXPECT_EQ(p.getProgramName(7), "");
}

TEST(BrollenProcessor, ProgramsWriteTheKnobsAndKeepTheSwitches)
{
    auto p = makeProcessor();
    const std::vector<std::pair<const char*, float>> switches{
        {"freeze", 1.0f}, {"release", 2.0f}, {"width", 1.0f}, {"motion", 2.0f}, {"killdry", 1.0f}};
    for (const auto& [id, v] : switches)
        setParam(*p, id, v);
    p->setCurrentProgram(3); // "Glass Pad"
    EXPECT_EQ(p->getCurrentProgram(), 3);
    const std::vector<std::pair<const char*, float>> row{{"rise", 0.4f},    {"sustain", 0.85f}, {"tone", 0.82f},
                                                         {"shimmer", 0.3f}, {"blend", 0.7f},    {"mix", 0.95f}};
    for (const auto& [id, v] : row)
        EXPECT_NEAR(param(*p, id), v, 1e-6f) << id;
    for (const auto& [id, v] : switches)
        EXPECT_EQ(param(*p, id), v) << id;

    for (const int outside : {7, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 3);
        EXPECT_NEAR(param(*p, "shimmer"), 0.3f, 1e-6f);
    }
}

TEST(BrollenProcessor, StateRoundTrips)
{
    auto a = makeProcessor();
    setParam(*a, "sustain", 0.2f);
    setParam(*a, "motion", 1.0f);
    setParam(*a, "killdry", 1.0f);
    setParam(*a, "freeze", 1.0f);
    juce::MemoryBlock block;
    a->getStateInformation(block);
    auto b = makeProcessor();
    b->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    for (auto* parameter : a->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        EXPECT_EQ(param(*a, id.toRawUTF8()), param(*b, id.toRawUTF8())) << id;
    }
}

TEST(BrollenProcessor, MonoOutputIsTheDryPlusTheMeanOfThePad)
{
    const auto in = noise(3 * 48000, 0.4f);
    const auto freezeAt = static_cast<std::size_t>(48000);
    // The engine alone, fed the input on both sides, against the processor on a mono output.
    brollen::BrollenEngine engine;
    engine.prepare(kRate, kBlock);
    tweak(engine, &brollen::BrollenEngine::Params::sustain, 0.92f);
    tweak(engine, &brollen::BrollenEngine::Params::blend, 0.75f);
    tweak(engine, &brollen::BrollenEngine::Params::width, brollen::BrollenEngine::vast);
    std::vector<float> l(in.size()), r(in.size());
    for (std::size_t at = 0; at < in.size(); at += kBlock)
    {
        tweak(engine, &brollen::BrollenEngine::Params::freeze, at >= freezeAt);
        engine.process(in.data() + at, in.data() + at, l.data() + at, r.data() + at, kBlock);
    }

    auto p = makeProcessor(Set::mono(), Set::mono());
    setParam(*p, "width", 2.0f);
    const std::vector<float> first(in.begin(), in.begin() + long(freezeAt)), rest(in.begin() + long(freezeAt), in.end());
    tolvane::test::pedal_run::run(*p, first, first, kBlock);
    setParam(*p, "freeze", 1.0f);
    const auto out = tolvane::test::pedal_run::run(*p, rest, rest, kBlock)[0];
    double wet = 0.0;
    for (std::size_t i = 0; i < rest.size(); ++i)
    {
        const float expected = 0.5f * (l[freezeAt + i] + r[freezeAt + i]);
        ASSERT_NEAR(out[i], expected, 1e-6f) << i;
        wet = std::max(wet, static_cast<double>(std::abs(l[freezeAt + i] - r[freezeAt + i])));
    }
    EXPECT_GT(wet, 0.01) << "the two sides of the pad differ, so the mean is a real fold";
}

TEST(BrollenProcessor, BypassPassesTheInputAndLeavesThePadAlone)
{
    auto p = makeProcessor();
    setParam(*p, "bypass", 1.0f);
    setParam(*p, "freeze", 1.0f);
    const auto left = noise(9600, 0.5f), right = noise(9600, 0.5f, 17u);
    const auto out = tolvane::test::pedal_run::run(*p, left, right, kBlock);
    EXPECT_EQ(out[0], left);
    EXPECT_EQ(out[1], right);
    EXPECT_FALSE(p->engine().isFrozen()) << "no freeze edge is seen while bypassed";
    for (const float v : p->engine().captureRing())
        ASSERT_EQ(v, 0.0f) << "nothing is captured";
}

TEST(BrollenProcessor, ANonFiniteInputNeverReachesTheCaptureRing)
{
    auto p = makeProcessor();
    auto in = noise(48000, 0.5f);
    in[100] = std::numeric_limits<float>::infinity();
    in[2000] = -std::numeric_limits<float>::infinity();
    in[3000] = std::numeric_limits<float>::quiet_NaN();
    tolvane::test::pedal_run::run(*p, in, in, kBlock);
    setParam(*p, "freeze", 1.0f);
    const auto out = tolvane::test::pedal_run::run(*p, noise(48000, 0.5f, 5u), noise(48000, 0.5f, 6u), kBlock);
    for (const float v : p->engine().captureRing())
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(p->engine().grainSource()[100], 0.0f) << "the infinity was captured as silence";
    for (const auto& channel : out)
        for (const float v : channel)
            ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(p->engine().isFrozen());
}

TEST(BrollenProcessor, BlocksAllocateNothing)
{
    // Idle, frozen, each release, the short fade, with width, motion, shimmer and kill dry about.
    using Steps = std::vector<std::vector<std::pair<const char*, float>>>;
    const std::vector<Steps> scripts{
        {{}},
        {{{"freeze", 1.0f}, {"sustain", 1.0f}, {"shimmer", 1.0f}, {"width", 2.0f}, {"motion", 2.0f}}},
        {{{"freeze", 1.0f}, {"release", 0.0f}}, {{"freeze", 0.0f}}},
        {{{"freeze", 1.0f}, {"release", 1.0f}, {"killdry", 1.0f}}, {{"freeze", 0.0f}}},
        {{{"freeze", 1.0f}, {"release", 2.0f}, {"motion", 1.0f}}, {{"freeze", 0.0f}}, {{"freeze", 1.0f}}},
        {{{"rise", 1.0f}, {"freeze", 1.0f}, {"freeze", 0.0f}}},
    };
    for (const auto& layout : {std::pair{Set::stereo(), Set::stereo()}, std::pair{Set::mono(), Set::mono()},
                               std::pair{Set::mono(), Set::stereo()}})
        for (std::size_t s = 0; s < scripts.size(); ++s)
        {
            SCOPED_TRACE(s);
            auto p = makeProcessor(layout.first, layout.second);
            const int channels = std::max(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
            for (const int n : {kBlock, 4 * kBlock}) // a block four times the prepared size too
            {
                juce::AudioBuffer<float> buffer(channels, n);
                juce::MidiBuffer midi;
                const auto fill = [&]
                {
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            buffer.setSample(c, i, 0.3f * std::sin(0.05f * float(i)));
                };
                fill();
                p->processBlock(buffer, midi); // warm
                tolvane::test::AllocationGuard guard;
                for (const auto& step : scripts[s])
                {
                    for (const auto& [id, v] : step)
                        setParam(*p, id, v);
                    for (int k = 0; k < 40; ++k)
                    {
                        fill();
                        p->processBlock(buffer, midi);
                    }
                }
                EXPECT_EQ(guard.allocations(), 0u) << n;
            }
        }
}

} // namespace
