#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/tervish/TervishEngine.h"
#include "plugins/tervish/TervishParams.h"

namespace tervish
{

/** Tervish's processor: the single-effect shell around one `TervishEngine`. Bypass passes the dry signal on
    (the engine is not run, so the loop resumes as it was); a mono output is the mean of the engine's two. With
    "sync" on, the delay is the division "time" picks at the host's tempo, or at 120 BPM when there is no host
    tempo (as in the stand-alone program). States written before sync had its own parameter take it from their
    older "fsw" entry.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread. */
class TervishAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    TervishAudioProcessor();
    ~TervishAudioProcessor() override;

    /** The engine, for the tests. */
    const TervishEngine& engine() const noexcept { return tape; }

    /** The synced repeat rate in Hz for a "time" value and a tempo (below 1 BPM counts as 1), or -1 when the
        division would be 0.1 ms or shorter. */
    static float syncRateFor(float timeValue, double bpm) noexcept;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    /** The host's tempo, or 120 BPM without a play head or a tempo. */
    double hostTempo() noexcept;

    TervishEngine tape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TervishAudioProcessor)
};

} // namespace tervish
