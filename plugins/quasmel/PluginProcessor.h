#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/quasmel/QuasmelEngine.h"
#include "plugins/quasmel/QuasmelParams.h"

#include <atomic>

namespace quasmel
{

/** The burning multi-tap delay's processor: the single-effect shell around `QuasmelEngine`, the dry signal
    copied on while bypassed, a mono output taken from the engine's left side.

    Per block (audio thread, no lock, no allocation): the knobs (the burn on its two curves), the choices and the
    tempo go into the engine's record. The tempo is the host's when its play head gives one strictly between 20
    and 300 BPM, else the "tempo" parameter (the tapped one; the stand-alone program has no host tempo). After
    each rendered chunk the wet level, cycle position, duck gain and cycle flash are published in `readings()`,
    with the tempo in use; a bypassed block shows no duck and no flash. Before the engine is prepared it takes
    the knobs as they stand, so its smoothed burn, smoke and mix start there. Saved state: the bare parameter
    tree. */
class QuasmelAudioProcessor final : public tolvane::pedal::PedalShell<QuasmelEngine>
{
public:
    /** What the face shows (besides the tempo and whether the host gave it), written on the audio thread (relaxed
        atomics, any thread reads them). */
    struct Readings : tolvane::pedal::TempoReadings
    {
        /** The repeats' RMS level against 0.3, at most 1. */
        std::atomic<float> meter{0.0f};
        /** How far the capture cycle has run, 0..1. */
        std::atomic<float> pass{0.0f};
        /** The gain the ducker leaves the repeats, 1 undisturbed. */
        std::atomic<float> duckGain{1.0f};
        /** The cycle flash, 1 as a cycle starts and falling. */
        std::atomic<float> flash{0.0f};
    };

    QuasmelAudioProcessor();
    ~QuasmelAudioProcessor() override;

    /** The label of a "bed" (tap pattern) index. */
    static const char* bedLabel(int bed) noexcept { return QuasmelEngine::bedLabel(bed); }

    const Readings& readings() const noexcept { return shown; }

protected:
    void preparing(double sampleRate, int maxBlock) override;
    void readParams(QuasmelEngine::Params& e) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    void onBypassedBlock() noexcept override;

private:
    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuasmelAudioProcessor)
};

} // namespace quasmel
