#pragma once

#include "tools/pedal-render/PedalRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::render
{

/** How a pedal is set up before it renders. */
struct PedalSetup
{
    double rate = 48000.0;
    int block = 64;
    bool monoIn = false;
    bool monoOut = false;
    std::optional<std::string> stateBytes;                ///< a saved state to restore first
    std::optional<int> program;                           ///< then a factory program
    std::vector<std::pair<std::string, double>> settings; ///< then parameters by ID, in their own units
};

/** Which program the pedal runs in: the stand-alone program a player starts (its safety limiter ends every
    unbypassed block), or a plug-in host (no limiter). */
enum class Wrapper
{
    standalone,
    plugin
};

/** Makes the pedal's processor as `wrapper` would: the wrapper type is fixed when the processor is built. */
std::unique_ptr<juce::AudioProcessor> makePedal(const PedalEntry& entry, Wrapper wrapper);

/** Lays out the buses, restores the state, picks the program, sets the parameters and prepares `processor` as
    its wrapper would. Empty text on success, else what was wrong (nothing was rendered). */
std::string setUpPedal(juce::AudioProcessor& processor, const PedalSetup& setup);

/** Renders `input` (per channel: one channel, or two) through the prepared processor in blocks of `block`, and
    returns the output channels (one or two, as laid out). */
std::vector<std::vector<float>>
renderPedal(juce::AudioProcessor& processor, const std::vector<std::vector<float>>& input, int block);

} // namespace tolvane::render
