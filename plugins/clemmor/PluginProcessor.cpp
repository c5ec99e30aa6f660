#include "plugins/clemmor/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

namespace clemmor
{

ClemmorAudioProcessor::ClemmorAudioProcessor()
    : PedalProcessor({"The Clemmor", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      12.0})
{
}

ClemmorAudioProcessor::~ClemmorAudioProcessor() = default;

void ClemmorAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.prepare(sampleRate, maxBlock);
}

void ClemmorAudioProcessor::readBlockParams() noexcept
{
    engine.params.regret = blockValue(Param::regret);
    engine.params.panick = blockValue(Param::panick);
}

void ClemmorAudioProcessor::renderStereo(const float* inLeft, const float* inRight, float* left, float* right,
                                         int n) noexcept
{
    engine.process(inLeft, inRight, left, right, n);
}

} // namespace clemmor
