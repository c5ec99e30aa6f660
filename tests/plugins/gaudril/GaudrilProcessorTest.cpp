// Gaudril's processor: the table's defaults, the programs and what they keep, the saved state, the mono output
// the shell folds, bypass, and a block that allocates nothing whatever the switches.
#include "plugins/gaudril/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using gaudril::GaudrilAudioProcessor;
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<GaudrilAudioProcessor> makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo())
{
    return tolvane::test::pedal_run::makeProcessor<GaudrilAudioProcessor>(in, out, false, kRate, kBlock);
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

TEST(GaudrilProcessor, AFreshProcessorReportsTheTable)
{
    GaudrilAudioProcessor p;
    EXPECT_EQ(p.getName(), "Gaudril");
    EXPECT_EQ(p.getTailLengthSeconds(), 12.0);
    EXPECT_EQ(p.getNumPrograms(), 6);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    const std::vector<std::pair<const char*, float>> defaults{
        {"decay", 0.72f}, {"damp", 0.38f}, {"bloom", 0.0f}, {"diffusion", 0.68f}, {"tone", 0.45f},
        {"mix", 0.42f},   {"bypass", 0.0f}, {"freeze", 0.0f}, {"hold", 0.0f},     {"touch", 0.0f},
        {"void", 0.0f},   {"killdry", 0.0f}};
    ASSERT_EQ(p.getParameters().size(), static_cast<int>(defaults.size()));
    for (std::size_t i = 0; i < defaults.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[static_cast<int>(i)]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), defaults[i].first); // the host's order
        EXPECT_NEAR(param(p, defaults[i].first), defaults[i].second, 1e-6f) << defaults[i].first;
    }
    EXPECT_EQ(p.getProgramName(2), "Reverse Swell");
    EXPECT_EQ(p.getProgramName(6), "");
    EXPECT_EQ(p.getProgramName(-1), "");
}

TEST(GaudrilProcessor, ProgramsWriteTheKnobsAndKeepTheSwitches)
{
    auto p = makeProcessor();
    const std::vector<std::pair<const char*, float>> switches{
        {"freeze", 1.0f}, {"hold", 2.0f}, {"touch", 1.0f}, {"void", 2.0f}, {"killdry", 1.0f}};
    for (const auto& [id, v] : switches)
        setParam(*p, id, v);
    p->setCurrentProgram(4); // "Dark Cathedral"
    EXPECT_EQ(p->getCurrentProgram(), 4);
    const std::vector<std::pair<const char*, float>> row{{"decay", 0.95f}, {"damp", 0.72f}, {"bloom", 0.22f},
                                                         {"diffusion", 0.86f}, {"tone", 0.8f}, {"mix", 0.5f}};
    for (const auto& [id, v] : row)
        EXPECT_NEAR(param(*p, id), v, 1e-6f) << id;
    for (const auto& [id, v] : switches)
        EXPECT_EQ(param(*p, id), v) << id;

    for (const int outside : {6, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 4);
        EXPECT_NEAR(param(*p, "decay"), 0.95f, 1e-6f);
    }
}

TEST(GaudrilProcessor, StateRoundTripsAndAPartialStateGivesDefaults)
{
    auto a = makeProcessor();
    setParam(*a, "decay", 0.2f);
    setParam(*a, "void", 1.0f);
    setParam(*a, "killdry", 1.0f);
    juce::MemoryBlock block;
    a->getStateInformation(block);
    auto b = makeProcessor();
    b->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    for (auto* parameter : a->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        EXPECT_EQ(param(*a, id.toRawUTF8()), param(*b, id.toRawUTF8())) << id;
    }

    // A state naming only one parameter: the rest go back to their defaults.
    juce::XmlElement root("PARAMS");
    auto* child = root.createNewChildElement("PARAM");
    child->setAttribute("id", "tone");
    child->setAttribute("value", 0.9);
    juce::MemoryBlock partial;
    juce::AudioProcessor::copyXmlToBinary(root, partial);
    b->setStateInformation(partial.getData(), static_cast<int>(partial.getSize()));
    EXPECT_NEAR(param(*b, "tone"), 0.9f, 1e-6f);
    EXPECT_NEAR(param(*b, "decay"), 0.72f, 1e-6f);
    EXPECT_EQ(param(*b, "void"), 0.0f);
    EXPECT_EQ(param(*b, "killdry"), 0.0f);
}

