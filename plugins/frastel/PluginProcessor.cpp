#include "plugins/frastel/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace frastel
{

FrastelAudioProcessor::FrastelAudioProcessor()
    : PedalShell({"Frastel", TOLVANE_PEDAL_VERSION, kParams,
                  tolvane::pedal::makePrograms(kParams, frastel_ui::kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 1.0},
                 tolvane::pedal::MonoFold::left)
{
}

FrastelAudioProcessor::~FrastelAudioProcessor() = default;

void FrastelAudioProcessor::publish() noexcept
{
    const FrastelEngine& e = engine();
    shown.rotorRate.store(e.rotorRate, std::memory_order_relaxed);
    shown.colour.store(e.smoothedColor.value, std::memory_order_relaxed);
    shown.braidRate.store(e.braidRate, std::memory_order_relaxed);
}

void FrastelAudioProcessor::prepared(double sampleRate, int)
{
    // The glide's length follows the rate the host gave: without one, trim changes apply at once.
    trimGain.prepare(sampleRate, rawValue(Param::trim).load());
    publish();
}

void FrastelAudioProcessor::readParams(FrastelEngine::Params& p) noexcept
{
    p.rate = blockValue(Param::rate);
    p.depth = blockValue(Param::depth);
    p.color = blockValue(Param::color);
    p.width = getTotalNumOutputChannels() < 2 ? 0.0f : blockValue(Param::width);
    p.tone = blockValue(Param::tone);
    p.mix = blockValue(Param::mix);
    p.mode = blockIndex(Param::mode);
    p.colorVoice = blockIndex(Param::colorvoice);
    p.character = blockIndex(Param::character);
    p.shape = blockIndex(Param::shape);
    p.ramp = blockValue(Param::ramp) > 0.5f;
    p.bloom = blockValue(Param::bloom) > 0.5f;

    trimGain.setTarget(tolvane::pedal::TrimRamp::gainOf(blockValue(Param::trim)));
}

void FrastelAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    publish();
    trimGain.apply(buffer.getArrayOfWritePointers(), std::min(channels, buffer.getNumChannels()), start, n);
}

} // namespace frastel
