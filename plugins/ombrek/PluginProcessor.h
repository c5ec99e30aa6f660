#pragma once

#include "pedal/processor/PedalShell.h"
#include "pedal/state/StateMigrations.h"
#include "plugins/ombrek/OmbrekEngine.h"
#include "plugins/ombrek/OmbrekParams.h"

#include <atomic>

namespace ombrek
{

/** The degrading delay's processor: the single-effect shell around `OmbrekEngine`, the dry signal copied on
    while bypassed, a mono output taken from the engine's left side.

    Per block (audio thread, no lock, no allocation): the knobs, the choices and the tempo go into the engine's
    record. The tempo is the host's when its play head gives one strictly between 20 and 300 BPM, else the
    "tempo" parameter (the tapped one; the stand-alone program has no host tempo). After each rendered chunk the
    wet level, beat phase, duck gain and beat pulse are published in `readings()`; a bypassed block shows no
    duck and no pulse. Before the engine is prepared it takes the knobs as they stand, so its smoothed mix and
    wash start there.

    Saved state: the parameter tree with the mix-law marker; an unmarked state has its "mix" halved once. */
class OmbrekAudioProcessor final : public tolvane::pedal::PedalShell<OmbrekEngine>
{
public:
    /** What the face shows (besides the tempo and whether the host gave it), written on the audio thread (relaxed
        atomics, any thread reads them). */
    struct Readings : tolvane::pedal::TempoReadings
    {
        /** The repeats' RMS level against 0.3, at most 1. */
        std::atomic<float> wetLevel{0.0f};
        /** Where the beat is, 0..1. */
        std::atomic<float> beatPhase{0.0f};
        /** The gain the ducker leaves the repeats, 1 undisturbed. */
        std::atomic<float> duckGain{1.0f};
        /** The beat pulse, 1 on the beat and falling. */
        std::atomic<float> beatPulse{0.0f};
    };

    OmbrekAudioProcessor();
    ~OmbrekAudioProcessor() override;

    /** The parameters whose law changed, halved once in an unmarked state or preset file. */
    static const tolvane::pedal::migrations::MixLaw& mixLaw();

    const Readings& readings() const noexcept { return shown; }

protected:
    void preparing(double sampleRate, int maxBlock) override;
    void readParams(OmbrekEngine::Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    void onBypassedBlock() noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OmbrekAudioProcessor)
};

} // namespace ombrek
