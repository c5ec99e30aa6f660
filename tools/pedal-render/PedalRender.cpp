#include "tools/pedal-render/PedalRender.h"

#include <algorithm>
#include <cmath>

namespace tolvane::render
{

std::unique_ptr<juce::AudioProcessor> makePedal(const PedalEntry& entry, Wrapper wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper == Wrapper::standalone
                                                     ? juce::AudioProcessor::wrapperType_Standalone
                                                     : juce::AudioProcessor::wrapperType_Undefined);
    auto processor = entry.make();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

std::string setUpPedal(juce::AudioProcessor& processor, const PedalSetup& setup)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(setup.monoIn ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(setup.monoOut ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    if (!processor.setBusesLayout(layout))
        return "the pedal does not take that channel layout";
    processor.setRateAndBufferSizeDetails(setup.rate, setup.block);

    if (setup.stateBytes)
        processor.setStateInformation(setup.stateBytes->data(), static_cast<int>(setup.stateBytes->size()));
    if (setup.program)
    {
        if (*setup.program < 0 || *setup.program >= processor.getNumPrograms())
            return "there is no program " + std::to_string(*setup.program);
        processor.setCurrentProgram(*setup.program);
    }
    for (const auto& [id, value] : setup.settings)
    {
        juce::RangedAudioParameter* parameter = nullptr;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
                ranged && ranged->paramID == juce::String(id))
                parameter = ranged;
        if (parameter == nullptr)
            return "the pedal has no parameter " + id;
        const auto range = parameter->getNormalisableRange().getRange();
        const auto plain = static_cast<float>(value);
        if (!std::isfinite(plain) || plain < range.getStart() || plain > range.getEnd())
            return id + " takes values from " + juce::String(range.getStart()).toStdString() + " to " +
                   juce::String(range.getEnd()).toStdString();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    processor.prepareToPlay(setup.rate, setup.block);
    return {};
}

std::vector<std::vector<float>>
renderPedal(juce::AudioProcessor& processor, const std::vector<std::vector<float>>& input, int block)
{
    const int ins = processor.getTotalNumInputChannels();
    const int outs = processor.getTotalNumOutputChannels();
    const int channels = std::max(ins, outs);
    const std::size_t frames = input.empty() ? 0 : input.front().size();
    std::vector<std::vector<float>> output(static_cast<std::size_t>(outs), std::vector<float>(frames));
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), frames - start));
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        for (int c = 0; c < ins; ++c)
        {
            const auto& source = input[std::min<std::size_t>(static_cast<std::size_t>(c), input.size() - 1)];
            buffer.copyFrom(c, 0, source.data() + start, n);
        }
        processor.processBlock(buffer, midi);
        midi.clear();
        for (int c = 0; c < outs; ++c)
            std::copy_n(buffer.getReadPointer(c), n,
                        output[static_cast<std::size_t>(c)].begin() + static_cast<long>(start));
    }
    return output;
}

} // namespace tolvane::render
