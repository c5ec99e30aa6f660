#include "plugins/zanthe/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <cmath>

namespace zanthe
{

ZantheAudioProcessor::ZantheAudioProcessor()
    : PedalProcessor({"Zanthe", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                      tolvane::pedal::BypassMode::dryCopy, 6.0},
                     tolvane::pedal::MonoFold::average)
{
}

ZantheAudioProcessor::~ZantheAudioProcessor() = default;

float ZantheAudioProcessor::syncRateFor(float time, double bpm) noexcept
{
    const double beats = static_cast<double>(kSyncDivs[static_cast<std::size_t>(syncIndex(time))].beats);
    const double tempo = std::isfinite(bpm) ? std::max(bpm, 1.0) : kDefaultBpm;
    const double seconds = beats * 60.0 / tempo;
    return seconds > 0.0 ? static_cast<float>(1.0 / seconds) : -1.0f;
}

double ZantheAudioProcessor::hostTempo() const noexcept
{
    // The stand-alone wrapper has no play head; a host's may carry no tempo.
    if (juce::AudioPlayHead* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm(); bpm && std::isfinite(*bpm))
                return *bpm;
    return kDefaultBpm;
}

void ZantheAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    delay.prepare(sampleRate, maxBlock);
}

void ZantheAudioProcessor::readBlockParams() noexcept
{
    delay.time = blockValue(Param::time);
    delay.ratio = blockValue(Param::ratio);
    delay.undertow = blockValue(Param::undertow);
    delay.feedback = blockValue(Param::feedback);
    delay.filter = blockValue(Param::filter);
    delay.mix = blockValue(Param::mix);
    delay.mode = blockIndex(Param::mode);
    delay.pace = blockIndex(Param::pace);
    delay.octave = blockIndex(Param::octave);
    delay.syncRate = blockValue(Param::sync) > 0.5f ? syncRateFor(delay.time, hostTempo()) : -1.0f;
}

void ZantheAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    delay.process(inL, inR, outL, outR, n);
}

} // namespace zanthe
