#include "plugins/frastel/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace frastel
{

FrastelAudioProcessor::FrastelAudioProcessor()
    : PedalProcessor({"Frastel", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, frastel_ui::kFactoryPresets),
                      tolvane::pedal::BypassMode::dryCopy, 1.0},
                     tolvane::pedal::MonoFold::left)
{
}

FrastelAudioProcessor::~FrastelAudioProcessor() = default;

FaceReadings FrastelAudioProcessor::faceReadings() const noexcept
{
    return {publishedRotorRate.load(std::memory_order_relaxed), publishedColor.load(std::memory_order_relaxed),
            publishedBraidRate.load(std::memory_order_relaxed)};
}

void FrastelAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.prepare(sampleRate, maxBlock);
    // The glide's length follows the rate the host gave: without one, trim changes apply at once.
    trimGain.prepare(sampleRate, rawValue(Param::trim).load());
    publishedRotorRate.store(engine.rotorRate, std::memory_order_relaxed);
    publishedColor.store(engine.smoothedColor.value, std::memory_order_relaxed);
    publishedBraidRate.store(engine.braidRate, std::memory_order_relaxed);
}

void FrastelAudioProcessor::readBlockParams() noexcept
{
    FrastelEngine& e = engine;
    e.rate = blockValue(Param::rate);
    e.depth = blockValue(Param::depth);
    e.color = blockValue(Param::color);
    e.width = getTotalNumOutputChannels() < 2 ? 0.0f : blockValue(Param::width);
    e.tone = blockValue(Param::tone);
    e.mix = blockValue(Param::mix);
    e.mode = static_cast<float>(blockIndex(Param::mode));
    e.colorVoice = static_cast<float>(blockIndex(Param::colorvoice));
    e.character = static_cast<float>(blockIndex(Param::character));
    e.shape = static_cast<float>(blockIndex(Param::shape));
    e.ramp = blockValue(Param::ramp) > 0.5f;
    e.bloom = blockValue(Param::bloom) > 0.5f;

    trimGain.setTarget(tolvane::pedal::TrimRamp::gainOf(blockValue(Param::trim)));
}

void FrastelAudioProcessor::renderStereo(
    const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept
{
    engine.process(inLeft, inRight, left, right, n);
    publishedRotorRate.store(engine.rotorRate, std::memory_order_relaxed);
    publishedColor.store(engine.smoothedColor.value, std::memory_order_relaxed);
    publishedBraidRate.store(engine.braidRate, std::memory_order_relaxed);
}

void FrastelAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    trimGain.apply(buffer.getArrayOfWritePointers(), std::min(channels, buffer.getNumChannels()), start, n);
}

} // namespace frastel
