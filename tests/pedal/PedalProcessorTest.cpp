// The shell's block callback on rendered buffers: bus layouts, bypass, scrubbing, chunking, the mono path and
// the audio thread's allocations.
#include "tests/pedal/TestPedal.h"
#include "tests/support/AllocationGuard.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
using tolvane::test::CopyPedal;
using Set = juce::AudioChannelSet;
using Layout = juce::AudioProcessor::BusesLayout;

Layout layoutOf(const Set& in, const Set& out)
{
    Layout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    return layout;
}

/** A pedal with the given main buses, prepared at 48 kHz for `block` samples. */
void configure(CopyPedal& pedal, const Set& in, const Set& out, int block = 64)
{
    ASSERT_TRUE(pedal.setBusesLayout(layoutOf(in, out)));
    pedal.prepare(48000.0, block);
}

/** A buffer as the host hands it over: max(ins, outs) channels, each a distinct quiet ramp. */
juce::AudioBuffer<float> rampBuffer(int channels, int n)
{
    juce::AudioBuffer<float> buffer(channels, n);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < n; ++i)
            buffer.setSample(channel, i, 0.001f * static_cast<float>(i % 97) * (channel == 0 ? 1.0f : -0.5f));
    return buffer;
}

void process(CopyPedal& pedal, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    pedal.processBlock(buffer, midi);
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(channel, i)))
                return false;
    return true;
}

