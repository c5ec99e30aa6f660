#include "plugins/quasmel/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/processor/HostTempo.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace quasmel
{

QuasmelAudioProcessor::QuasmelAudioProcessor()
    : PedalProcessor({"Quasmel", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      25.0},
                     tolvane::pedal::MonoFold::left)
{
}

QuasmelAudioProcessor::~QuasmelAudioProcessor() = default;

void QuasmelAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.mix = rawValue(Param::mix).load();
    engine.wash = rawValue(Param::wash).load();
    const float burn = std::clamp(rawValue(Param::burnw).load(), 0.0f, 1.0f);
    engine.burnMix = std::pow(burn, 0.8f);
    engine.prepare(tolvane::dsp::usableRate(sampleRate), maxBlock);
}

void QuasmelAudioProcessor::readBlockParams() noexcept
{
    QuasmelEngine& e = engine;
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

    const auto hostBpm = tolvane::pedal::trustedHostBpm(getPlayHead());
    const bool fromHost = hostBpm.has_value();
    const double bpm = hostBpm.value_or(static_cast<double>(blockValue(Param::tempo)));
    e.bpm = bpm;
    publishedTempo.store(static_cast<float>(bpm), std::memory_order_relaxed);
    publishedHostTempo.store(fromHost, std::memory_order_relaxed);
}

void QuasmelAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    engine.process(inL, inR, outL, outR, n);
    publishedMeter.store(std::min(1.0f, std::sqrt(std::max(0.0f, engine.meter())) / 0.3f), std::memory_order_relaxed);
    const double period = engine.period();
    publishedPass.store(period > 1.0 ? static_cast<float>(std::min(1.0, engine.cyclePhase() / period)) : 0.0f,
                        std::memory_order_relaxed);
    publishedDuck.store(engine.duckGain(), std::memory_order_relaxed);
    publishedFlash.store(engine.flash(), std::memory_order_relaxed);
}

void QuasmelAudioProcessor::onBypassedBlock() noexcept
{
    publishedDuck.store(1.0f, std::memory_order_relaxed);
    publishedFlash.store(0.0f, std::memory_order_relaxed);
}

} // namespace quasmel
