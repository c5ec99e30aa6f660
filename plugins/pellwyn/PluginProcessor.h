#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/pellwyn/PellwynEngine.h"
#include "plugins/pellwyn/PellwynParams.h"

namespace pellwyn
{

/** The tremolo's processor: the single-effect shell around `PellwynEngine`, with tempo sync from the host's
    play head and the division-order migration of older states.

    Per block (audio thread, no lock, no allocation): the parameters and, with tempo sync on, the play head's
    tempo, quarter-note position and playing flag (asked once) go into the engine's record, which the shell hands
    to the engine before it runs it (a mono output through its scratch, so the engine never writes into the input
    it still reads); the host's position applies to the block's first piece only.
    Without a play head or a tempo the synced tremolo runs free at 120 beats per minute.

    Saved state: the parameter tree with the root attribute "divOrder"="2"; a state without it has a synced
    rate read in the older division order moved once. */
class PellwynAudioProcessor final : public tolvane::pedal::PedalShell<PellwynEngine>
{
public:
    PellwynAudioProcessor();
    ~PellwynAudioProcessor() override;

    /** The tempo the last synced block used, in beats per minute. */
    double lastTempo() const noexcept { return tempo; }
    /** The phase and cycle the last block took from the host's position (-1: none). */
    float lastHostPhase() const noexcept { return hostPhase; }
    int lastHostCycle() const noexcept { return hostCycle; }

protected:
    void readParams(PellwynEngine::Params& p) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    double tempo = 120.0;
    float hostPhase = -1.0f;
    int hostCycle = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PellwynAudioProcessor)
};

} // namespace pellwyn
