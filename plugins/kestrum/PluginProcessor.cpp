#include "plugins/kestrum/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/processor/HostTempo.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrum
{

KestrumAudioProcessor::KestrumAudioProcessor()
    : PedalShell({"Kestrum", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 20.0},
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
    shown.flash.store(0.0f, std::memory_order_relaxed);
    for (auto& h : shown.playheads)
        h.store(-1.0f, std::memory_order_relaxed);
}

void KestrumAudioProcessor::preparing(double, int)
{
    // The engine's reset starts its smoothed mix and route from the record.
    primeParams();
}

void KestrumAudioProcessor::readParams(KestrumEngine::Params& e) noexcept
{
    const double bpm = blockTempo(static_cast<double>(blockValue(Param::tempo)), shown);
    e.clock = blockIndex(Param::clock);
    e.density = blockValue(Param::density);
    e.length = blockValue(Param::length);
    e.reach = blockValue(Param::reach);
    e.wear = blockValue(Param::wear);
    e.mix = blockValue(Param::mix);
    e.play = blockIndex(Param::play);
    e.stack = blockIndex(Param::stack);
    e.route = blockIndex(Param::route);
    e.bpm = bpm;
}

void KestrumAudioProcessor::afterRender(juce::AudioBuffer<float>&, int, int, int) noexcept
{
    const KestrumEngine& e = engine();
    shown.flash.store(e.flash(), std::memory_order_relaxed);
    const int memory = e.memoryLength();
    const float fill =
        memory > 0 ? std::min(1.0f, static_cast<float>(e.reachTicks()) * e.period() / static_cast<float>(memory))
                   : 0.0f;
    shown.reachFill.store(fill, std::memory_order_relaxed);
    const auto& voices = e.voices();
    for (std::size_t i = 0; i < voices.size(); ++i)
    {
        float head = -1.0f;
        if (voices[i].active)
        {
            if (memory > 0)
            {
                double d = static_cast<double>(e.writePosition()) - voices[i].position;
                if (d < 0.0)
                    d += memory;
                if (d >= memory)
                    d -= memory;
                head = static_cast<float>(d / memory);
            }
            else
                head = 0.0f;
        }
        shown.playheads[i].store(head, std::memory_order_relaxed);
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
