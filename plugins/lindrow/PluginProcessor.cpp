#include "plugins/lindrow/PluginProcessor.h"

#include "pedal/state/MixLawHooks.h"
#include "pedal/state/PedalParams.h"

namespace lindrow
{

LindrowAudioProcessor::LindrowAudioProcessor()
    : PedalShell({"Lindrow", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 8.0},
                 tolvane::pedal::MonoFold::left)
{
}

LindrowAudioProcessor::~LindrowAudioProcessor() = default;

const tolvane::pedal::migrations::MixLaw& LindrowAudioProcessor::mixLaw()
{
    static const tolvane::pedal::migrations::MixLaw law{{tolvane::pedal::idText(Param::mix)}, 0.0};
    return law;
}

void LindrowAudioProcessor::readParams(Params& p) noexcept
{
    p.listen = blockValue(Param::listen);
    p.answer = blockValue(Param::answer);
    p.swell = blockValue(Param::swell);
    p.space = blockValue(Param::space);
    p.duck = blockValue(Param::duck);
    p.mix = blockValue(Param::mix);
    p.mode = blockIndex(Param::mode);
    p.speed = blockIndex(Param::speed);
    p.tail = blockIndex(Param::tail);
    p.echo = blockIndex(Param::echo);
}

tolvane::pedal::StateHooks LindrowAudioProcessor::stateHooks()
{
    return tolvane::pedal::mixLawHooks(mixLaw());
}

} // namespace lindrow
