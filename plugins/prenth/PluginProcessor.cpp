#include "plugins/prenth/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <algorithm>

namespace prenth
{

PrenthAudioProcessor::PrenthAudioProcessor()
    : PedalShell({"Prenth", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 10.0},
                 tolvane::pedal::MonoFold::left)
{
}

PrenthAudioProcessor::~PrenthAudioProcessor() = default;

void PrenthAudioProcessor::readParams(PrenthEngine::Params& p) noexcept
{
    p.pitch = blockValue(Param::pitch);
    p.second = blockValue(Param::second);
    p.track = blockValue(Param::track);
    p.warp = blockValue(Param::warp);
    p.warmth = blockValue(Param::warmth);
    p.mix = blockValue(Param::mix);
    p.range = blockIndex(Param::range);
    p.secmode = blockIndex(Param::secmode);
    p.voice = blockIndex(Param::voice);
    p.magic = blockValue(Param::magic) > 0.5f;
}

void PrenthAudioProcessor::afterRender(juce::AudioBuffer<float>&, int, int, int) noexcept
{
    const PrenthEngine& e = engine();
    shown.centsA.store(e.cents(), std::memory_order_relaxed);
    shown.centsB.store(e.secondCents(), std::memory_order_relaxed);
    shown.level.store(std::min(1.0f, 1.8f * e.level()), std::memory_order_relaxed);
    shown.magic.store(e.params().magic, std::memory_order_relaxed);
}

void PrenthAudioProcessor::onBypassedBlock() noexcept
{
    shown.level.store(0.0f, std::memory_order_relaxed);
}

} // namespace prenth
