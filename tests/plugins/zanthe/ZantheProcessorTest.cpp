// Zanthe's processor: the tempo-synced divisions with and without a host tempo, the programs, bypass, the mono
// output, the saved state and a block that allocates nothing whatever the mode and octave.
#include "plugins/zanthe/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using zanthe::ZantheAudioProcessor;
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<ZantheAudioProcessor> makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo())
{
    return tolvane::test::pedal_run::makeProcessor<ZantheAudioProcessor>(in, out, false, kRate, kBlock);
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;


std::vector<std::vector<float>> run(ZantheAudioProcessor& p, const std::vector<float>& left,
                                    const std::vector<float>& right, int block = kBlock)
{
    return tolvane::test::pedal_run::run(p, left, right, block);
}

std::vector<float> sine(double hz, float amplitude, int n)
{
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[std::size_t(i)] = amplitude * float(std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / kRate));
    return s;
}

/** A host's play head at a fixed tempo (none when not given). */
struct FixedTempo final : juce::AudioPlayHead
{
    std::optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm(*bpm);
        return info;
    }
};

void oneBlock(ZantheAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

TEST(ZantheProcessor, Basics)
{
    ZantheAudioProcessor p;
    EXPECT_EQ(p.getName(), "Zanthe");
    EXPECT_EQ(p.getTailLengthSeconds(), 6.0);
    EXPECT_EQ(p.getNumPrograms(), 14);
    EXPECT_EQ(p.getProgramName(10), "Morse");
    EXPECT_EQ(p.getProgramName(14), "");
    EXPECT_EQ(p.getParameters().size(), 11);
    EXPECT_NEAR(param(p, "time"), 0.45f, 1e-6f);
    EXPECT_EQ(param(p, "mode"), 1.0f);
    EXPECT_EQ(p.apvts.getParameter("sync")->getName(32), "Tempo Sync");
}

TEST(ZantheProcessor, SyncTimesTheDivisionsAtTheTempo)
{
    EXPECT_EQ(zanthe::syncIndex(0.04f), 0);
    EXPECT_STREQ(zanthe::kSyncDivs[0].label, "1/16");
    EXPECT_EQ(zanthe::syncIndex(0.96f), 10);
    EXPECT_STREQ(zanthe::kSyncDivs[10].label, "1/1");
    EXPECT_EQ(zanthe::syncIndex(0.6f), 6);

    // The stand-alone program has no play head: 120 BPM, so "time" 0.6 is a quarter note of 0.5 s.
    auto p = makeProcessor();
    setParam(*p, "sync", 1.0f);
    setParam(*p, "time", 0.6f);
    oneBlock(*p);
    EXPECT_FLOAT_EQ(p->engine().params.syncRate, 2.0f);
    EXPECT_FLOAT_EQ(p->engine().voice1Delay(), 24000.0f);

    // A host tempo counts; one below 1 BPM counts as 1, and a whole minute is longer than the line.
    FixedTempo head;
    p->setPlayHead(&head);
    head.bpm = 90.0;
    oneBlock(*p);
    EXPECT_FLOAT_EQ(p->engine().params.syncRate, 1.5f);
    head.bpm = 0.5;
    oneBlock(*p);
    EXPECT_FLOAT_EQ(p->engine().params.syncRate, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(p->engine().voice1Delay(), float(p->engine().lineLength() - 8));
    head.bpm.reset(); // a play head without a tempo
    setParam(*p, "time", 0.04f);
    oneBlock(*p);
    EXPECT_FLOAT_EQ(p->engine().params.syncRate, 8.0f); // a sixteenth at 120 BPM
    p->setPlayHead(nullptr);

    setParam(*p, "sync", 0.0f);
    oneBlock(*p);
    EXPECT_EQ(p->engine().params.syncRate, -1.0f);
}

TEST(ZantheProcessor, ProgramsSetTheSoundAndLeaveTheSwitches)
{
    auto p = makeProcessor();
    setParam(*p, "sync", 1.0f);
    setParam(*p, "bypass", 1.0f);
    p->setCurrentProgram(11); // "Skitter"
    EXPECT_EQ(p->getCurrentProgram(), 11);
    EXPECT_NEAR(param(*p, "filter"), 0.62f, 1e-6f);
    EXPECT_EQ(param(*p, "pace"), 2.0f);
    EXPECT_EQ(param(*p, "octave"), 2.0f);

    const auto before = p->apvts.copyState().toXmlString();
    p->setCurrentProgram(14);
    p->setCurrentProgram(-1);
    EXPECT_EQ(p->apvts.copyState().toXmlString(), before);
    EXPECT_EQ(p->getCurrentProgram(), 11);

    p->setCurrentProgram(0);
    EXPECT_EQ(param(*p, "mode"), 0.0f);
    EXPECT_EQ(param(*p, "ratio"), 0.0f);
    EXPECT_EQ(param(*p, "sync"), 1.0f);
    EXPECT_EQ(param(*p, "bypass"), 1.0f);
}

TEST(ZantheProcessor, BypassPassesTheInputOn)
{
    auto p = makeProcessor(Set::mono(), Set::stereo());
    setParam(*p, "bypass", 1.0f);
    const auto in = sine(440.0, 0.3f, 2048);
    const auto out = run(*p, in, in);
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in);
}

TEST(ZantheProcessor, MonoOutputIsTheMeanOfTheTwoVoices)
{
    auto mono = makeProcessor(Set::mono(), Set::mono());
    zanthe::ZantheEngine reference;
    reference.prepare(kRate, kBlock);
    const auto in = sine(250.0, 0.3f, 9600);
    const auto out = run(*mono, in, in);
    std::vector<float> left(in.size()), right(in.size());
    for (std::size_t at = 0; at < in.size(); at += kBlock)
        reference.process(in.data() + at, in.data() + at, left.data() + at, right.data() + at, kBlock);
    ASSERT_NE(left, right); // the right taps sit later, so the two sides differ
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[0][i], (left[i] + right[i]) * 0.5f, 1e-6f) << i;
}

