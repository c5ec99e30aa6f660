#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "pedal/state/StateMigrations.h"
#include "plugins/lindrow/LindrowEngine.h"
#include "plugins/lindrow/LindrowParams.h"

namespace lindrow
{

/** The reverse answer's processor: the single-effect shell around `LindrowEngine`, the dry signal copied on
    while bypassed, a mono output taken from the engine's left side, an eight-second tail.

    Per block (audio thread, no lock, no allocation): the six knobs and four choices go into the engine's
    record. The face reads the engine's published values (`engine.published()`).

    Saved state: the parameter tree with the mix-law marker; an unmarked state has its "mix" halved once, and
    an unmarked "mix" entry without a value loads as 0. */
class LindrowAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    LindrowAudioProcessor();
    ~LindrowAudioProcessor() override;

    /** The saved state's mix law: "mix" halved once in an unmarked state, an absent value read as 0. */
    static const tolvane::pedal::migrations::MixLaw& mixLaw();

    LindrowEngine engine;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LindrowAudioProcessor)
};

} // namespace lindrow
