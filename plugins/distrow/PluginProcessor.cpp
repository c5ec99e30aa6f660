#include "plugins/distrow/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <cmath>

namespace distrow
{

DistrowAudioProcessor::DistrowAudioProcessor()
    : PedalShell({"Distrow", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 0.0})
{
}

DistrowAudioProcessor::~DistrowAudioProcessor() = default;

void DistrowAudioProcessor::prepared(double, int)
{
    // The trim starts where the parameter stands: no ramp at the start of playing. It ramps at the engine's rate.
    trim.prepare(engine().sampleRate, rawValue(Param::trim).load(std::memory_order_relaxed));
}

void DistrowAudioProcessor::readParams(DistrowEngine::Params& p) noexcept
{
    p.fuzz = blockValue(Param::fuzz);
    p.tone = blockValue(Param::tone);
    p.high = blockValue(Param::high);
    p.body = blockValue(Param::body);
    p.level = blockValue(Param::level);
    p.tight = blockValue(Param::tight);
    p.diode = blockIndex(Param::diode);
    p.pad = blockIndex(Param::pad) > 0 ? 1 : 0;
    p.ghost = blockIndex(Param::ghost);
    p.gate = blockIndex(Param::gate);
    trim.setTarget(tolvane::pedal::TrimRamp::gainOf(blockValue(Param::trim)));
}

void DistrowAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    trim.apply(buffer.getArrayOfWritePointers(), std::min(channels, buffer.getNumChannels()), start, n);
}

tolvane::pedal::StateHooks DistrowAudioProcessor::stateHooks()
{
    tolvane::pedal::StateHooks hooks;
    // States from before the pre-high-pass existed keep their sound: tight off.
    hooks.migrate = [](juce::XmlElement& root)
    {
        for (auto* child : root.getChildIterator())
            if (child->getStringAttribute("id") == tolvane::pedal::idText(Param::tight))
                return;
        auto* tight = root.createNewChildElement("PARAM");
        tight->setAttribute("id", tolvane::pedal::idText(Param::tight));
        tight->setAttribute("value", 0.0);
    };
    return hooks;
}

} // namespace distrow
