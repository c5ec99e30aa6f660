#include "plugins/gaudril/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

namespace gaudril
{

GaudrilAudioProcessor::GaudrilAudioProcessor()
    : PedalProcessor({"Gaudril", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                      tolvane::pedal::BypassMode::dryCopy, 12.0},
                     tolvane::pedal::MonoFold::average)
{
}

GaudrilAudioProcessor::~GaudrilAudioProcessor() = default;

void GaudrilAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    reverb.prepare(sampleRate, maxBlock);
}

void GaudrilAudioProcessor::readBlockParams() noexcept
{
    reverb.decay = blockValue(Param::decay);
    reverb.damp = blockValue(Param::damp);
    reverb.bloom = blockValue(Param::bloom);
    reverb.diffusion = blockValue(Param::diffusion);
    reverb.tone = blockValue(Param::tone);
    reverb.mix = blockValue(Param::mix);
    reverb.freeze = blockValue(Param::freeze) > 0.5f;
    reverb.killDry = blockValue(Param::killdry) > 0.5f;
    reverb.holdMode = blockIndex(Param::hold);
    reverb.touchMode = blockIndex(Param::touch);
    reverb.voidMode = blockIndex(Param::voidMode);
}

void GaudrilAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    reverb.process(inL, inR, outL, outR, n);
}

} // namespace gaudril
