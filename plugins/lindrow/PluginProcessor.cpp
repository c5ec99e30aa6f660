#include "plugins/lindrow/PluginProcessor.h"

#include "pedal/state/MixLawHooks.h"
#include "pedal/state/PedalParams.h"

namespace lindrow
{

LindrowAudioProcessor::LindrowAudioProcessor()
    : PedalProcessor({"Lindrow", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      8.0},
                     tolvane::pedal::MonoFold::left)
{
}

LindrowAudioProcessor::~LindrowAudioProcessor() = default;

const tolvane::pedal::migrations::MixLaw& LindrowAudioProcessor::mixLaw()
{
    static const tolvane::pedal::migrations::MixLaw law{{tolvane::pedal::idText(Param::mix)}, 0.0};
    return law;
}

void LindrowAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.prepare(sampleRate, maxBlock);
}

void LindrowAudioProcessor::readBlockParams() noexcept
{
    LindrowEngine::Params& p = engine.params;
    p.listen = blockValue(Param::listen);
    p.answer = blockValue(Param::answer);
    p.swell = blockValue(Param::swell);
    p.space = blockValue(Param::space);
    p.duck = blockValue(Param::duck);
    p.mix = blockValue(Param::mix);
    p.mode = static_cast<float>(blockIndex(Param::mode));
    p.speed = static_cast<float>(blockIndex(Param::speed));
    p.tail = static_cast<float>(blockIndex(Param::tail));
    p.echo = static_cast<float>(blockIndex(Param::echo));
}

void LindrowAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    engine.process(inL, inR, outL, outR, n);
}

tolvane::pedal::StateHooks LindrowAudioProcessor::stateHooks()
{
    return tolvane::pedal::mixLawHooks(mixLaw());
}

} // namespace lindrow
