#include "plugins/tinsmor/PluginProcessor.h"

namespace tinsmor
{

juce::AudioProcessorEditor* TinsmorAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

} // namespace tinsmor
