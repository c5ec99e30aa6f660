#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "pedal/state/UserPresetStore.h"
#include "plugins/tresk/TreskEngine.h"
#include "plugins/tresk/TreskParams.h"
#include "resources/tresk/TreskSamples.h"

#include <array>

namespace tresk
{

/** The pedal's embedded recordings by resource name ("goat_wav"): null and size 0 for any other name. */
struct BinaryData
{
    static const char* getNamedResource(const char* name, int& size) noexcept
    {
        return samples::resources().getNamedResource(name, size);
    }
};

/** Where the user presets live and what one holds: "UserPresets.xml" in "TheTresk", root
    "TheTreskUserPresets", the three knobs as floats, then the animal, the space and the two switches. */
tolvane::pedal::PresetStoreConfig presetStoreConfig();

/** The animal-voice pedal's processor: the single-effect shell around `TreskEngine`, with the eight embedded
    recordings decoded once at construction (a slot whose recording cannot be read stays empty and the synthetic
    layer sings for it). The shell passes the dry signal while bypassed, reads the parameters once per block and
    keeps the bare parameter tree as the state. */
class TreskAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    TreskAudioProcessor();
    ~TreskAudioProcessor() override;

    const juce::String getName() const override { return "The Tresk"; }

    /** Decodes recording `resource` (a WAV image of `size` bytes) into slot `slot`, or leaves the slot empty
        when it is missing, cannot be opened, holds 8 frames or fewer or cannot be read. Message thread, while
        no block runs. */
    void loadSlot(int slot, const char* resource, int size);

    /** The engine's animal index of the last block (any thread). */
    int engineAnimal() const noexcept { return engine.animal.load(std::memory_order_relaxed); }
    /** The engine's smoothed input level (any thread). */
    float inputLevel() const noexcept { return engine.tracker.inputLevel.load(std::memory_order_relaxed); }

    tolvane::tresk::TreskEngine engine;
    std::array<juce::AudioBuffer<float>, 8> sampleBuffers;
    const juce::String productId{"tresk"};

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TreskAudioProcessor)
};

} // namespace tresk
