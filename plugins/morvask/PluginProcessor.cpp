#include "plugins/morvask/PluginProcessor.h"

#include "pedal/state/MixLawHooks.h"
#include "pedal/state/PedalParams.h"

#include <cmath>

namespace morvask
{

MorvaskAudioProcessor::MorvaskAudioProcessor()
    : PedalProcessor({"Morvask", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      0.1},
                     tolvane::pedal::MonoFold::average)
{
}

MorvaskAudioProcessor::~MorvaskAudioProcessor() = default;

const tolvane::pedal::migrations::MixLaw& MorvaskAudioProcessor::mixLaw()
{
    static const tolvane::pedal::migrations::MixLaw law{{tolvane::pedal::idText(Param::mix)}, 0.0};
    return law;
}

void MorvaskAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.prepare(sampleRate, maxBlock);
}

void MorvaskAudioProcessor::readBlockParams() noexcept
{
    auto& e = engine;
    e.interval = static_cast<std::int32_t>(std::lround(blockValue(Param::interval)));
    e.glide = blockValue(Param::glide);
    e.detune = blockValue(Param::detune);
    e.filter = blockValue(Param::filter);
    e.mix = blockValue(Param::mix);
    e.voiceMode = blockIndex(Param::voice);
    e.dirMode = blockIndex(Param::dir);
    // One output has no stereo field to spread over.
    e.spread = getTotalNumOutputChannels() >= 2 ? blockValue(Param::spread) : 0.0f;
    e.setUpBlock();
}

void MorvaskAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    engine.process(inL, inR, outL, outR, n);
}

tolvane::pedal::StateHooks MorvaskAudioProcessor::stateHooks()
{
    return tolvane::pedal::mixLawHooks(mixLaw());
}

} // namespace morvask
