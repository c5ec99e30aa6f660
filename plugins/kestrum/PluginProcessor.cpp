#include "plugins/kestrum/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/processor/HostTempo.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace kestrum
{

KestrumAudioProcessor::KestrumAudioProcessor()
    : PedalProcessor({"Kestrum", TOLVANE_PEDAL_VERSION, kParams,
                      tolvane::pedal::makePrograms(kParams, kFactoryPresets), tolvane::pedal::BypassMode::dryCopy,
                      20.0},
                     tolvane::pedal::MonoFold::left)
{
    publishIdle();
}

KestrumAudioProcessor::~KestrumAudioProcessor() = default;

const tolvane::pedal::migrations::MixLaw& KestrumAudioProcessor::mixLaw()
{
    static const tolvane::pedal::migrations::MixLaw law{};
    return law;
}

void KestrumAudioProcessor::publishIdle() noexcept
{
    publishedFlash.store(0.0f, std::memory_order_relaxed);
    for (auto& h : publishedHeads)
        h.store(-1.0f, std::memory_order_relaxed);
}

void KestrumAudioProcessor::pushParams(double bpm) noexcept
{
    // Read from the tree's raw values so that it also serves before the first block (from prepareEngine).
    auto raw = [this](Param p) { return rawValue(p).load(std::memory_order_relaxed); };
    auto whole = [&](Param p)
    {
        const float v = raw(p);
        return std::isfinite(v) ? static_cast<int>(v) : 0;
    };
    KestrumEngine::Params& e = engine.params;
    e.clock = whole(Param::clock);
    e.density = raw(Param::density);
    e.length = raw(Param::length);
    e.reach = raw(Param::reach);
    e.wear = raw(Param::wear);
    e.mix = raw(Param::mix);
    e.play = whole(Param::play);
    e.stack = whole(Param::stack);
    e.route = whole(Param::route);
    e.bpm = bpm;
}

void KestrumAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    pushParams(static_cast<double>(rawValue(Param::tempo).load()));
    engine.prepare(tolvane::dsp::usableRate(sampleRate), maxBlock);
}

void KestrumAudioProcessor::readBlockParams() noexcept
{
    const auto hostBpm = tolvane::pedal::trustedHostBpm(getPlayHead());
    const bool fromHost = hostBpm.has_value();
    const double bpm = hostBpm.value_or(static_cast<double>(blockValue(Param::tempo)));
    publishedBpm.store(static_cast<float>(bpm), std::memory_order_relaxed);
    publishedHostTempo.store(fromHost, std::memory_order_relaxed);
    pushParams(bpm);
}

void KestrumAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    engine.process(inL, inR, outL, outR, n);

    publishedFlash.store(engine.flash(), std::memory_order_relaxed);
    const int memory = engine.memoryLength();
    const float fill = memory > 0 ? std::min(1.0f, static_cast<float>(engine.reachTicks()) * engine.period() / static_cast<float>(memory)) : 0.0f;
    publishedReach.store(fill, std::memory_order_relaxed);
    const auto& voices = engine.voices();
    for (std::size_t i = 0; i < voices.size(); ++i)
    {
        float head = -1.0f;
        if (voices[i].active)
        {
            if (memory > 0)
            {
                double d = static_cast<double>(engine.writePosition()) - voices[i].position;
                if (d < 0.0)
                    d += memory;
                if (d >= memory)
                    d -= memory;
                head = static_cast<float>(d / memory);
            }
            else
                head = 0.0f;
        }
        publishedHeads[i].store(head, std::memory_order_relaxed);
    }
}

void KestrumAudioProcessor::onBypassedBlock() noexcept
{
    publishIdle();
}

tolvane::pedal::StateHooks KestrumAudioProcessor::stateHooks()
{
    tolvane::pedal::StateHooks hooks;
    hooks.decorate = [](juce::XmlElement& root) { mixLaw().stamp(root); };
    hooks.migrate = [](juce::XmlElement& root) { mixLaw().halveUnmarked(root); };
    return hooks;
}

} // namespace kestrum
