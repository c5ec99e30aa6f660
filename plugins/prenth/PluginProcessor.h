#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/prenth/PrenthEngine.h"
#include "plugins/prenth/PrenthParams.h"

#include <atomic>

namespace prenth
{

/** The pitch drift pedal's processor: the single-effect shell around `PrenthEngine`, the dry signal copied on
    while bypassed (the engine then stands still), and a mono output that plays the engine's left result (the
    wet pair is a 90-degree network: a sum of its sides would comb).

    Per block (audio thread, no lock, no allocation): the knobs, the choices and the magic switch go into the
    engine's record. After each rendered chunk the two voices' glided offsets, a level (1.8 times the engine's,
    at most 1) and the magic flag are published in `readings()`; a bypassed block sets the level to 0 and keeps
    the offsets. Saved state: the bare parameter tree. */
class PrenthAudioProcessor final : public tolvane::pedal::PedalShell<PrenthEngine>
{
public:
    /** What the face shows, written on the audio thread (relaxed atomics, any thread reads them). */
    struct Readings
    {
        /** Voice A's and voice B's glided offsets in cents, without the drift. */
        std::atomic<float> centsA{0.0f}, centsB{0.0f};
        /** The voices' level: 1.8 times the engine's follower, at most 1. */
        std::atomic<float> level{0.0f};
        /** True while magic is on. */
        std::atomic<bool> magic{false};
    };

    PrenthAudioProcessor();
    ~PrenthAudioProcessor() override;

    /** Voice A's span in cents for a "range" index (clamped): 30, 500 or 1200. */
    static float rangeCents(int range) noexcept { return PrenthEngine::rangeCents(range); }
    /** Voice A's requested offset in cents for a "pitch" value (0..1) and a "range" index. */
    static float targetCents(float pitch, int range) noexcept { return PrenthEngine::targetCents(pitch, range); }

    const Readings& readings() const noexcept { return shown; }

protected:
    void readParams(PrenthEngine::Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    void onBypassedBlock() noexcept override;

private:
    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PrenthAudioProcessor)
};

} // namespace prenth
