#include "plugins/morvask/PluginProcessor.h"

#include "pedal/state/MixLawHooks.h"
#include "pedal/state/PedalParams.h"

#include <cmath>

namespace morvask
{

MorvaskAudioProcessor::MorvaskAudioProcessor()
    : PedalShell({"Morvask", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 0.1},
                 tolvane::pedal::MonoFold::average)
{
}

MorvaskAudioProcessor::~MorvaskAudioProcessor() = default;

const tolvane::pedal::migrations::MixLaw& MorvaskAudioProcessor::mixLaw()
{
    static const tolvane::pedal::migrations::MixLaw law{{tolvane::pedal::idText(Param::mix)}, 0.0};
    return law;
}

void MorvaskAudioProcessor::prepared(double sampleRate, int maxBlock)
{
    juce::ignoreUnused(sampleRate, maxBlock);
    // Preparing brings the voices back to unison; the face follows at once.
    published.ratio.store(engine().displayRatio(), std::memory_order_relaxed);
}

void MorvaskAudioProcessor::readParams(Params& p) noexcept
{
    p.interval = static_cast<std::int32_t>(std::lround(blockValue(Param::interval)));
    p.glide = blockValue(Param::glide);
    p.detune = blockValue(Param::detune);
    p.filter = blockValue(Param::filter);
    p.mix = blockValue(Param::mix);
    p.voiceMode = blockIndex(Param::voice);
    p.dirMode = blockIndex(Param::dir);
    // One output has no stereo field to spread over.
    p.spread = getTotalNumOutputChannels() >= 2 ? blockValue(Param::spread) : 0.0f;
}

void MorvaskAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    juce::ignoreUnused(buffer, channels, start, n);
    published.ratio.store(engine().displayRatio(), std::memory_order_relaxed);
}

tolvane::pedal::StateHooks MorvaskAudioProcessor::stateHooks()
{
    return tolvane::pedal::mixLawHooks(mixLaw());
}

} // namespace morvask
