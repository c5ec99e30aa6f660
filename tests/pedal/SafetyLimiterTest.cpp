// The stand-alone safety limiter on rendered buffers: attack, recovery, the snap to unity, bursts at every
// rate, and when it must stay out of the way.
#include "tests/pedal/TestPedal.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace
{
using tolvane::pedal::SafetyLimiter;
using tolvane::test::CopyPedal;

constexpr int kBlock = 64;

std::unique_ptr<CopyPedal> preparedStandalone(double rate, int block = kBlock)
{
    auto pedal = CopyPedal::standalone();
    pedal->prepare(rate, block);
    return pedal;
}

/** Runs a long stereo signal through the pedal in host blocks of `block` samples. */
void render(CopyPedal& pedal, juce::AudioBuffer<float>& signal, int block = kBlock)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += block)
    {
        const int n = std::min(block, signal.getNumSamples() - start);
        juce::AudioBuffer<float> view(signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        pedal.processBlock(view, midi);
    }
}

/** 0.5 everywhere and one 2.0 peak at `peakAt`, on both channels. */
juce::AudioBuffer<float> lonePeak(int n, int peakAt)
{
    juce::AudioBuffer<float> buffer(2, n);
    for (int channel = 0; channel < 2; ++channel)
    {
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.5f, n);
        buffer.setSample(channel, peakAt, 2.0f);
    }
    return buffer;
}

TEST(SafetyLimiter, LonePeakThenRecoveryThenSnapToUnity)
{
    constexpr double rate = 48000.0;
    constexpr int peakAt = 100;
    const int n = static_cast<int>(1.2 * rate);
    auto pedal = preparedStandalone(rate);
    juce::AudioBuffer<float> signal = lonePeak(n, peakAt);
    render(*pedal, signal);

    // The gain falls at once to ceiling / peak = 0.98 / 2 on the peak's own sample.
    EXPECT_NEAR(signal.getSample(0, peakAt) / 2.0, 0.49, 1e-6);
    EXPECT_NEAR(signal.getSample(1, peakAt) / 2.0, 0.49, 1e-6);
    EXPECT_EQ(signal.getSample(0, peakAt - 1), 0.5f) << "untouched before the peak";

    // 100 ms later it has recovered by one time constant: 1 - 0.51 / e.
    const int later = peakAt + static_cast<int>(0.1 * rate);
    EXPECT_NEAR(signal.getSample(0, later) / 0.5, 1.0 - 0.51 * std::exp(-1.0), 1e-4);

    // It snaps to exactly 1 once 0.51 e^(-t / 0.1 s) drops below 1e-5: t = 0.1 ln(51000) = 1.084 s.
    const double snapSeconds = 0.1 * std::log(0.51 / 1e-5);
    EXPECT_NEAR(static_cast<double>(pedal->limiter.hits()) / rate, snapSeconds, 2.0 / rate);
    EXPECT_EQ(pedal->limiter.gain(), 1.0);
    const int afterSnap = peakAt + static_cast<int>(snapSeconds * rate) + 2;
    for (int i = afterSnap; i < n; ++i)
        ASSERT_EQ(signal.getSample(0, i), 0.5f) << "samples are untouched at unity gain, " << i;
}

