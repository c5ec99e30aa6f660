#include "plugins/frastel/PluginProcessor.h"

#include "pedal/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace frastel
{

void LinearGain::glideTo(float to) noexcept
{
    if (length < 1)
    {
        jumpTo(to);
        return;
    }
    target = to;
    remaining = length;
    step = (target - current) / static_cast<float>(length);
}

float LinearGain::next() noexcept
{
    if (remaining > 0)
    {
        --remaining;
        current = remaining == 0 ? target : current + step;
    }
    return current;
}

float trimToGain(float db) noexcept
{
    if (!std::isfinite(db))
        return 1.0f;
    return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
}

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
    trimGain.length = std::max(0, static_cast<int>(std::floor(0.02 * sampleRate)));
    trimGain.jumpTo(trimToGain(rawValue(Param::trim).load()));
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

    const float target = trimToGain(blockValue(Param::trim));
    if (std::abs(target - trimGain.target) > std::numeric_limits<float>::epsilon() * std::max(1.0f, trimGain.target))
        trimGain.glideTo(target);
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
    const int count = std::min(channels, buffer.getNumChannels());
    if (n < 1 || count < 1)
        return;
    if (trimGain.remaining > 0)
    {
        for (int i = start; i < start + n; ++i)
        {
            const float g = trimGain.next();
            for (int c = 0; c < count; ++c)
                buffer.getWritePointer(c)[i] *= g;
        }
        return;
    }
    const float g = trimGain.current;
    if (g == 1.0f)
        return;
    for (int c = 0; c < count; ++c)
    {
        if (g == 0.0f)
            buffer.clear(c, start, n);
        else
            buffer.applyGain(c, start, n, g);
    }
}

} // namespace frastel
