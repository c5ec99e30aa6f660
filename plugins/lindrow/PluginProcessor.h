#pragma once

#include "pedal/processor/PedalShell.h"
#include "pedal/state/StateMigrations.h"
#include "plugins/lindrow/LindrowEngine.h"
#include "plugins/lindrow/LindrowParams.h"

namespace lindrow
{

/** The reverse answer's processor: the single-effect shell around `LindrowEngine`, the dry signal copied on
    while bypassed, a mono output taken from the engine's left side, an eight-second tail.

    Per block (audio thread, no lock, no allocation): the six knobs and four choices go into the engine's
    record. The face reads the values the engine publishes at the end of every block, through `readings`.

    Saved state: the parameter tree with the mix-law marker; an unmarked state has its "mix" halved once, and
    an unmarked "mix" entry without a value loads as 0. */
class LindrowAudioProcessor final : public tolvane::pedal::PedalShell<LindrowEngine>
{
public:
    LindrowAudioProcessor();
    ~LindrowAudioProcessor() override;

    /** The saved state's mix law: "mix" halved once in an unmarked state, an absent value read as 0. */
    static const tolvane::pedal::migrations::MixLaw& mixLaw();

    /** What the face shows: the phrase, the voices, the ducking and the Flow readers, as relaxed atomics. */
    using Readings = LindrowEngine::Published;
    const Readings& readings() const noexcept { return engine().published(); }

    /** The engine's three answer voices, for a benchmark that holds them all playing at once. */
    std::array<LindrowEngine::Voice, 3>& voicesForBench() noexcept { return mutableEngine().voices; }

protected:
    void readParams(Params& p) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LindrowAudioProcessor)
};

} // namespace lindrow
