#include "plugins/zanthe/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <cmath>

namespace zanthe
{

ZantheAudioProcessor::ZantheAudioProcessor()
    : PedalShell({"Zanthe", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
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

void ZantheAudioProcessor::readParams(ZantheEngine::Params& p) noexcept
{
    p.time = blockValue(Param::time);
    p.ratio = blockValue(Param::ratio);
    p.undertow = blockValue(Param::undertow);
    p.feedback = blockValue(Param::feedback);
    p.filter = blockValue(Param::filter);
    p.mix = blockValue(Param::mix);
    p.mode = blockIndex(Param::mode);
    p.pace = blockIndex(Param::pace);
    p.octave = blockIndex(Param::octave);
    p.syncRate = blockValue(Param::sync) > 0.5f ? syncRateFor(p.time, hostTempo()) : -1.0f;
}

} // namespace zanthe
