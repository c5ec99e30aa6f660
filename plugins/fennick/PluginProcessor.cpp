#include "plugins/fennick/PluginProcessor.h"

#include "pedal/processor/HostTempo.h"
#include "pedal/state/PedalParams.h"

namespace fennick
{

FennickAudioProcessor::FennickAudioProcessor()
    : PedalProcessor({"Fennick", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, fennick_ui::kFactoryPresets),
                      tolvane::pedal::BypassMode::dryCopy, 2.0},
                     tolvane::pedal::MonoFold::left)
{
    for (auto& d : shownDelays)
        d.store(0.0f, std::memory_order_relaxed);
}

FennickAudioProcessor::~FennickAudioProcessor() = default;

void FennickAudioProcessor::registerTap(double nowMs)
{
    if (const auto bpm = taps.tap(nowMs))
        manualBpm.store(static_cast<float>(*bpm), std::memory_order_relaxed);
}

void FennickAudioProcessor::fillRecord(float scatter, float detune, float orbit, float timbre, float width,
                                       float mix) noexcept
{
    ensemble.scatter = scatter;
    ensemble.detune = detune;
    ensemble.orbit = orbit;
    ensemble.timbre = timbre;
    ensemble.width = width;
    ensemble.mix = mix;
}

void FennickAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    // The preparation draws once and starts the wet glide from the controls as they stand.
    fillRecord(rawValue(Param::scatter).load(), rawValue(Param::detune).load(), rawValue(Param::orbit).load(),
               rawValue(Param::timbre).load(), rawValue(Param::width).load(), rawValue(Param::mix).load());
    ensemble.prepare(sampleRate, maxBlock);
}

void FennickAudioProcessor::everyBlock() noexcept
{
    // The tempo is taken before the bypass test, so the face's readout follows taps and the host while bypassed.
    const auto hostBpm = tolvane::pedal::trustedHostBpm(getPlayHead());
    blockBpm = hostBpm.value_or(static_cast<double>(manualBpm.load(std::memory_order_relaxed)));
    shownBpm.store(static_cast<float>(blockBpm), std::memory_order_relaxed);
    shownHost.store(hostBpm.has_value(), std::memory_order_relaxed);
}

void FennickAudioProcessor::readBlockParams() noexcept
{
    fillRecord(blockValue(Param::scatter), blockValue(Param::detune), blockValue(Param::orbit),
               blockValue(Param::timbre), blockValue(Param::width), blockValue(Param::mix));
    ensemble.entry = blockIndex(Param::entry);
    ensemble.time = blockIndex(Param::time);
    ensemble.blend = blockIndex(Param::blend);
    ensemble.tempo = blockBpm;
}

void FennickAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (!ensemble.primed())
        ensemble.prime();
    ensemble.process(inL, inR, outL, outR, n);

    shownVoices.store(FennickEngine::kVoices, std::memory_order_relaxed);
    for (int v = 0; v < FennickEngine::kVoices; ++v)
        shownDelays[static_cast<std::size_t>(v)].store(ensemble.shownDelay(v), std::memory_order_relaxed);
    shownDraws.store(ensemble.drawCount(), std::memory_order_relaxed);
}

} // namespace fennick
