#include "plugins/halvenor/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/state/PedalParams.h"

namespace halvenor
{

HalvenorAudioProcessor::HalvenorAudioProcessor()
    : PedalProcessor({"Halvenor", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      30.0})
{
    bank->fill(engine.views);
}

HalvenorAudioProcessor::~HalvenorAudioProcessor() = default;

void HalvenorAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.prepare(tolvane::dsp::usableRate(sampleRate), maxBlock);
}

void HalvenorAudioProcessor::readBlockParams() noexcept
{
    auto& p = engine.params;
    p.attendance = blockValue(Param::attendance);
    p.tipped = blockValue(Param::tipped);
    p.mix = blockValue(Param::mix);
    p.clap = blockValue(Param::clap) > 0.5f;
    p.scene = blockIndex(Param::scene);
}

void HalvenorAudioProcessor::renderStereo(const float* inLeft, const float* inRight, float* left, float* right,
                                          int n) noexcept
{
    engine.process(inLeft, inRight, left, right, n);
}

} // namespace halvenor
