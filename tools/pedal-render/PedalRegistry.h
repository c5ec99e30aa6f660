#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::render
{

/** One pedal the tool can run: its lower-case name and how to make its processor. */
struct PedalEntry
{
    std::string name;
    std::function<std::unique_ptr<juce::AudioProcessor>()> make;
};

/** Every pedal registered by a tolvane_add_pedal call, in registration order. */
const std::vector<PedalEntry>& registeredPedals();

} // namespace tolvane::render
