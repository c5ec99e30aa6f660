#include "plugins/walbine/PluginProcessor.h"

#include "pedal/PedalParams.h"

#include <cmath>

namespace walbine
{

float TrimRamp::gainOf(float db) noexcept
{
    if (!std::isfinite(db) || db <= -100.0f)
        return 0.0f;
    return std::pow(10.0f, db / 20.0f);
}

void TrimRamp::setTarget(float gain) noexcept
{
    if (std::abs(gain - target) <= 1.0e-6f * std::max(1.0f, std::abs(target)))
        return;
    target = gain;
    if (length <= 0)
    {
        current = gain;
        remaining = 0;
        return;
    }
    remaining = length;
    stepSize = (target - current) / static_cast<float>(length);
}

void TrimRamp::apply(float* const* channels, int count, int start, int n) noexcept
{
    int i = 0;
    for (; i < n && remaining > 0; ++i)
    {
        current = --remaining == 0 ? target : current + stepSize;
        for (int c = 0; c < count; ++c)
            channels[c][start + i] *= current;
    }
    if (i < n && current != 1.0f)
        for (int c = 0; c < count; ++c)
            juce::FloatVectorOperations::multiply(channels[c] + start + i, current, n - i);
}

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
    trimGain.length = sampleRate > 0.0 ? static_cast<int>(std::floor(0.02 * sampleRate)) : 0;
    trimGain.current = trimGain.target = TrimRamp::gainOf(rawValue(Param::trim).load());
    trimGain.remaining = 0;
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
