#pragma once

#include "pedal/processor/PedalShell.h"
#include "pedal/state/UserPresetStore.h"
#include "plugins/tresk/TreskEngine.h"
#include "plugins/tresk/TreskParams.h"
#include "resources/tresk/TreskSamples.h"

#include <array>
#include <atomic>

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
    layer sings for it). The shell passes the dry signal while bypassed and keeps the bare parameter tree as the
    state.

    Per block (audio thread): the parameters go into the engine's record (the choices rounded to their nearest
    index), and the animal it plays is published; after each chunk the engine's input level is. */
class TreskAudioProcessor final : public tolvane::pedal::PedalShell<tolvane::tresk::TreskEngine>
{
public:
    /** What the face shows, written on the audio thread and read anywhere (relaxed). */
    struct Readings
    {
        std::atomic<int> animal{0};          ///< the animal of the last block, 0..7
        std::atomic<float> inputLevel{0.0f}; ///< the engine's smoothed input level
    };

    TreskAudioProcessor();
    ~TreskAudioProcessor() override;

    const juce::String getName() const override { return "The Tresk"; }

    /** Decodes recording `resource` (a WAV image of `size` bytes) into slot `slot`, or leaves the slot empty
        when it is missing, cannot be opened, holds 8 frames or fewer or cannot be read. Message thread, while
        no block runs. */
    void loadSlot(int slot, const char* resource, int size);

    /** What the face shows. */
    const Readings& readings() const noexcept { return shown; }

    /** The display names of an animal and of its call (index clamped to 0..7). */
    static const char* animalName(int index) noexcept { return tolvane::tresk::TreskEngine::animalName(index); }
    static const char* characterName(int index) noexcept { return tolvane::tresk::TreskEngine::characterName(index); }

    std::array<juce::AudioBuffer<float>, 8> sampleBuffers;
    const juce::String productId{"tresk"};

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(tolvane::tresk::TreskEngine::Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;

private:
    void publishInputLevel() noexcept;

    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TreskAudioProcessor)
};

} // namespace tresk
