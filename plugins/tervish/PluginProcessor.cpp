#include "plugins/tervish/PluginProcessor.h"

#include "pedal/state/PedalParams.h"
#include "pedal/state/StateMigrations.h"

#include <cmath>

namespace tervish
{

TervishAudioProcessor::TervishAudioProcessor()
    : PedalShell({"Tervish", TOLVANE_PEDAL_VERSION, kParams,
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

double TervishAudioProcessor::hostTempo() noexcept
{
    if (juce::AudioPlayHead* head = getPlayHead())
        if (const auto info = head->getPosition())
            if (const auto bpm = info->getBpm(); bpm && std::isfinite(*bpm))
                return *bpm;
    return 120.0;
}

void TervishAudioProcessor::readParams(TervishEngine::Params& record) noexcept
{
    record.time = blockValue(Param::time);
    record.repeats = blockValue(Param::repeats);
    record.age = blockValue(Param::age);
    record.flutter = blockValue(Param::flutter);
    record.tone = blockValue(Param::tone);
    record.mix = blockValue(Param::mix);
    record.freeze = blockValue(Param::freeze) > 0.5f;
    record.holdMode = static_cast<TervishEngine::Hold>(blockIndex(Param::hold));
    record.swellSeconds = 2.0f * static_cast<float>(blockIndex(Param::swelltime) + 1);
    record.syncRate = blockValue(Param::sync) > 0.5f ? syncRateFor(record.time, hostTempo()) : -1.0f;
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