TEST(PedalProcessor, BusLayoutTable)
{
    CopyPedal pedal;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const std::vector<Case> cases{
        {Set::mono(), Set::mono(), true},          {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},       {Set::stereo(), Set::stereo(), true},
        {Set::disabled(), Set::stereo(), false},   {Set::stereo(), Set::disabled(), false},
        {Set::disabled(), Set::disabled(), false}, {Set::quadraphonic(), Set::stereo(), false},
        {Set::stereo(), Set::createLCR(), false},  {Set::create5point1(), Set::create5point1(), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(pedal.isBusesLayoutSupported(layoutOf(c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
        EXPECT_EQ(pedal.checkBusesLayoutSupported(layoutOf(c.in, c.out)), c.accepted);
    }
}

TEST(PedalProcessor, BypassWithMonoInStereoOutOnlyCopiesChannelZero)
{
    for (const bool standalone : {false, true})
    {
        auto pedal = standalone ? CopyPedal::standalone() : std::make_unique<CopyPedal>();
        configure(*pedal, Set::mono(), Set::stereo());
        pedal->set("bypass", 1.0f);

        juce::AudioBuffer<float> buffer = rampBuffer(2, 64);
        buffer.setSample(0, 10, 1.7f); // loud enough for the limiter, which must stay out of a bypassed block
        const juce::AudioBuffer<float> input = buffer;
        process(*pedal, buffer);

        for (int i = 0; i < 64; ++i)
        {
            EXPECT_EQ(buffer.getSample(0, i), input.getSample(0, i)) << i;
            EXPECT_EQ(buffer.getSample(1, i), input.getSample(0, i)) << i;
        }
        EXPECT_EQ(pedal->bypassedBlocks, 1);
        EXPECT_EQ(pedal->blockReads, 0) << "a bypassed block reads no parameters and runs no engine";
        EXPECT_EQ(pedal->longestChunk, 0);
    }
}

TEST(PedalProcessor, NonFiniteSamplesComeOutFiniteAsZeros)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<Set, Set>> layouts{
        {Set::mono(), Set::mono()}, {Set::mono(), Set::stereo()}, {Set::stereo(), Set::stereo()}};

    for (const bool standalone : {false, true})
        for (const bool bypassed : {false, true})
            for (const auto& [in, out] : layouts)
            {
                auto pedal = standalone ? CopyPedal::standalone() : std::make_unique<CopyPedal>();
                configure(*pedal, in, out);
                pedal->set("bypass", bypassed ? 1.0f : 0.0f);

                juce::AudioBuffer<float> buffer = rampBuffer(2, 64);
                const std::vector<float> poison{nan, -nan, inf, -inf};
                for (int k = 0; k < 4; ++k)
                {
                    buffer.setSample(0, 5 + k, poison[static_cast<std::size_t>(k)]);
                    buffer.setSample(1, 20 + k, poison[static_cast<std::size_t>(k)]);
                }
                process(*pedal, buffer);

                const auto label = in.getDescription() + " -> " + out.getDescription() +
                                   (standalone ? " stand-alone" : " hosted") + (bypassed ? " bypassed" : "");
                EXPECT_TRUE(allFinite(buffer)) << label;
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(buffer.getSample(0, 5 + k), 0.0f) << label << ": the engine saw a zero";
            }
}

TEST(PedalProcessor, NonFiniteSamplesMadeAfterTheEngineNeverLeave)
{
    for (const float planted : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        for (const bool standalone : {false, true})
            for (const Set& out : {Set::mono(), Set::stereo()})
            {
                auto pedal = standalone ? CopyPedal::standalone() : std::make_unique<CopyPedal>();
                configure(*pedal, out, out, 32);
                pedal->plantAfterRender = planted;
                juce::AudioBuffer<float> buffer = rampBuffer(2, 128);
                process(*pedal, buffer);
                EXPECT_TRUE(allFinite(buffer)) << (standalone ? "stand-alone " : "hosted ") << out.getDescription();
                EXPECT_EQ(buffer.getSample(0, 32), 0.0f);
            }
}

TEST(PedalProcessor, LongBlocksAreRenderedInChunksOfThePreparedSize)
{
    for (const int length : {64, 256, 150, 1})
    {
        CopyPedal pedal;
        configure(pedal, Set::stereo(), Set::stereo(), 64);
        pedal.set("mix", 0.25f);
        juce::AudioBuffer<float> buffer = rampBuffer(2, length);
        const juce::AudioBuffer<float> input = buffer;
        process(pedal, buffer);

        EXPECT_EQ(pedal.longestChunk, std::min(64, length));
        EXPECT_EQ(pedal.blockReads, 1) << "parameters are read once per host block, not per chunk";
        EXPECT_FLOAT_EQ(pedal.mixSeen, 0.25f);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(buffer.getSample(channel, i), input.getSample(channel, i)) << length << " " << i;
    }
}

TEST(PedalProcessor, OutputLayoutsRouteTheEngine)
{
    constexpr int n = 200; // longer than the prepared block: the mono scratch is used chunk by chunk
    struct Case
    {
        Set in, out;
        float leftGain;  // output channel 0 against input channel 0
        float rightGain; // output channel 1 against input channel 0 (stereo output from a mono input)
    };
    // The engine copies its left input and halves its right one.
    const std::vector<Case> cases{
        {Set::mono(), Set::mono(), 0.75f, 0.0f},  // one scratch input feeds both engine inputs: (1 + 0.5) / 2
        {Set::mono(), Set::stereo(), 1.0f, 0.5f}, // the mono input is copied to the right before the engine
    };
    for (const Case& c : cases)
    {
        CopyPedal pedal;
        configure(pedal, c.in, c.out, 64);
        pedal.rightGain = 0.5f;
        juce::AudioBuffer<float> buffer = rampBuffer(2, n);
        const juce::AudioBuffer<float> input = buffer;
        process(pedal, buffer);

        const auto label = c.in.getDescription() + " -> " + c.out.getDescription();
        for (int i = 0; i < n; ++i)
        {
            ASSERT_FLOAT_EQ(buffer.getSample(0, i), input.getSample(0, i) * c.leftGain) << label << " " << i;
            if (c.out == Set::stereo())
            {
                ASSERT_FLOAT_EQ(buffer.getSample(1, i), input.getSample(0, i) * c.rightGain) << label << " " << i;
            }
        }
    }
}

TEST(PedalProcessor, MonoOutputFoldsTheMeanOrTheLeftResult)
{
    // The engine copies its left input and halves its right one; both sides get the mono input.
    constexpr int n = 200;
    const std::vector<std::pair<tolvane::pedal::MonoFold, float>> folds{{tolvane::pedal::MonoFold::average, 0.75f},
                                                                        {tolvane::pedal::MonoFold::left, 1.0f}};
    for (const auto& [fold, gain] : folds)
    {
        CopyPedal pedal(fold);
        configure(pedal, Set::mono(), Set::mono(), 64);
        pedal.rightGain = 0.5f;
        juce::AudioBuffer<float> buffer = rampBuffer(1, n);
        const juce::AudioBuffer<float> input = buffer;
        process(pedal, buffer);
        for (int i = 0; i < n; ++i)
            ASSERT_FLOAT_EQ(buffer.getSample(0, i), input.getSample(0, i) * gain) << gain << " " << i;
    }
}

TEST(PedalProcessor, ProcessBlockAllocatesNothing)
{
    const std::vector<std::pair<Set, Set>> layouts{
        {Set::mono(), Set::mono()}, {Set::mono(), Set::stereo()}, {Set::stereo(), Set::stereo()}};
    for (const auto& [in, out] : layouts)
    {
        auto pedal = CopyPedal::standalone();
        configure(*pedal, in, out, 64);
        juce::AudioBuffer<float> prepared(2, 64);
        juce::AudioBuffer<float> fourTimes(2, 256);
        for (auto* buffer : {&prepared, &fourTimes})
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer->getNumSamples(); ++i)
                    buffer->setSample(channel, i, 3.0f * std::sin(0.05f * static_cast<float>(i))); // limiting
        prepared.setSample(0, 3, std::numeric_limits<float>::quiet_NaN());
        juce::MidiBuffer midi;

        tolvane::test::AllocationGuard guard;
        pedal->processBlock(prepared, midi);
        pedal->processBlock(fourTimes, midi);
        pedal->set("bypass", 1.0f);
        pedal->processBlock(fourTimes, midi);
        EXPECT_EQ(guard.allocations(), 0u) << in.getDescription() << " -> " << out.getDescription();
        EXPECT_GT(pedal->limiter.hits(), 0) << "the limiter worked during the guarded blocks";
    }
}

TEST(PedalProcessor, TheEveryBlockHookRunsOnEveryKindOfBlock)
{
    // Rendered, passed on dry, before preparation and without channels: the hook runs once for each.
    CopyPedal unprepared;
    juce::AudioBuffer<float> buffer = rampBuffer(2, 64);
    process(unprepared, buffer);
    EXPECT_EQ(unprepared.everyBlocks, 1);

    CopyPedal pedal;
    configure(pedal, Set::stereo(), Set::stereo());
    process(pedal, buffer);
    juce::AudioBuffer<float> empty(0, 64);
    process(pedal, empty);
    pedal.set("bypass", 1.0f);
    process(pedal, buffer);
    EXPECT_EQ(pedal.everyBlocks, 3);
    EXPECT_EQ(pedal.blockReads, 1);
    EXPECT_EQ(pedal.bypassedBlocks, 1);
}

TEST(PedalProcessor, BlocksBeforePrepareAndWithoutChannelsAreSafe)
{
    CopyPedal unprepared;
    juce::AudioBuffer<float> buffer = rampBuffer(2, 512);
    const juce::AudioBuffer<float> input = buffer;
    process(unprepared, buffer);
    EXPECT_EQ(unprepared.longestChunk, 0) << "the engine does not run before it was prepared";
    EXPECT_EQ(buffer.getSample(0, 7), input.getSample(0, 7));

    auto pedal = CopyPedal::standalone();
    pedal->prepare(48000.0, 64);
    juce::AudioBuffer<float> empty(0, 64); // a host that hands over no channels at all
    process(*pedal, empty);
    EXPECT_EQ(pedal->longestChunk, 0);
    EXPECT_EQ(pedal->blockReads, 0);
}

} // namespace
