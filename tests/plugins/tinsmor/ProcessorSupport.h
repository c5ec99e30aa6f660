#pragma once

#include "plugins/tinsmor/PluginProcessor.h"

#include <memory>
#include <vector>

namespace tolvane::test::tinsmor_processor
{
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** A processor with the given buses, prepared as the wrapper does; `standalone` builds it as the stand-alone
    program would (the wrapper type is read at construction). */
inline std::unique_ptr<tinsmor::TinsmorAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false)
{
    if (standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<tinsmor::TinsmorAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    p->setBusesLayout(layout);
    p->setRateAndBufferSizeDetails(kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    return p;
}

/** Sets a parameter by ID to a value in its own units. */
inline void setParam(juce::AudioProcessor& p, const char* id, float plain)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(
        dynamic_cast<tinsmor::TinsmorAudioProcessor&>(p).apvts.getParameter(id));
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

inline float param(const tinsmor::TinsmorAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

/** Runs `left`/`right` through the processor in blocks (the buffer holds max(ins, outs) channels); returns the
    output channels. `bypassed` sends the blocks through `processBlockBypassed`. */
inline std::vector<std::vector<float>> run(tinsmor::TinsmorAudioProcessor& p,
                                           const std::vector<float>& left,
                                           const std::vector<float>& right,
                                           bool bypassed = false)
{
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    std::vector<std::vector<float>> out(std::size_t(p.getTotalNumOutputChannels()), std::vector<float>(left.size()));
    juce::AudioBuffer<float> buffer(channels, kBlock);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < left.size(); start += kBlock)
    {
        const int n = int(std::min<std::size_t>(kBlock, left.size() - start));
        buffer.setSize(channels, n, false, false, true);
        buffer.copyFrom(0, 0, left.data() + start, n);
        if (channels > 1)
            buffer.copyFrom(1, 0, right.data() + start, n);
        if (bypassed)
            p.processBlockBypassed(buffer, midi);
        else
            p.processBlock(buffer, midi);
        for (std::size_t c = 0; c < out.size(); ++c)
            std::copy_n(buffer.getReadPointer(int(c)), n, out[c].begin() + long(start));
    }
    return out;
}

} // namespace tolvane::test::tinsmor_processor
