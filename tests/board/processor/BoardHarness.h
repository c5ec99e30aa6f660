#pragma once

// A headless harness for the board: stand-in stages with known arithmetic, amps with a known block, and the calls
// a host makes (bus set-up, prepare, blocks, parameter changes).

#include "board/BoardProcessor.h"
#include "tests/amp/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace board::test
{

/** A stage whose output is gain x input + offset on both channels, with counters of what the board did with it.
    `nanAtCall` (counted over process calls) writes one NaN into the left output at sample 10. */
class FakeStage final : public quorrel_engines::EngineAdapter
{
public:
    FakeStage(float gainToApply = 1.0f, float offsetToAdd = 0.0f) : gain(gainToApply), offset(offsetToAdd) {}

    void prepare(double rate, int) override { preparedRate = rate; }
    void reset() noexcept override { ++resets; }
    void set(float, float, float) noexcept override { ++sets; }
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override
    {
        ++calls;
        samples += n;
        lastLength = n;
        for (int j = 0; j < n; ++j)
        {
            outL[j] = gain * inL[j] + offset;
            outR[j] = gain * inR[j] + offset;
        }
        if (calls == nanAtCall && n > 10)
            outL[10] = std::numeric_limits<float>::quiet_NaN();
    }

    float gain, offset;
    double preparedRate = 0.0;
    int resets = 0, sets = 0, calls = 0, lastLength = 0, nanAtCall = -1;
    long long samples = 0;
};

/** An amp whose block is `shape` applied in place (a model must still sit in rig A for the board to run it). */
class ScriptedAmp final : public vantrel::VantrelProcessor
{
public:
    ScriptedAmp() : vantrel::VantrelProcessor(Edition::board) {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocks;
        if (shape)
            shape(buffer.getWritePointer(0), buffer.getWritePointer(1), buffer.getNumSamples());
    }

    std::function<void(float*, float*, int)> shape;
    int blocks = 0;
};

/** Sets a board parameter by its plain value through the parameter object (listeners told). */
inline void setParam(BoardProcessor& b, const juce::String& id, float value)
{
    auto* parameter = b.parameters.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline void engage(BoardProcessor& b, int pedal, bool on = true)
{
    setParam(b, juce::String(kPedals[static_cast<std::size_t>(pedal)].id) + "_on", on ? 1.0f : 0.0f);
}

/** Puts a stand-in in place of stage `index`; returns it. */
inline FakeStage* swapStage(BoardProcessor& b, int index, float gain = 1.0f, float offset = 0.0f)
{
    auto stage = std::make_unique<FakeStage>(gain, offset);
    FakeStage* raw = stage.get();
    b.stages[static_cast<std::size_t>(index)] = std::move(stage);
    return raw;
}

/** Prepares the board like a host: bus layout, then prepareToPlay. */
inline void prepare(BoardProcessor& b, double rate = 48000.0, int block = 256, int inputs = 2)
{
    b.setPlayConfigDetails(inputs, 2, rate, block);
    b.prepareToPlay(rate, block);
}

/** Plays `left`/`right` through the board in blocks of `block`; returns both output channels, concatenated. */
struct Rendered
{
    std::vector<float> left, right;
};

inline Rendered play(BoardProcessor& b,
                     const std::vector<float>& left,
                     const std::vector<float>& right,
                     int block,
                     const std::function<void(int)>& beforeBlock = {})
{
    Rendered out;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const int total = static_cast<int>(left.size());
    for (int start = 0, index = 0; start < total; start += block, ++index)
    {
        if (beforeBlock)
            beforeBlock(index);
        const int n = std::min(block, total - start);
        buffer.setSize(2, n, false, false, true);
        for (int j = 0; j < n; ++j)
        {
            buffer.setSample(0, j, left[static_cast<std::size_t>(start + j)]);
            buffer.setSample(1, j, right[static_cast<std::size_t>(start + j)]);
        }
        b.processBlock(buffer, midi);
        for (int j = 0; j < n; ++j)
        {
            out.left.push_back(buffer.getSample(0, j));
            out.right.push_back(buffer.getSample(1, j));
        }
    }
    return out;
}

inline std::vector<float> constant(int n, float value)
{
    return std::vector<float>(static_cast<std::size_t>(n), value);
}

inline std::vector<float> sine(int n, double hz, float amplitude, double rate = 48000.0)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return v;
}

} // namespace board::test
