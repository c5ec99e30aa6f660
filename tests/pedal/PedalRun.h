#pragma once

// Driving a whole pedal processor in a test: made with chosen buses and prepared as the wrapper does, its
// parameters set in their own units, and signals run through it block by block.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tolvane::test::pedal_run
{

/** A processor of type P with the given buses, prepared at `rate` for blocks of `block`; `standalone` builds it
    as the stand-alone program would (the wrapper type is read at construction). */
template <typename P>
std::unique_ptr<P> makeProcessor(const juce::AudioChannelSet& in,
                                 const juce::AudioChannelSet& out,
                                 bool standalone,
                                 double rate,
                                 int block)
{
    if (standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<P>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    EXPECT_TRUE(p->setBusesLayout(layout))
        << "the pedal refused " << in.getDescription() << " -> " << out.getDescription();
    p->setRateAndBufferSizeDetails(rate, block);
    p->prepareToPlay(rate, block);
    return p;
}

/** Sets a parameter of `tree` by ID to a value in its own units, as a host would. */
inline void setParam(juce::AudioProcessorValueTreeState& tree, const char* id, float plain)
{
    auto* parameter = tree.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

/** Runs `left`/`right` through the processor in blocks of `block` (the buffer holds max(ins, outs) channels)
    and returns the output channels. `bypassed` sends the blocks through `processBlockBypassed`. */
inline std::vector<std::vector<float>> run(juce::AudioProcessor& p,
                                           const std::vector<float>& left,
                                           const std::vector<float>& right,
                                           int block,
                                           bool bypassed = false)
{
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    std::vector<std::vector<float>> out(std::size_t(p.getTotalNumOutputChannels()), std::vector<float>(left.size()));
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < left.size(); start += std::size_t(block))
    {
        const int n = int(std::min<std::size_t>(std::size_t(block), left.size() - start));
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

} // namespace tolvane::test::pedal_run
