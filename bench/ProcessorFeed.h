#pragma once

#include "bench/BenchSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace tolvane::bench
{

/** Plays the shared second of noise through a whole processor, one stereo block a call, the same on both
    channels and round again at the end: the input of the whole-program benchmarks. */
class NoiseFeed
{
public:
    explicit NoiseFeed(int blockSize) : block(blockSize), buffer(2, blockSize) {}

    void operator()(juce::AudioProcessor& processor)
    {
        buffer.copyFrom(0, 0, input.data() + at, block);
        buffer.copyFrom(1, 0, input.data() + at, block);
        at = (at + static_cast<std::size_t>(block)) % (input.size() - static_cast<std::size_t>(block));
        processor.processBlock(buffer, midi);
    }

    /** The block just played, for the benchmark to keep alive. */
    const float* output() const { return buffer.getReadPointer(0); }

private:
    int block;
    std::vector<float> input = noiseInput();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::size_t at = 0;
};

/** Plays a recording of the benchmark's own through a whole processor, one block a call on every channel of
    `source`, and round again at the end (its length a whole number of blocks). */
class BufferFeed
{
public:
    BufferFeed(juce::AudioBuffer<float> source, int blockSize)
        : block(blockSize), source(std::move(source)), buffer(this->source.getNumChannels(), blockSize)
    {
    }

    void operator()(juce::AudioProcessor& processor)
    {
        for (int c = 0; c < source.getNumChannels(); ++c)
            buffer.copyFrom(c, 0, source, c, at, block);
        at = (at + block) % source.getNumSamples();
        processor.processBlock(buffer, midi);
    }

    /** The block just played, for the benchmark to keep alive. */
    const float* output() const { return buffer.getReadPointer(0); }

private:
    int block;
    juce::AudioBuffer<float> source;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int at = 0;
};

/** Sets a parameter of `tree` by ID to a value in its own units, as a host would. */
inline void setParameter(juce::AudioProcessorValueTreeState& tree, const char* id, float plain)
{
    auto* parameter = tree.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

} // namespace tolvane::bench
