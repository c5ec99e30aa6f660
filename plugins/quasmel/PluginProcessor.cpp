#include "plugins/quasmel/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/processor/HostTempo.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quasmel
{

QuasmelAudioProcessor::QuasmelAudioProcessor()
    : PedalShell({"Quasmel", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 25.0},
                 tolvane::pedal::MonoFold::left)
{
}

QuasmelAudioProcessor::~QuasmelAudioProcessor() = default;

void QuasmelAudioProcessor::preparing(double, int)
{
    // The engine's reset starts its smoothed burn, smoke and mix from the record.
    primeParams();
}

void QuasmelAudioProcessor::readParams(QuasmelEngine::Params& e) noexcept
{
    e.bed = blockIndex(Param::bed);
    const float burn = std::clamp(blockValue(Param::burnw), 0.0f, 1.0f);
    e.burnMix = std::pow(burn, 0.8f);
    e.burnDepth = std::pow(burn, 1.1f);
    e.wash = blockValue(Param::wash);
    e.feed = blockValue(Param::feed);
    e.mix = blockValue(Param::mix);
    e.dryburn = blockValue(Param::dryburn);
    e.shift = blockIndex(Param::shift);
    e.weight = blockIndex(Param::weight);
    e.duck = blockIndex(Param::duck);

    const double bpm = blockTempo(static_cast<double>(blockValue(Param::tempo)), shown);
    e.bpm = bpm;
}

void QuasmelAudioProcessor::afterRender(juce::AudioBuffer<float>&, int, int, int) noexcept
{
    const QuasmelEngine& e = engine();
    shown.meter.store(std::min(1.0f, std::sqrt(std::max(0.0f, e.meter())) / 0.3f), std::memory_order_relaxed);
    const double period = e.period();
    shown.pass.store(period > 1.0 ? static_cast<float>(std::min(1.0, e.cyclePhase() / period)) : 0.0f,
                     std::memory_order_relaxed);
    shown.duckGain.store(e.duckGain(), std::memory_order_relaxed);
    shown.flash.store(e.flash(), std::memory_order_relaxed);
}

void QuasmelAudioProcessor::onBypassedBlock() noexcept
{
    shown.duckGain.store(1.0f, std::memory_order_relaxed);
    shown.flash.store(0.0f, std::memory_order_relaxed);
}

} // namespace quasmel
