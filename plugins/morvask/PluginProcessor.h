#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "pedal/state/StateMigrations.h"
#include "plugins/morvask/MorvaskEngine.h"
#include "plugins/morvask/MorvaskParams.h"

namespace morvask
{

/** The harmonizer's processor: the single-effect shell around `MorvaskEngine`, the dry signal copied on while
    bypassed, a mono output the mean of the engine's two sides (the spread then held at 0).

    Per block (audio thread, no lock, no allocation): the knobs and choices go into the engine's record and the
    engine derives its voices from them. The face reads voice 0's glided ratio from `engine`.

    Saved state: the parameter tree with the mix-law marker; an unmarked state has its "mix" halved once. */
class MorvaskAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    MorvaskAudioProcessor();
    ~MorvaskAudioProcessor() override;

    /** The parameters whose law changed ("mix"), halved once in an unmarked state or preset file; an absent
        value counts as 0. */
    static const tolvane::pedal::migrations::MixLaw& mixLaw();

    tolvane::morvask::MorvaskEngine engine;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvaskAudioProcessor)
};

} // namespace morvask
