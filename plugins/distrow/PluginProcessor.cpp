#include "plugins/distrow/PluginProcessor.h"

#include "pedal/PedalParams.h"

#include <cmath>

namespace distrow
{

float trimGainFor(float db) noexcept
{
    if (!std::isfinite(db) || db <= -100.0f)
        return 0.0f;
    return std::pow(10.0f, db / 20.0f);
}

DistrowAudioProcessor::DistrowAudioProcessor()
    : PedalProcessor({"Distrow", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      0.0})
{
}

DistrowAudioProcessor::~DistrowAudioProcessor() = default;

void DistrowAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.prepare(sampleRate, maxBlock);
    // The trim starts where the parameter stands: no ramp at the start of playing.
    trim.length = static_cast<int>(std::floor(0.02 * static_cast<double>(engine.params.sampleRate)));
    trim.remaining = 0;
    trim.current = trim.target = trimGainFor(rawValue(Param::trim).load(std::memory_order_relaxed));
}

void DistrowAudioProcessor::readBlockParams() noexcept
{
    DistrowEngine::Params& p = engine.params;
    p.fuzz = blockValue(Param::fuzz);
    p.tone = blockValue(Param::tone);
    p.high = blockValue(Param::high);
    p.body = blockValue(Param::body);
    p.level = blockValue(Param::level);
    p.tight = blockValue(Param::tight);
    p.diode = blockIndex(Param::diode);
    p.pad = blockIndex(Param::pad) > 0 ? 1 : 0;
    p.ghost = blockIndex(Param::ghost);
    p.gate = blockIndex(Param::gate);
    engine.updateCoeffs();
    trim.retarget(trimGainFor(blockValue(Param::trim)));
}

void DistrowAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    engine.process(inL, inR, outL, outR, n);
}

void DistrowAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    trim.apply(buffer, channels, start, n);
}

void DistrowAudioProcessor::TrimRamp::retarget(float gain) noexcept
{
    if (std::abs(gain - target) <= 1e-6f * std::max(std::abs(gain), std::abs(target)))
        return;
    target = gain;
    if (length <= 0)
    {
        current = target;
        remaining = 0;
        return;
    }
    remaining = length;
    step = (target - current) / static_cast<float>(length);
}

void DistrowAudioProcessor::TrimRamp::apply(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    int i = 0;
    // The ramp, sample by sample over every channel.
    while (remaining > 0 && i < n)
    {
        current = remaining == 1 ? target : current + step;
        --remaining;
        for (int c = 0; c < channels; ++c)
            buffer.getWritePointer(c)[start + i] *= current;
        ++i;
    }
    if (i >= n)
        return;
    current = target;
    if (target == 1.0f)
        return;
    for (int c = 0; c < channels; ++c)
    {
        if (target == 0.0f)
            juce::FloatVectorOperations::clear(buffer.getWritePointer(c) + start + i, n - i);
        else
            juce::FloatVectorOperations::multiply(buffer.getWritePointer(c) + start + i, target, n - i);
    }
}

tolvane::pedal::StateHooks DistrowAudioProcessor::stateHooks()
{
    tolvane::pedal::StateHooks hooks;
    // States from before the pre-high-pass existed keep their sound: tight off.
    hooks.migrate = [](juce::XmlElement& root)
    {
        for (auto* child : root.getChildIterator())
            if (child->getStringAttribute("id") == "tight")
                return;
        auto* tight = root.createNewChildElement("PARAM");
        tight->setAttribute("id", "tight");
        tight->setAttribute("value", 0.0);
    };
    return hooks;
}

} // namespace distrow
