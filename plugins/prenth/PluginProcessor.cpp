#include "plugins/prenth/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <algorithm>

namespace prenth
{

PrenthAudioProcessor::PrenthAudioProcessor()
    : PedalProcessor({"Prenth", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      10.0},
                     tolvane::pedal::MonoFold::left)
{
}

PrenthAudioProcessor::~PrenthAudioProcessor() = default;

void PrenthAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    engine.prepare(sampleRate, maxBlock);
}

void PrenthAudioProcessor::readBlockParams() noexcept
{
    PrenthEngine::Params p;
    p.pitch = blockValue(Param::pitch);
    p.second = blockValue(Param::second);
    p.track = blockValue(Param::track);
    p.warp = blockValue(Param::warp);
    p.warmth = blockValue(Param::warmth);
    p.mix = blockValue(Param::mix);
    p.range = blockIndex(Param::range);
    p.secmode = blockIndex(Param::secmode);
    p.voice = blockIndex(Param::voice);
    p.magic = blockValue(Param::magic) > 0.5f;
    engine.setParams(p);
}

void PrenthAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    engine.process(inL, inR, outL, outR, n);
    publishedCentsA.store(engine.cents(), std::memory_order_relaxed);
    publishedCentsB.store(engine.secondCents(), std::memory_order_relaxed);
    publishedLevel.store(std::min(1.0f, 1.8f * engine.level()), std::memory_order_relaxed);
    publishedMagic.store(engine.params().magic, std::memory_order_relaxed);
}

void PrenthAudioProcessor::onBypassedBlock() noexcept
{
    publishedLevel.store(0.0f, std::memory_order_relaxed);
}

} // namespace prenth
