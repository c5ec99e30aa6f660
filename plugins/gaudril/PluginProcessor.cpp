#include "plugins/gaudril/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

namespace gaudril
{

GaudrilAudioProcessor::GaudrilAudioProcessor()
    : PedalShell({"Gaudril", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 12.0},
                 tolvane::pedal::MonoFold::average)
{
}

GaudrilAudioProcessor::~GaudrilAudioProcessor() = default;

void GaudrilAudioProcessor::readParams(GaudrilEngine::Params& record) noexcept
{
    record.decay = blockValue(Param::decay);
    record.damp = blockValue(Param::damp);
    record.bloom = blockValue(Param::bloom);
    record.diffusion = blockValue(Param::diffusion);
    record.tone = blockValue(Param::tone);
    record.mix = blockValue(Param::mix);
    record.freeze = blockValue(Param::freeze) > 0.5f;
    record.killDry = blockValue(Param::killdry) > 0.5f;
    record.holdMode = static_cast<GaudrilEngine::Hold>(blockIndex(Param::hold));
    record.touchMode = static_cast<GaudrilEngine::Touch>(blockIndex(Param::touch));
    record.voidMode = static_cast<GaudrilEngine::Void>(blockIndex(Param::voidMode));
}

} // namespace gaudril
