// Frastel's processor on rendered buffers: the preset trim and its glide, a host without a rate, the mono
// output, programs, the saved state and the audio thread's allocations.
#include "plugins/frastel/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using frastel::FrastelAudioProcessor;

std::unique_ptr<FrastelAudioProcessor> makeProcessor(double rate = 48000.0, int block = 64, bool mono = false)
{
    const auto buses = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    return tolvane::test::pedal_run::makeProcessor<FrastelAudioProcessor>(buses, buses, false, rate, block);
}

void setPlain(FrastelAudioProcessor& p, const char* id, float plain)
{
    tolvane::test::pedal_run::setParam(p.apvts, id, plain);
}

float raw(const FrastelAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

/** Plays blocks of a constant `value` on every channel; returns channel 0 of all of them, in order. */
std::vector<float> play(FrastelAudioProcessor& p, float value, int blocks, int block = 64, int channels = 2)
{
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, block);
        p.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    return out;
}
} // namespace

TEST(FrastelProcessor, TrimGlidesOverTwentyMilliseconds)
{
    // With mix 0 the engine passes the input untouched, so the output is the trim gain itself.
    for (const auto& [rate, samples] : {std::pair{48000.0, 960}, std::pair{44100.0, 882}})
    {
        auto p = makeProcessor(rate);
        setPlain(*p, "mix", 0.0f);
        play(*p, 1.0f, 4);
        setPlain(*p, "trim", -12.0f);
        const auto out = play(*p, 1.0f, samples / 64 + 4);
        const float target = std::pow(10.0f, -0.6f);
        EXPECT_NEAR(out[0], 1.0f - (1.0f - target) / static_cast<float>(samples), 1e-5f);
        EXPECT_GT(out[static_cast<std::size_t>(samples) - 2], target);
        EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(samples) - 1], target) << "lands on the target";
        EXPECT_FLOAT_EQ(out.back(), target);
        for (std::size_t i = 1; i < static_cast<std::size_t>(samples); ++i)
            ASSERT_LT(out[i], out[i - 1]) << "a straight glide down";
        EXPECT_NEAR(target, 0.251f, 0.001f);
    }
}

TEST(FrastelProcessor, TrimStartsWhereItIsAndWithoutARateAppliesAtOnce)
{
    auto p = std::make_unique<FrastelAudioProcessor>();
    setPlain(*p, "trim", -1.2f);
    p->prepareToPlay(48000.0, 512);
    EXPECT_NEAR(p->trimGain.current, 0.8710f, 1e-4f);
    EXPECT_EQ(p->trimGain.remaining, 0);
    EXPECT_EQ(p->trimGain.length, 960);

    auto unrated = std::make_unique<FrastelAudioProcessor>();
    unrated->prepareToPlay(0.0, 64);
    EXPECT_EQ(unrated->engine().sampleRate, 48000.0f) << "the engine runs at 48 kHz";
    EXPECT_EQ(unrated->trimGain.length, 0);
    setPlain(*unrated, "mix", 0.0f);
    setPlain(*unrated, "trim", 6.0f);
    const auto out = play(*unrated, 0.25f, 1);
    EXPECT_FLOAT_EQ(out[0], 0.25f * std::pow(10.0f, 0.3f)) << "no glide";

    EXPECT_EQ(tolvane::pedal::TrimRamp::gainOf(-100.0f), 0.0f);
    EXPECT_GT(tolvane::pedal::TrimRamp::gainOf(-12.0f), 0.0f);
}

TEST(FrastelProcessor, MonoOutputCarriesTheEnginesLeftWithWidthZero)
{
    auto p = makeProcessor(48000.0, 64, true);
    setPlain(*p, "width", 1.0f);
    setPlain(*p, "mode", 1.0f);

    frastel::FrastelEngine reference;
    reference.prepare(48000.0);
    reference.params.mode = 1;
    reference.params.width = 0.0f;
    reference.params.color = 0.5f;

    juce::AudioBuffer<float> buffer(1, 64);
    juce::MidiBuffer midi;
    std::vector<float> in(64), left(64), right(64);
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 64; ++i)
            in[static_cast<std::size_t>(i)] = 0.4f * std::sin(0.05f * static_cast<float>(b * 64 + i));
        buffer.copyFrom(0, 0, in.data(), 64);
        p->processBlock(buffer, midi);
        reference.process(in.data(), in.data(), left.data(), right.data(), 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(buffer.getSample(0, i), left[static_cast<std::size_t>(i)], 1e-5f) << b << ":" << i;
    }
    EXPECT_EQ(p->engine().params.width, 0.0f);
}

