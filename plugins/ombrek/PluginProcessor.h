#pragma once

#include "pedal/processor/PedalProcessor.h"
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
    "tempo" parameter (the tapped one; the stand-alone program has no host tempo). After the engine the wet
    level, beat phase, duck gain and beat pulse are published for the face, as relaxed atomics.

    Saved state: the parameter tree with the mix-law marker; an unmarked state has its "mix" halved once. */
class OmbrekAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    OmbrekAudioProcessor();
    ~OmbrekAudioProcessor() override;

    /** The parameters whose law changed, halved once in an unmarked state or preset file. */
    static const tolvane::pedal::migrations::MixLaw& mixLaw();

    /** Values for the face (any thread). */
    float wetLevel() const noexcept { return publishedWet.load(std::memory_order_relaxed); }
    float beatPhase() const noexcept { return publishedPhase.load(std::memory_order_relaxed); }
    float duckGain() const noexcept { return publishedDuck.load(std::memory_order_relaxed); }
    float beatPulse() const noexcept { return publishedPulse.load(std::memory_order_relaxed); }
    float tempoInUse() const noexcept { return publishedBpm.load(std::memory_order_relaxed); }
    bool hostTempo() const noexcept { return publishedHostTempo.load(std::memory_order_relaxed); }

    OmbrekEngine engine;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;
    void onBypassedBlock() noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    std::atomic<float> publishedWet{0.0f}, publishedPhase{0.0f}, publishedDuck{1.0f}, publishedPulse{0.0f};
    std::atomic<float> publishedBpm{100.0f};
    std::atomic<bool> publishedHostTempo{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OmbrekAudioProcessor)
};

} // namespace ombrek
