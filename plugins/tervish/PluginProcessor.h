#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/tervish/TervishEngine.h"
#include "plugins/tervish/TervishParams.h"

namespace tervish
{

/** Tervish's processor: the single-effect shell around one `TervishEngine`. Bypass passes the dry signal on
    (the engine is not run, so the loop resumes as it was); a mono output is the mean of the engine's two. With
    "sync" on, the delay is the division "time" picks at the host's tempo, or at 120 BPM when there is no host
    tempo (as in the stand-alone program). States written before sync had its own parameter take it from their
    older "fsw" entry.

    Per block: the knobs and choices are read into the engine's record, with the synced rate worked out from
    "time" and the tempo; the shell hands the record to the engine before it renders.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread. */
class TervishAudioProcessor final : public tolvane::pedal::PedalShell<TervishEngine>
{
public:
    TervishAudioProcessor();
    ~TervishAudioProcessor() override;

    /** The synced repeat rate in Hz for a "time" value and a tempo (below 1 BPM counts as 1), or -1 when the
        division would be 0.1 ms or shorter. */
    static float syncRateFor(float timeValue, double bpm) noexcept;

protected:
    void readParams(TervishEngine::Params& record) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    /** The host's tempo, or 120 BPM without a play head or a tempo. */
    double hostTempo() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TervishAudioProcessor)
};

} // namespace tervish
