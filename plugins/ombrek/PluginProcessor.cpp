#include "plugins/ombrek/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/processor/HostTempo.h"
#include "pedal/state/MixLawHooks.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ombrek
{

OmbrekAudioProcessor::OmbrekAudioProcessor()
    : PedalShell({"Ombrek", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 25.0},
                 tolvane::pedal::MonoFold::left)
{
}

OmbrekAudioProcessor::~OmbrekAudioProcessor() = default;

const tolvane::pedal::migrations::MixLaw& OmbrekAudioProcessor::mixLaw()
{
    static const tolvane::pedal::migrations::MixLaw law{};
    return law;
}

void OmbrekAudioProcessor::preparing(double, int)
{
    // The engine's reset starts its smoothed mix and wash from the record.
    primeParams();
}

void OmbrekAudioProcessor::readParams(OmbrekEngine::Params& p) noexcept
{
    p.fault = blockValue(Param::fault);
    p.settle = blockValue(Param::settle);
    p.erode = blockValue(Param::erode);
    p.wash = blockValue(Param::wash);
    p.feed = blockValue(Param::feed);
    p.mix = blockValue(Param::mix);
    p.shift = blockIndex(Param::shift);
    p.fail = blockIndex(Param::fail);
    p.duck = blockIndex(Param::duck);

    const double bpm = blockTempo(static_cast<double>(blockValue(Param::tempo)), shown);
    p.bpm = bpm;
}

void OmbrekAudioProcessor::afterRender(juce::AudioBuffer<float>&, int, int, int) noexcept
{
    const OmbrekEngine& e = engine();
    shown.wetLevel.store(std::min(1.0f, std::sqrt(std::max(0.0f, e.wetPower())) / 0.3f), std::memory_order_relaxed);
    shown.beatPhase.store(e.beatPhase(), std::memory_order_relaxed);
    shown.duckGain.store(e.duckGain(), std::memory_order_relaxed);
    shown.beatPulse.store(e.beatPulse(), std::memory_order_relaxed);
}

void OmbrekAudioProcessor::onBypassedBlock() noexcept
{
    shown.duckGain.store(1.0f, std::memory_order_relaxed);
    shown.beatPulse.store(0.0f, std::memory_order_relaxed);
}

tolvane::pedal::StateHooks OmbrekAudioProcessor::stateHooks()
{
    return tolvane::pedal::mixLawHooks(mixLaw());
}

} // namespace ombrek