TEST(ZantheProcessor, TheBlockAllocatesNothing)
{
    struct Layout
    {
        Set in, out;
    };
    for (const Layout& layout : {Layout{Set::stereo(), Set::stereo()}, Layout{Set::mono(), Set::mono()},
                                 Layout{Set::mono(), Set::stereo()}})
        for (int mode = 0; mode < 3; ++mode)
            for (int octave = 0; octave < 3; ++octave)
            {
                auto p = makeProcessor(layout.in, layout.out);
                setParam(*p, "mode", float(mode));
                setParam(*p, "octave", float(octave));
                setParam(*p, "ratio", 1.0f);
                setParam(*p, "sync", mode == 1 ? 1.0f : 0.0f);
                const int channels = std::max(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
                juce::AudioBuffer<float> prepared(channels, kBlock), longer(channels, kBlock * 4);
                juce::MidiBuffer midi;
                const auto in = sine(300.0, 0.5f, kBlock * 4);
                tolvane::test::AllocationGuard guard;
                for (int block = 0; block < 40; ++block)
                {
                    auto& buffer = block % 2 == 0 ? prepared : longer;
                    for (int c = 0; c < channels; ++c)
                        buffer.copyFrom(c, 0, in.data(), buffer.getNumSamples());
                    p->processBlock(buffer, midi);
                }
                EXPECT_EQ(guard.allocations(), 0u) << mode << octave;
            }
}

TEST(ZantheProcessor, StateRoundTripsAndAForeignRootChangesNothing)
{
    auto p = makeProcessor();
    const std::vector<std::pair<const char*, float>> values{
        {"time", 0.7f},  {"ratio", 0.21f}, {"undertow", 0.9f}, {"feedback", 0.05f}, {"filter", 0.66f},
        {"mix", 0.8f},   {"bypass", 1.0f}, {"sync", 1.0f},     {"mode", 2.0f},      {"pace", 0.0f},
        {"octave", 2.0f}};
    for (const auto& [id, value] : values)
        setParam(*p, id, value);
    juce::MemoryBlock state;
    p->getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getNumChildElements(), 11);

    auto q = makeProcessor();
    q->setStateInformation(state.getData(), int(state.getSize()));
    for (const auto& [id, value] : values)
        EXPECT_NEAR(param(*q, id), value, 1e-5f) << id;

    juce::XmlElement foreign("OTHER");
    auto* child = foreign.createNewChildElement("PARAM");
    child->setAttribute("id", "time");
    child->setAttribute("value", 0.1);
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary(foreign, other);
    const auto before = q->apvts.copyState().toXmlString();
    q->setStateInformation(other.getData(), int(other.getSize()));
    q->setStateInformation("nonsense", 8);
    EXPECT_EQ(q->apvts.copyState().toXmlString(), before);
}

} // namespace