TEST(FrastelProcessor, ProgramsWriteTheirRowAndLeaveTheFootSwitches)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getNumPrograms(), 17);
    EXPECT_EQ(p->getProgramName(0), "Prisma");
    EXPECT_EQ(p->getProgramName(16), "Miraggio");
    EXPECT_EQ(p->getProgramName(17), "");
    setPlain(*p, "ramp", 1.0f);
    setPlain(*p, "bloom", 1.0f);
    p->setCurrentProgram(9);
    EXPECT_EQ(p->getCurrentProgram(), 9);
    EXPECT_FLOAT_EQ(raw(*p, "rate"), 0.12f);
    EXPECT_FLOAT_EQ(raw(*p, "width"), 0.85f);
    EXPECT_EQ(raw(*p, "mode"), 0.0f);
    EXPECT_EQ(raw(*p, "character"), 2.0f);
    EXPECT_EQ(raw(*p, "shape"), 2.0f);
    EXPECT_EQ(raw(*p, "fsw2mode"), 1.0f);
    EXPECT_NEAR(raw(*p, "trim"), -1.1f, 1e-5f);
    EXPECT_EQ(raw(*p, "ramp"), 1.0f);
    EXPECT_EQ(raw(*p, "bloom"), 1.0f);

    const auto before = raw(*p, "rate");
    for (const int outside : {17, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 9);
        EXPECT_EQ(raw(*p, "rate"), before);
    }
    p->setCurrentProgram(11);
    EXPECT_NEAR(raw(*p, "trim"), 3.1f, 1e-5f);
}

TEST(FrastelProcessor, StateRoundTripsThroughTheBareTree)
{
    auto p = makeProcessor();
    setPlain(*p, "rate", 0.73f);
    setPlain(*p, "colorvoice", 2.0f);
    setPlain(*p, "trim", -4.5f);
    setPlain(*p, "ramp", 1.0f);
    setPlain(*p, "bypass", 1.0f);
    juce::MemoryBlock state;
    p->getStateInformation(state);

    auto q = makeProcessor();
    q->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    for (auto* parameter : p->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(raw(*q, ranged->getParameterID().toRawUTF8()), raw(*p, ranged->getParameterID().toRawUTF8()))
            << ranged->getParameterID();
    }
    EXPECT_EQ(q->getCurrentProgram(), 0) << "the program index is not stored";

    const char junk[] = "VC2!\x05\x00\x00\x00<x/>";
    q->setStateInformation(junk, sizeof(junk));
    EXPECT_FLOAT_EQ(raw(*q, "rate"), 0.73f) << "a block that is not ours changes nothing";
}

TEST(FrastelProcessor, BypassPassesTheInputAndNoTrim)
{
    auto p = makeProcessor();
    setPlain(*p, "trim", -12.0f);
    setPlain(*p, "bypass", 1.0f);
    const auto out = play(*p, 0.3f, 30);
    EXPECT_FLOAT_EQ(out.back(), 0.3f);
}

TEST(FrastelProcessor, ProcessBlockAllocatesNothing)
{
    // Every mode and colour voice with bloom and ramp, a bloom capture starting, and a block four times the
    // prepared size; stereo and mono outputs.
    for (const bool mono : {false, true})
    {
        auto p = makeProcessor(48000.0, 64, mono);
        const int channels = mono ? 1 : 2;
        juce::AudioBuffer<float> small(channels, 64), big(channels, 256);
        juce::MidiBuffer midi;
        for (int mode = 0; mode < 3; ++mode)
            for (int voice = 0; voice < 3; ++voice)
                for (int character = 0; character < 3; ++character)
                {
                    setPlain(*p, "mode", static_cast<float>(mode));
                    setPlain(*p, "colorvoice", static_cast<float>(voice));
                    setPlain(*p, "character", static_cast<float>(character));
                    setPlain(*p, "color", 1.0f);
                    setPlain(*p, "bloom", 0.0f);
                    setPlain(*p, "trim", static_cast<float>(mode - 1) * 3.0f);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 256; ++i)
                        {
                            big.setSample(c, i, 0.3f * std::sin(0.01f * static_cast<float>(i)));
                            if (i < 64)
                                small.setSample(c, i, 0.3f * std::sin(0.01f * static_cast<float>(i)));
                        }
                    std::size_t allocations = 0;
                    const auto run = [&](juce::AudioBuffer<float>& buffer)
                    {
                        tolvane::test::AllocationGuard guard;
                        p->processBlock(buffer, midi);
                        allocations += guard.allocations();
                    };
                    run(small);
                    setPlain(*p, "bloom", 1.0f); // the next block captures a loop
                    run(small);
                    setPlain(*p, "ramp", mode == 1 ? 1.0f : 0.0f);
                    run(big);
                    EXPECT_EQ(allocations, 0u)
                        << "mono " << mono << " mode " << mode << " voice " << voice << " character " << character;
                }
        EXPECT_TRUE(p->engine().freezeCaptured || p->engine().params.colorVoice != 0);
    }
}
