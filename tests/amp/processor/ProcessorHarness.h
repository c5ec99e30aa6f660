#pragma once

// A headless harness for the amp processor: a processor with a clock the test moves, a model that reports a
// latency, and the calls a host makes (prepare, blocks under the callback lock, parameter changes).

#include "amp/processor/VantrelPlugin.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

#include <JuceModules.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel::test
{

/** A processor whose playback clock advances by exactly one block per block, unless the test pauses it. */
class ClockedProcessor : public VantrelProcessor
{
public:
    using VantrelProcessor::VantrelProcessor;

    /** The clock's reading in nanoseconds. */
    std::int64_t now = 1'000'000'000;

protected:
    std::int64_t clockNanos() const noexcept override { return now; }
};

/** A model that scales its input and reports a latency of its own (it does not delay the signal itself). */
class FakeModel final : public Model
{
public:
    explicit FakeModel(int latencySamples = 0, float gainToApply = 1.0f) : latency(latencySamples), gain(gainToApply)
    {
        modelInfo.name = "fake.nam";
        modelInfo.format = "NAM";
    }

    void reset(double, int) override {}

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = gain * in[i];
    }

    int latencySamples() const noexcept override { return latency.load(); }
    const ModelInfo& info() const noexcept override { return modelInfo; }

    /** The latency it reports; the test may change it. */
    std::atomic<int> latency;
    /** The gain it applies. */
    float gain;
    ModelInfo modelInfo;
};

/** Hands `model` to rig A's (rig 0) or rig B's (rig 1) amp stage the way the slot code does: under the callback
    lock, destroying what comes back after the lock is released. Returns the installed model. */
inline FakeModel* installAmp(VantrelProcessor& processor, int rig, std::unique_ptr<FakeModel> model)
{
    FakeModel* installed = model.get();
    VantrelEngine& engine = rig == 0 ? vantrel::VantrelProcessorProbe::rig(processor).engineA
                                     : vantrel::VantrelProcessorProbe::rig(processor).engineB;
    std::unique_ptr<VantrelEngine::RetiredModels> retired;
    {
        const juce::ScopedLock lock(processor.getCallbackLock());
        retired = engine.install(engine.amp, std::move(model), false);
    }
    return installed;
}

/** Sets a parameter through its parameter object, as a face or host does (listeners are told). */
inline void setParameter(VantrelProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameterTree().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** Runs the message loop long enough for pending asynchronous updates. */
inline void runMessageLoop()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

/** One host: prepares the processor for stereo (or mono) at 48 kHz and plays blocks, advancing the clock. */
struct Host
{
    explicit Host(ClockedProcessor& processorToDrive, int channelCount = 2)
        : processor(processorToDrive), channels(channelCount)
    {
    }

    ClockedProcessor& processor;
    int channels = 2;
    int blockSize = 512;
    double rate = 48000.0;
    juce::MidiBuffer midi;

    void prepare()
    {
        processor.setPlayConfigDetails(channels, channels, rate, blockSize);
        processor.prepareToPlay(rate, blockSize);
    }

    /** Plays `buffer` as one block (host-bypassed when `bypassed`), then moves the clock on by its length. */
    void play(juce::AudioBuffer<float>& buffer, bool bypassed = false)
    {
        {
            const juce::ScopedLock lock(processor.getCallbackLock());
            if (bypassed)
                processor.processBlockBypassed(buffer, midi);
            else
                processor.processBlock(buffer, midi);
        }
        processor.now += static_cast<std::int64_t>(buffer.getNumSamples() * 1e9 / rate);
    }

    /** Plays `numSamples` of `signal(t)` (t counting from `start`) on every channel in blocks of `blockSize`, and
        returns channel `channel` of the output. */
    std::vector<float> render(const std::function<float(int)>& signal, int start, int numSamples, int channel = 0)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(channels, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min(blockSize, numSamples - done);
            buffer.setSize(channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(c, i, signal(start + done + i));
            play(buffer);
            for (int i = 0; i < n; ++i)
                out.push_back(buffer.getSample(channel, i));
        }
        return out;
    }
};

} // namespace vantrel::test
