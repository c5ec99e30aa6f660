#include "plugins/ombrek/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/processor/HostTempo.h"
#include "pedal/state/MixLawHooks.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace ombrek
{

OmbrekAudioProcessor::OmbrekAudioProcessor()
    : PedalProcessor({"Ombrek", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      25.0},
                     tolvane::pedal::MonoFold::left)
{
}

OmbrekAudioProcessor::~OmbrekAudioProcessor() = default;

const tolvane::pedal::migrations::MixLaw& OmbrekAudioProcessor::mixLaw()
{
    static const tolvane::pedal::migrations::MixLaw law{};
    return law;
}

void OmbrekAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.params.mix = rawValue(Param::mix).load();
    engine.params.wash = rawValue(Param::wash).load();
    engine.prepare(tolvane::dsp::usableRate(sampleRate), maxBlock);
}

void OmbrekAudioProcessor::readBlockParams() noexcept
{
    OmbrekEngine::Params& p = engine.params;
    p.fault = blockValue(Param::fault);
    p.settle = blockValue(Param::settle);
    p.erode = blockValue(Param::erode);
    p.wash = blockValue(Param::wash);
    p.feed = blockValue(Param::feed);
    p.mix = blockValue(Param::mix);
    p.shift = blockIndex(Param::shift);
    p.fail = blockIndex(Param::fail);
    p.duck = blockIndex(Param::duck);

    const auto hostBpm = tolvane::pedal::trustedHostBpm(getPlayHead());
    const bool fromHost = hostBpm.has_value();
    const double bpm = hostBpm.value_or(static_cast<double>(blockValue(Param::tempo)));
    p.bpm = bpm;
    publishedBpm.store(static_cast<float>(bpm), std::memory_order_relaxed);
    publishedHostTempo.store(fromHost, std::memory_order_relaxed);
}

void OmbrekAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    engine.process(inL, inR, outL, outR, n);
    publishedWet.store(std::min(1.0f, std::sqrt(std::max(0.0f, engine.wetPower())) / 0.3f), std::memory_order_relaxed);
    publishedPhase.store(engine.beatPhase(), std::memory_order_relaxed);
    publishedDuck.store(engine.duckGain(), std::memory_order_relaxed);
    publishedPulse.store(engine.beatPulse(), std::memory_order_relaxed);
}

void OmbrekAudioProcessor::onBypassedBlock() noexcept
{
    publishedDuck.store(1.0f, std::memory_order_relaxed);
    publishedPulse.store(0.0f, std::memory_order_relaxed);
}

tolvane::pedal::StateHooks OmbrekAudioProcessor::stateHooks()
{
    return tolvane::pedal::mixLawHooks(mixLaw());
}

} // namespace ombrek
