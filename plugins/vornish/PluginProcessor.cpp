#include "plugins/vornish/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

namespace vornish
{

VornishAudioProcessor::VornishAudioProcessor()
    : PedalShell({"The Vornish", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 0.0})
{
}

VornishAudioProcessor::~VornishAudioProcessor() = default;

void VornishAudioProcessor::prepared(double sampleRate, int maxBlock)
{
    juce::ignoreUnused(sampleRate, maxBlock);
    shown.meterLevel.store(0.0f, std::memory_order_relaxed);
}

void VornishAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    juce::ignoreUnused(buffer, channels, start, n);
    shown.meterLevel.store(engine().level(), std::memory_order_relaxed);
}

void VornishAudioProcessor::onBypassedBlock() noexcept
{
    mutableEngine().silence();
    shown.meterLevel.store(0.0f, std::memory_order_relaxed);
}

} // namespace vornish
