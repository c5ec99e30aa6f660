#include "plugins/vornish/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

namespace vornish
{

VornishAudioProcessor::VornishAudioProcessor()
    : PedalProcessor({"The Vornish", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      0.0})
{
}

VornishAudioProcessor::~VornishAudioProcessor() = default;

void VornishAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.prepare(sampleRate, maxBlock);
    meterLevel.store(0.0f, std::memory_order_relaxed);
}

void VornishAudioProcessor::renderStereo(const float* inLeft, const float* inRight, float* left, float* right,
                                         int n) noexcept
{
    engine.process(inLeft, inRight, left, right, n);
    meterLevel.store(engine.level(), std::memory_order_relaxed);
}

void VornishAudioProcessor::onBypassedBlock() noexcept
{
    engine.silence();
    meterLevel.store(0.0f, std::memory_order_relaxed);
}

} // namespace vornish
