#include "plugins/walbine/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <cmath>

namespace walbine
{

WalbineAudioProcessor::WalbineAudioProcessor()
    : PedalShell({"Walbine", TOLVANE_PEDAL_VERSION, kParams,
                  tolvane::pedal::makePrograms(kParams, walbine_ui::kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 2.0},
                 tolvane::pedal::MonoFold::left)
{
}

WalbineAudioProcessor::~WalbineAudioProcessor() = default;

void WalbineAudioProcessor::publish() noexcept
{
    const WalbineEngine& e = engine();
    shown.breathGain.store(e.breathGainNow(), std::memory_order_relaxed);
    shown.rateSmoothed.store(e.rateSmoothed(), std::memory_order_relaxed);
    shown.floodAmount.store(e.floodAmount(), std::memory_order_relaxed);
    shown.swell.store(e.swell(), std::memory_order_relaxed);
}

void WalbineAudioProcessor::prepared(double sampleRate, int)
{
    // The ramp follows the rate the host gave: none at all for a rate of 0.
    trimGain.prepare(sampleRate, rawValue(Param::trim).load());
    publish();
}

void WalbineAudioProcessor::readParams(WalbineEngine::Params& p) noexcept
{
    p.rate = blockValue(Param::rate);
    p.depth = blockValue(Param::depth);
    p.breath = blockValue(Param::breath);
    p.width = getTotalNumOutputChannels() >= 2 ? blockValue(Param::width) : 0.0f;
    p.tone = blockValue(Param::tone);
    p.mix = blockValue(Param::mix);
    p.voices = blockIndex(Param::voices);
    p.character = blockIndex(Param::character);
    p.shape = blockIndex(Param::shape);
    p.btime = blockIndex(Param::btime);
    p.flood = blockValue(Param::flood) > 0.5f;
    trimGain.setTarget(TrimRamp::gainOf(blockValue(Param::trim)));
}

void WalbineAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    publish();
    trimGain.apply(buffer.getArrayOfWritePointers(), std::min(channels, buffer.getNumChannels()), start, n);
}

} // namespace walbine
