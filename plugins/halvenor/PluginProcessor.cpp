#include "plugins/halvenor/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/state/PedalParams.h"

namespace halvenor
{

HalvenorAudioProcessor::HalvenorAudioProcessor()
    : PedalShell({"Halvenor", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 30.0})
{
    bank->fill(mutableEngine().views);
}

HalvenorAudioProcessor::~HalvenorAudioProcessor() = default;

void HalvenorAudioProcessor::readParams(tolvane::halvenor::HalvenorEngine::Params& p) noexcept
{
    p.attendance = blockValue(Param::attendance);
    p.tipped = blockValue(Param::tipped);
    p.mix = blockValue(Param::mix);
    p.clap = blockValue(Param::clap) > 0.5f;
    p.scene = blockIndex(Param::scene);
}

} // namespace halvenor