TEST(SafetyLimiter, BurstsUpToAMillionStayWithinOneAtEveryRate)
{
    std::mt19937 random(7);
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
        for (const float amplitude : {1.01f, 50.0f, 1.0e6f})
            for (const bool monoOut : {false, true})
            {
                auto pedal = CopyPedal::standalone();
                if (monoOut)
                {
                    juce::AudioProcessor::BusesLayout layout;
                    layout.inputBuses.add(juce::AudioChannelSet::mono());
                    layout.outputBuses.add(juce::AudioChannelSet::mono());
                    ASSERT_TRUE(pedal->setBusesLayout(layout));
                }
                pedal->prepare(rate, 256);

                // Alternating bursts of noise and quiet, a quarter of a second of each, over one second.
                const int n = static_cast<int>(rate);
                std::uniform_real_distribution<float> noise(-amplitude, amplitude);
                juce::AudioBuffer<float> signal(2, n);
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < n; ++i)
                        signal.setSample(channel, i, (i / (n / 4)) % 2 == 0 ? noise(random) : 0.01f);
                render(*pedal, signal, 256);

                const int outputs = monoOut ? 1 : 2;
                for (int channel = 0; channel < outputs; ++channel)
                    EXPECT_LE(signal.getMagnitude(channel, 0, n), 1.0f)
                        << rate << " Hz, bursts of " << amplitude << (monoOut ? ", mono" : ", stereo");
            }
}

TEST(SafetyLimiter, OnlyTheStandaloneProgramIsLimited)
{
    CopyPedal hosted; // not built as the stand-alone program
    hosted.prepare(48000.0, kBlock);
    juce::AudioBuffer<float> signal = lonePeak(kBlock, 10);
    render(hosted, signal);
    EXPECT_EQ(signal.getSample(0, 10), 2.0f);
    EXPECT_EQ(hosted.limiter.gain(), 1.0);
    EXPECT_EQ(hosted.limiter.hits(), 0);
}

TEST(SafetyLimiter, BypassResetsTheGainToUnity)
{
    auto pedal = preparedStandalone(48000.0);
    juce::AudioBuffer<float> first = lonePeak(kBlock, 10);
    render(*pedal, first);
    ASSERT_LT(pedal->limiter.gain(), 0.9);

    pedal->set("bypass", 1.0f);
    juce::AudioBuffer<float> bypassed = lonePeak(kBlock, 10);
    render(*pedal, bypassed);
    EXPECT_EQ(pedal->limiter.gain(), 1.0);
    EXPECT_EQ(bypassed.getSample(0, 10), 2.0f) << "a bypassed block is not limited";
    EXPECT_EQ(bypassed.getSample(0, 11), 0.5f);

    pedal->set("bypass", 0.0f);
    juce::AudioBuffer<float> resumed = lonePeak(kBlock, 10);
    render(*pedal, resumed);
    EXPECT_EQ(resumed.getSample(0, 5), 0.5f) << "after the bypass the limiter starts again from unity";
}

TEST(SafetyLimiter, RateCoefficientAndChannelsLimited)
{
    SafetyLimiter limiter;
    juce::AudioBuffer<float> buffer(3, 16);
    buffer.clear();

    limiter.process(buffer, 3, 48000.0);
    EXPECT_DOUBLE_EQ(limiter.coefficient(), 1.0 - std::exp(-1.0 / 4800.0));
    limiter.process(buffer, 3, 0.0);
    EXPECT_DOUBLE_EQ(limiter.coefficient(), SafetyLimiter::kFallbackCoefficient);

    // Channels 0 and 1 share one gain; a third channel is never touched; a non-finite sample becomes 0 even at
    // unity gain.
    buffer.setSample(1, 4, 4.0f);
    buffer.setSample(2, 4, 4.0f);
    buffer.setSample(0, 2, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(1, 2, -std::numeric_limits<float>::infinity());
    buffer.setSample(0, 4, 0.5f);
    limiter.process(buffer, 3, 0.0);
    EXPECT_EQ(buffer.getSample(0, 2), 0.0f);
    EXPECT_EQ(buffer.getSample(1, 2), 0.0f);
    EXPECT_FLOAT_EQ(buffer.getSample(1, 4), 0.98f);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 4), 0.5f * 0.98f / 4.0f);
    EXPECT_EQ(buffer.getSample(2, 4), 4.0f);

    // A new rate starts again from unity.
    limiter.process(buffer, 3, 96000.0);
    EXPECT_GT(limiter.gain(), 0.9999);
}

} // namespace
