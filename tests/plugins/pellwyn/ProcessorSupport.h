#pragma once

#include "plugins/pellwyn/PluginProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tolvane::test::pellwyn_processor
{
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** A processor with the given buses, prepared as the wrapper does; `standalone` builds it as the stand-alone
    program would (the wrapper type is read at construction). */
inline std::unique_ptr<pellwyn::PellwynAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false)
{
    if (standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<pellwyn::PellwynAudioProcessor>();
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
inline void setParam(pellwyn::PellwynAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

inline float param(const pellwyn::PellwynAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

/** Runs `left`/`right` through the processor in blocks of 64 (the buffer holds max(ins, outs) channels) and
    returns the output channels. */
inline std::vector<std::vector<float>>
run(pellwyn::PellwynAudioProcessor& p, const std::vector<float>& left, const std::vector<float>& right)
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
        p.processBlock(buffer, midi);
        for (std::size_t c = 0; c < out.size(); ++c)
            std::copy_n(buffer.getReadPointer(int(c)), n, out[c].begin() + long(start));
    }
    return out;
}

} // namespace tolvane::test::pellwyn_processor
