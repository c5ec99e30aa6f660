#pragma once

// The small pieces every pedal's processor suite leans on: parameters read and set on the pedal itself, a
// sine to feed it, a play head that reports what the test says, and a saved-state block built by hand.

#include "tests/pedal/PedalRun.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace tolvane::test::pedal_suite
{

/** Sets parameter `id` of pedal `p` to `plain` in its own units, as a host would. */
template <typename P>
void setParam(P& p, const char* id, float plain)
{
    pedal_run::setParam(p.apvts, id, plain);
}

/** The value of parameter `id` of pedal `p` in its own units. */
template <typename P>
float param(const P& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

/** `seconds` of a sine at `hz` and peak `amplitude`, sampled at `rate`. */
inline std::vector<float> sine(double hz, double seconds, float amplitude, double rate = 48000.0)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
    return x;
}

/** A host play head whose position is whatever the test puts in `info`. */
class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** One PARAM child of a hand-built state. */
struct Child
{
    const char* id;
    const char* value; // nullptr: no "value" attribute
};

/** A saved state holding `children`, marked with `marker` as its mix-law version when given. */
inline juce::MemoryBlock stateOf(const std::vector<Child>& children, const char* marker = nullptr)
{
    juce::XmlElement root("PARAMS");
    if (marker != nullptr)
        root.setAttribute("mixLawV2", marker);
    for (const auto& c : children)
    {
        auto* e = root.createNewChildElement("PARAM");
        e->setAttribute("id", c.id);
        if (c.value != nullptr)
            e->setAttribute("value", c.value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    return block;
}

/** Restores pedal `p` from `block` as a host would. */
inline void load(juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

} // namespace tolvane::test::pedal_suite
