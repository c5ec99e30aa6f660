#include "plugins/walbine/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <cmath>

namespace walbine
{

WalbineAudioProcessor::WalbineAudioProcessor()
    : PedalProcessor({"Walbine", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, walbine_ui::kFactoryPresets),
                      tolvane::pedal::BypassMode::dryCopy, 2.0},
                     tolvane::pedal::MonoFold::left)
{
}

WalbineAudioProcessor::~WalbineAudioProcessor() = default;

void WalbineAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    chorus.prepare(sampleRate, maxBlock);
    // The ramp follows the rate the host gave: none at all for a rate of 0.
    trimGain.prepare(sampleRate, rawValue(Param::trim).load());
}

void WalbineAudioProcessor::readBlockParams() noexcept
{
    chorus.rate = blockValue(Param::rate);
    chorus.depth = blockValue(Param::depth);
    chorus.breath = blockValue(Param::breath);
    chorus.width = getTotalNumOutputChannels() >= 2 ? blockValue(Param::width) : 0.0f;
    chorus.tone = blockValue(Param::tone);
    chorus.mix = blockValue(Param::mix);
    chorus.voices = static_cast<float>(blockIndex(Param::voices));
    chorus.character = static_cast<float>(blockIndex(Param::character));
    chorus.shape = static_cast<float>(blockIndex(Param::shape));
    chorus.btime = static_cast<float>(blockIndex(Param::btime));
    chorus.flood = blockValue(Param::flood) > 0.5f ? 1.0f : 0.0f;
    trimGain.setTarget(TrimRamp::gainOf(blockValue(Param::trim)));
}

void WalbineAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    chorus.process(inL, inR, outL, outR, n);
}

void WalbineAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    trimGain.apply(buffer.getArrayOfWritePointers(), std::min(channels, buffer.getNumChannels()), start, n);
}

} // namespace walbine
