#include "plugins/fennick/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

namespace fennick
{

FennickAudioProcessor::FennickAudioProcessor()
    : PedalShell({"Fennick", TOLVANE_PEDAL_VERSION, kParams,
                  tolvane::pedal::makePrograms(kParams, fennick_ui::kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 2.0},
                 tolvane::pedal::MonoFold::left)
{
    for (auto& d : shown.delays)
        d.store(0.0f, std::memory_order_relaxed);
    shown.tempo.store(static_cast<float>(kStartBpm), std::memory_order_relaxed);
}

FennickAudioProcessor::~FennickAudioProcessor() = default;

void FennickAudioProcessor::registerTap(double nowMs)
{
    if (const auto bpm = taps.tap(nowMs))
        manualBpm.store(static_cast<float>(*bpm), std::memory_order_relaxed);
}

void FennickAudioProcessor::preparing(double, int)
{
    // The preparation draws once and starts the wet glide from the controls as they stand.
    primeParams();
}

void FennickAudioProcessor::everyBlock() noexcept
{
    // The tempo is taken before the bypass test, so the face's readout follows taps and the host while bypassed.
    blockBpm = blockTempo(static_cast<double>(manualBpm.load(std::memory_order_relaxed)), shown);
}

void FennickAudioProcessor::readParams(FennickEngine::Params& p) noexcept
{
    p.scatter = blockValue(Param::scatter);
    p.detune = blockValue(Param::detune);
    p.orbit = blockValue(Param::orbit);
    p.timbre = blockValue(Param::timbre);
    p.width = blockValue(Param::width);
    p.mix = blockValue(Param::mix);
    p.entry = blockIndex(Param::entry);
    p.time = blockIndex(Param::time);
    p.blend = blockIndex(Param::blend);
    p.tempo = blockBpm;
}

void FennickAudioProcessor::afterRender(juce::AudioBuffer<float>&, int, int, int) noexcept
{
    const FennickEngine& e = engine();
    shown.voiceCount.store(kVoices, std::memory_order_relaxed);
    for (int v = 0; v < kVoices; ++v)
        shown.delays[static_cast<std::size_t>(v)].store(e.shownDelay(v), std::memory_order_relaxed);
    shown.draws.store(e.drawCount(), std::memory_order_relaxed);
}

} // namespace fennick
