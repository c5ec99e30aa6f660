#pragma once

#include "plugins/stennor/PluginProcessor.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace stennor::test
{

inline double noteHz (double note, double a4 = 440.0)
{
    return a4 * std::exp2 ((note - 69.0) / 12.0);
}

/** `seconds` of a steady sine at `hz` with the given peak. */
inline std::vector<float> sine (double hz, double rate, double seconds, double peak = 0.4)
{
    std::vector<float> x ((std::size_t) std::llround (seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (peak * std::sin (2.0 * std::numbers::pi * hz * (double) i / rate));
    return x;
}

/** Sets a parameter in its own units (a choice by index, a switch as 0 or 1), as a host or the face would. */
inline void setParameter(StennorAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A processor with the layout `inputs` -> `outputs` (1 or 2 each), prepared at `rate` for `block` samples. */
inline std::unique_ptr<StennorAudioProcessor>
makeProcessor(double rate = 48000.0, int block = 128, int inputs = 2, int outputs = 2)
{
    auto processor = std::make_unique<StennorAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
    return processor;
}

/** What came out of a render, channel by channel. */
struct Rendered
{
    std::vector<float> left, right;
};

/** Runs `left` (and `right`, or `left` again when empty) through the processor in blocks of `block` samples, on a
    buffer with as many channels as the wider bus. Before each block `beforeBlock` (when set) receives the index of
    the block's first sample. Channels beyond the inputs start each block holding junk, as a host may leave them. */
inline Rendered render(StennorAudioProcessor& processor,
                       const std::vector<float>& left,
                       const std::vector<float>& right = {},
                       int block = 128,
                       const std::function<void(std::size_t)>& beforeBlock = {})
{
    const int inputs = processor.getTotalNumInputChannels();
    const int channels = std::max (inputs, processor.getTotalNumOutputChannels());
    const auto& second = right.empty() ? left : right;
    Rendered out;
    out.left.resize (left.size());
    out.right.resize (left.size());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (std::size_t pos = 0; pos < left.size(); pos += (std::size_t) block)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) block, left.size() - pos);
        if (beforeBlock)
            beforeBlock (pos);
        buffer.setSize (channels, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, left[pos + (std::size_t) i]);
            if (channels > 1)
                buffer.setSample (1, i, inputs > 1 ? second[pos + (std::size_t) i] : 0.123f);
        }
        processor.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            out.left[pos + (std::size_t) i] = buffer.getSample (0, i);
            out.right[pos + (std::size_t) i] = buffer.getSample (channels > 1 ? 1 : 0, i);
        }
    }
    return out;
}

/** The strongest frequency of `x[from, from + length)` between `lowHz` and `highHz` (Goertzel scan, refined to
    0.01 Hz). */
inline double strongestHz (const std::vector<float>& x, std::size_t from, std::size_t length, double rate,
                           double lowHz, double highHz)
{
    const auto power = [&] (double hz)
    {
        const double w = 2.0 * std::numbers::pi * hz / rate;
        const double coefficient = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = from; i < from + length && i < x.size(); ++i)
        {
            const double s = x[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    };
    double best = lowHz;
    for (double step : { 1.0, 0.1, 0.01 })
    {
        const double from0 = step == 1.0 ? lowHz : best - 10.0 * step;
        const double to0 = step == 1.0 ? highHz : best + 10.0 * step;
        double bestPower = -1.0;
        for (double hz = from0; hz <= to0; hz += step)
            if (const double p = power (hz); p > bestPower)
                bestPower = p, best = hz;
    }
    return best;
}

} // namespace stennor::test
