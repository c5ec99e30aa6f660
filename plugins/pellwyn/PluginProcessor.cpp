#include "plugins/pellwyn/PluginProcessor.h"

#include "pedal/state/PedalParams.h"
#include "pedal/state/StateMigrations.h"

#include <cmath>

namespace pellwyn
{

PellwynAudioProcessor::PellwynAudioProcessor()
    : PedalShell({"Pellwyn", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 0.0})
{
}

PellwynAudioProcessor::~PellwynAudioProcessor() = default;

void PellwynAudioProcessor::readParams(PellwynEngine::Params& p) noexcept
{
    p.rate = blockValue(Param::rate);
    p.depth = blockValue(Param::depth);
    p.blend = blockValue(Param::blend);
    p.crossover = blockValue(Param::crossover);
    // A mono output has no sweep to make.
    p.stereo = getTotalNumOutputChannels() < 2 ? 0.0f : blockValue(Param::stereo);
    p.mix = blockValue(Param::mix);
    p.wave = blockIndex(Param::wave);
    p.width = blockIndex(Param::width);
    p.rhythm = blockIndex(Param::rhythm);

    p.syncedRate = -1.0f;
    p.hostPhase = -1.0f;
    p.hostCycle = -1;
    hostPhase = -1.0f;
    hostCycle = -1;
    if (blockValue(Param::sync) <= 0.5f)
        return;

    double bpm = 120.0;
    double position = 0.0;
    bool playing = false;
    if (juce::AudioPlayHead* head = getPlayHead())
        if (const auto info = head->getPosition())
        {
            if (const auto hostBpm = info->getBpm(); hostBpm && *hostBpm > 0.0 && std::isfinite(*hostBpm))
                bpm = *hostBpm;
            if (const auto ppq = info->getPpqPosition(); ppq && std::isfinite(*ppq))
            {
                position = *ppq;
                playing = info->getIsPlaying();
            }
        }
    tempo = bpm;

    const auto& division =
        kSyncDivs[static_cast<std::size_t>(syncDivisionAt(blockValue(Param::rate)))];
    p.syncedRate = static_cast<float>(bpm / 60.0) * division.cyclesPerBeat;
    if (position >= 0.0 && playing)
    {
        const double x = position * static_cast<double>(division.cyclesPerBeat);
        const double c = std::floor(x);
        p.hostPhase = static_cast<float>(x - c);
        p.hostCycle = static_cast<int>(std::fmod(c, 4.0));
        hostPhase = p.hostPhase;
        hostCycle = p.hostCycle;
    }
}

tolvane::pedal::StateHooks PellwynAudioProcessor::stateHooks()
{
    tolvane::pedal::StateHooks hooks;
    hooks.decorate = [](juce::XmlElement& root) { root.setAttribute("divOrder", "2"); };
    hooks.migrate = [](juce::XmlElement& root) { tolvane::pedal::migrations::divOrderRemap(root); };
    return hooks;
}

} // namespace pellwyn