TEST(GaudrilProcessor, MonoOutputIsTheDryPlusTheMeanOfTheWet)
{
    const auto in = noise(24000, 0.4f);
    // The engine alone, fed the input on both sides, against the processor on a mono output.
    gaudril::GaudrilEngine engine;
    engine.prepare(kRate, kBlock);
    tweak(engine, &gaudril::GaudrilEngine::Params::voidMode, gaudril::GaudrilEngine::voidFull);
    std::vector<float> l(in.size()), r(in.size());
    for (std::size_t at = 0; at < in.size(); at += kBlock)
        engine.process(in.data() + at, in.data() + at, l.data() + at, r.data() + at, kBlock);

    auto p = makeProcessor(Set::mono(), Set::mono());
    setParam(*p, "void", 2.0f);
    const auto out = tolvane::test::pedal_run::run(*p, in, in, kBlock)[0];
    const float mix = 0.42f;
    for (std::size_t i = 0; i < in.size(); i += 97)
    {
        // l and r are each wet x mix + dry; their mean is dry + mix x the mean of the two wet channels.
        const float wetMean = ((l[i] - in[i]) + (r[i] - in[i])) * 0.5f / mix;
        ASSERT_NEAR(out[i], in[i] + mix * wetMean, 1e-5f) << i;
    }
}

TEST(GaudrilProcessor, BypassCopiesAMonoInputToBothSides)
{
    auto p = makeProcessor(Set::mono(), Set::stereo());
    setParam(*p, "bypass", 1.0f);
    const auto in = noise(4096, 0.5f);
    const auto out = tolvane::test::pedal_run::run(*p, in, in, kBlock);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_EQ(out[0][i], in[i]);
        ASSERT_EQ(out[1][i], in[i]);
    }
}

TEST(GaudrilProcessor, BlocksAllocateNothing)
{
    std::vector<std::vector<std::pair<const char*, float>>> settings{{}};
    for (float hold = 0.0f; hold < 3.0f; hold += 1.0f)
        settings.push_back({{"freeze", 1.0f}, {"hold", hold}});
    for (float touch = 1.0f; touch < 3.0f; touch += 1.0f)
        for (float v = 0.0f; v < 3.0f; v += 1.0f)
            settings.push_back({{"touch", touch}, {"void", v}, {"bloom", 1.0f}, {"killdry", 1.0f}});
    for (const auto& layout : {std::pair{Set::stereo(), Set::stereo()}, std::pair{Set::mono(), Set::mono()},
                               std::pair{Set::mono(), Set::stereo()}})
        for (std::size_t s = 0; s < settings.size(); ++s)
        {
            SCOPED_TRACE(s);
            auto p = makeProcessor(layout.first, layout.second);
            for (const auto& [id, v] : settings[s])
                setParam(*p, id, v);
            const int channels = std::max(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
            for (const int n : {kBlock, 4 * kBlock}) // a block four times the prepared size too
            {
                juce::AudioBuffer<float> buffer(channels, n);
                juce::MidiBuffer midi;
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample(c, i, 0.3f * std::sin(0.05f * float(i)));
                p->processBlock(buffer, midi); // warm
                tolvane::test::AllocationGuard guard;
                for (int k = 0; k < 50; ++k)
                    p->processBlock(buffer, midi);
                EXPECT_EQ(guard.allocations(), 0u) << n;
            }
        }
}

} // namespace
