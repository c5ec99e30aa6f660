// Vornish's processor on rendered buffers: whatever the knobs and programs say, the sound comes out bit for bit
// as it went in; the meter follows the input and empties while bypassed; the limiter rests while bypassed;
// programs, the saved state and the audio thread's allocations.
#include "plugins/vornish/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using vornish::VornishAudioProcessor;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
const char* const kKnobIds[] = {"sweetener", "transparency", "sponginess", "creaminess", "chewiness"};

std::unique_ptr<VornishAudioProcessor> makeProcessor(bool standalone = true, double rate = kRate)
{
    if (standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<VornishAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    p->setRateAndBufferSizeDetails(rate, kBlock);
    p->prepareToPlay(rate, kBlock);
    return p;
}

void setNormalised(VornishAudioProcessor& p, const char* id, float value)
{
    p.apvts.getParameter(id)->setValueNotifyingHost(value);
}

float raw(const VornishAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

/** Noise in -peak..peak, different on each channel and block. */
void fillNoise(juce::AudioBuffer<float>& b, float peak, std::uint32_t& seed)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            b.setSample(c, i, peak * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f));
        }
}

/** Plays `blocks` blocks of noise; true when every output sample equals its input bit for bit. */
bool passesUnchanged(VornishAudioProcessor& p, int blocks, float peak, std::uint32_t seed)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, kBlock), input(2, kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        fillNoise(input, peak, seed);
        buffer.makeCopyOf(input);
        p.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            if (std::memcmp(buffer.getReadPointer(c), input.getReadPointer(c), sizeof(float) * kBlock) != 0)
                return false;
    }
    return true;
}

void playConstant(VornishAudioProcessor& p, float value, int blocks)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, kBlock);
        p.processBlock(buffer, midi);
    }
}

TEST(VornishProcessor, WhatTheHostSees)
{
    auto p = makeProcessor(false);
    EXPECT_EQ(p->getName(), "The Vornish");
    EXPECT_EQ(p->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_FALSE(p->producesMidi());
    EXPECT_FALSE(p->isMidiEffect());
    EXPECT_FALSE(p->hasEditor()) << "no face until the program hands its maker over";
    EXPECT_EQ(p->getNumPrograms(), 9);
    EXPECT_EQ(p->getProgramName(3), "Vintage Console");
    EXPECT_EQ(p->getProgramName(9), "");
    EXPECT_EQ(p->getLatencySamples(), 0);
    EXPECT_EQ(p->apvts.state.getType().toString(), "PARAMS");
    const juce::StringArray ids{"sweetener", "transparency", "sponginess", "creaminess", "chewiness", "bypass"};
    ASSERT_EQ(p->getParameters().size(), ids.size());
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(dynamic_cast<juce::AudioProcessorParameterWithID*>(p->getParameters()[i])->paramID, ids[i]);
    for (const char* id : kKnobIds)
        EXPECT_FLOAT_EQ(raw(*p, id), 0.5f) << id;
}

TEST(VornishProcessor, EveryProgramAndKnobSettingPassesTheSoundBitForBit)
{
    // The stand-alone program, where the limiter runs: at peaks up to 0.98 it leaves everything alone.
    auto p = makeProcessor(true);
    std::uint32_t seed = 7;
    for (int program = 0; program < p->getNumPrograms(); ++program)
    {
        p->setCurrentProgram(program);
        EXPECT_TRUE(passesUnchanged(*p, 40, 0.98f, seed++)) << "program " << program;
    }
    for (const float v : {0.0f, 0.001f, 0.25f, 0.73f, 1.0f})
    {
        for (const char* id : kKnobIds)
            setNormalised(*p, id, v);
        EXPECT_TRUE(passesUnchanged(*p, 40, 0.98f, seed++)) << "every knob at " << v;
        setNormalised(*p, "bypass", 1.0f);
        EXPECT_TRUE(passesUnchanged(*p, 4, 0.98f, seed++)) << "bypassed, every knob at " << v;
        setNormalised(*p, "bypass", 0.0f);
    }
    EXPECT_EQ(p->limiter.hits(), 0);
    // In a host the limiter never runs, whatever the peaks.
    auto hosted = makeProcessor(false);
    EXPECT_TRUE(passesUnchanged(*hosted, 40, 4.0f, 99));
}

TEST(VornishProcessor, MonoInputWithStereoOutputGivesTheLeftOnBothAndMonoStaysExact)
{
    auto p = makeProcessor(true);
    ASSERT_TRUE(p->setBusesLayout({{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::stereo()}}));
    p->prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock), input(1, kBlock);
    std::uint32_t seed = 5;
    fillNoise(input, 0.9f, seed);
    buffer.clear();
    buffer.copyFrom(0, 0, input, 0, 0, kBlock);
    buffer.setSample(1, 3, 0.7f); // whatever the right channel held is replaced
    juce::MidiBuffer midi;
    p->processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(buffer.getReadPointer(c), input.getReadPointer(0), sizeof(float) * kBlock), 0) << c;

    auto m = makeProcessor(true);
    ASSERT_TRUE(m->setBusesLayout({{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::mono()}}));
    m->prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> mono(1, kBlock);
    mono.makeCopyOf(input);
    m->processBlock(mono, midi);
    EXPECT_EQ(std::memcmp(mono.getReadPointer(0), input.getReadPointer(0), sizeof(float) * kBlock), 0);
    EXPECT_GT(m->readings().meterLevel.load(), 0.0f);
}

