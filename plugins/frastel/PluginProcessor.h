#pragma once

#include "pedal/processor/PedalShell.h"
#include "pedal/processor/PresetTrim.h"
#include "plugins/frastel/FrastelEngine.h"
#include "plugins/frastel/FrastelParams.h"

#include <atomic>

namespace frastel
{

/** What the face animates from, published by the audio thread after each rendered piece (relaxed atomics). */
struct Readings
{
    std::atomic<float> rotorRate{-1.0f}; ///< the rotors' speed in Hz; -1 until the first block
    std::atomic<float> colour{0.0f};     ///< the smoothed colour amount, 0..1
    std::atomic<float> braidRate{1.3f};  ///< the Braid rotor's speed in Hz
};

/** Frastel's processor: the single-effect shell around `FrastelEngine`, with the shell's dry bypass, a mono
    output that carries the engine's left channel (played with width 0), and the per-preset output trim applied
    after the engine with a 20 ms glide.

    Per block (audio thread, no lock, no allocation): the parameters go into the engine's record, which the shell
    hands to the engine before it renders; after each rendered chunk the three values the face animates from are
    published (`readings`) and the trim follows. Everything else runs on the message thread. */
class FrastelAudioProcessor final : public tolvane::pedal::PedalShell<FrastelEngine>
{
public:
    FrastelAudioProcessor();
    ~FrastelAudioProcessor() override;

    /** The engine's values for the face, as the last rendered piece left them (any thread). */
    const Readings& readings() const noexcept { return shown; }

    /** The preset trim's gain. Audio thread, and `prepareToPlay`. */
    tolvane::pedal::TrimRamp trimGain;

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(FrastelEngine::Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;

private:
    /** Copies the engine's animated values into `shown`. */
    void publish() noexcept;

    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrastelAudioProcessor)
};

} // namespace frastel
