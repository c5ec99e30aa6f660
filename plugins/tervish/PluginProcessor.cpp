#include "plugins/tervish/PluginProcessor.h"

#include "pedal/state/PedalParams.h"
#include "pedal/state/StateMigrations.h"

#include <cmath>

namespace tervish
{

TervishAudioProcessor::TervishAudioProcessor()
    : PedalProcessor({"Tervish", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, tervish_ui::kFactoryPresets),
                      tolvane::pedal::BypassMode::dryCopy, 6.0},
                     tolvane::pedal::MonoFold::average)
{
}

TervishAudioProcessor::~TervishAudioProcessor() = default;

float TervishAudioProcessor::syncRateFor(float timeValue, double bpm) noexcept
{
    const auto index = static_cast<std::size_t>(tolvane::pedal::migrations::divisionIndex(timeValue));
    const double seconds =
        static_cast<double>(tervish_ui::kSyncDivs[index].beats) * 60.0 / std::max(bpm, 1.0);
    return seconds > 0.0001 ? static_cast<float>(1.0 / seconds) : -1.0f;
}

void TervishAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    tape.prepare(sampleRate, maxBlock);
}

double TervishAudioProcessor::hostTempo() noexcept
{
    if (juce::AudioPlayHead* head = getPlayHead())
        if (const auto info = head->getPosition())
            if (const auto bpm = info->getBpm(); bpm && std::isfinite(*bpm))
                return *bpm;
    return 120.0;
}

void TervishAudioProcessor::readBlockParams() noexcept
{
    tape.time = blockValue(Param::time);
    tape.repeats = blockValue(Param::repeats);
    tape.age = blockValue(Param::age);
    tape.flutter = blockValue(Param::flutter);
    tape.tone = blockValue(Param::tone);
    tape.mix = blockValue(Param::mix);
    tape.freeze = blockValue(Param::freeze) > 0.5f;
    tape.holdMode = blockIndex(Param::hold);
    tape.swellSeconds = 2.0f * static_cast<float>(blockIndex(Param::swelltime) + 1);
    tape.syncRate = blockValue(Param::sync) > 0.5f ? syncRateFor(tape.time, hostTempo()) : -1.0f;
}

void TervishAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    tape.process(inL, inR, outL, outR, n);
}

tolvane::pedal::StateHooks TervishAudioProcessor::stateHooks()
{
    tolvane::pedal::StateHooks hooks;
    // States from before sync had its own parameter kept it in the foot-switch entry "fsw".
    hooks.afterReplace = [this](const juce::XmlElement& root)
    {
        if (auto* sync = parameter(Param::sync))
            sync->setValueNotifyingHost(tolvane::pedal::migrations::syncFromLegacyFsw(root) ? 1.0f : 0.0f);
    };
    return hooks;
}

} // namespace tervish