TEST(VornishProcessor, TheMeterRisesToOneDecaysInSilenceAndReadsZeroWhileBypassed)
{
    auto p = makeProcessor(true);
    playConstant(*p, 0.98f, 2); // 2.67 ms: past the 2.3 ms the envelope needs
    EXPECT_EQ(p->readings().meterLevel.load(), 1.0f);
    const float loud = p->engine().envelope();
    playConstant(*p, 0.0f, 195); // 260 ms
    const float envelope = p->engine().envelope();
    EXPECT_NEAR(envelope / loud, std::exp(-1.0f), 0.01f);
    EXPECT_NEAR(p->readings().meterLevel.load(), 2.2f * std::sqrt(envelope), 1e-5f);

    playConstant(*p, 0.98f, 10);
    const auto hitsBefore = p->limiter.hits();
    setNormalised(*p, "bypass", 1.0f);
    playConstant(*p, 1.5f, 1); // loud enough for the limiter, had it run
    EXPECT_EQ(p->readings().meterLevel.load(), 0.0f);
    EXPECT_EQ(p->engine().envelope(), 0.0f);
    EXPECT_EQ(p->limiter.hits(), hitsBefore);
    EXPECT_EQ(p->limiter.gain(), 1.0);
    // Back on, the meter starts again from nothing.
    setNormalised(*p, "bypass", 0.0f);
    playConstant(*p, 0.001f, 1);
    EXPECT_GT(p->readings().meterLevel.load(), 0.0f);
    EXPECT_LT(p->readings().meterLevel.load(), 0.05f);
}

TEST(VornishProcessor, NonFiniteInputComesOutAsZeroAndCountsAsZero)
{
    auto p = makeProcessor(true);
    juce::AudioBuffer<float> buffer(2, kBlock);
    buffer.clear();
    buffer.setSample(0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(1, 20, std::numeric_limits<float>::infinity());
    buffer.setSample(0, 30, -std::numeric_limits<float>::infinity());
    juce::MidiBuffer midi;
    p->processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            EXPECT_EQ(buffer.getSample(c, i), 0.0f) << c << " " << i;
    EXPECT_EQ(p->readings().meterLevel.load(), 0.0f);
}

TEST(VornishProcessor, ProgramsSetTheKnobsAndNothingElse)
{
    auto p = makeProcessor(false);
    setNormalised(*p, "bypass", 1.0f);
    p->setCurrentProgram(8);
    EXPECT_EQ(p->getCurrentProgram(), 8);
    const float reference[] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(raw(*p, kKnobIds[i]), reference[i]) << kKnobIds[i];
    EXPECT_EQ(raw(*p, "bypass"), 1.0f);

    p->setCurrentProgram(5); // "Glue"
    for (const int outside : {9, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 5);
        EXPECT_NEAR(raw(*p, "sponginess"), 0.8f, 1e-6f);
        EXPECT_NEAR(raw(*p, "chewiness"), 0.7f, 1e-6f);
    }
}

TEST(VornishProcessor, TheStateIsTheTreeAloneAndRoundTrips)
{
    auto p = makeProcessor(false);
    p->setCurrentProgram(7);
    setNormalised(*p, "creaminess", 0.123f);
    setNormalised(*p, "bypass", 1.0f);
    juce::MemoryBlock block;
    p->getStateInformation(block);
    const auto text = juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, int(block.getSize()) - 9);
    EXPECT_TRUE(text.contains("<PARAMS")) << text;
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(block.getData()) + 4),
              juce::uint32(block.getSize() - 9));

    auto q = makeProcessor(false);
    q->setCurrentProgram(2);
    q->setStateInformation(block.getData(), int(block.getSize()));
    EXPECT_NEAR(raw(*q, "creaminess"), 0.123f, 1e-6f);
    EXPECT_NEAR(raw(*q, "sweetener"), 0.88f, 1e-6f);
    EXPECT_EQ(raw(*q, "bypass"), 1.0f);
    EXPECT_EQ(q->getCurrentProgram(), 2) << "a restore leaves the current program alone";

    // Another root, too short a block, or a wrong magic: nothing changes.
    juce::XmlElement other("OTHER");
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary(other, foreign);
    q->setStateInformation(foreign.getData(), int(foreign.getSize()));
    q->setStateInformation(block.getData(), 8);
    EXPECT_NEAR(raw(*q, "creaminess"), 0.123f, 1e-6f);
}

TEST(VornishProcessor, ProcessBlockAllocatesNothingInMonoOrStereo)
{
    for (const bool mono : {false, true})
    {
        auto p = makeProcessor(true);
        if (mono)
        {
            ASSERT_TRUE(p->setBusesLayout({{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::mono()}}));
        }
        p->prepareToPlay(kRate, kBlock);
        juce::AudioBuffer<float> buffer(mono ? 1 : 2, kBlock);
        juce::MidiBuffer midi;
        std::uint32_t seed = 11;
        fillNoise(buffer, 0.9f, seed);
        p->processBlock(buffer, midi);
        tolvane::test::AllocationGuard guard;
        for (int b = 0; b < 200; ++b)
        {
            if (b == 100)
                p->apvts.getRawParameterValue("bypass")->store(1.0f);
            p->processBlock(buffer, midi);
        }
        EXPECT_EQ(guard.allocations(), 0u) << (mono ? "mono" : "stereo");
    }
}

} // namespace
