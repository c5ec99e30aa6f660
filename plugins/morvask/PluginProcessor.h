#pragma once

#include "pedal/processor/PedalShell.h"
#include "pedal/state/StateMigrations.h"
#include "plugins/morvask/MorvaskEngine.h"
#include "plugins/morvask/MorvaskParams.h"

#include <atomic>

namespace morvask
{

/** The harmonizer's processor: the single-effect shell around `MorvaskEngine`, the dry signal copied on while
    bypassed, a mono output the mean of the engine's two sides (the spread then held at 0).

    Per block (audio thread, no lock, no allocation): the knobs and choices go into the engine's record, from
    which the engine sets up its voices; after each chunk voice 0's glided ratio is published for the face
    (`readings`).

    Saved state: the parameter tree with the mix-law marker; an unmarked state has its "mix" halved once. */
class MorvaskAudioProcessor final : public tolvane::pedal::PedalShell<tolvane::morvask::MorvaskEngine>
{
public:
    MorvaskAudioProcessor();
    ~MorvaskAudioProcessor() override;

    /** The parameters whose law changed ("mix"), halved once in an unmarked state or preset file; an absent
        value counts as 0. */
    static const tolvane::pedal::migrations::MixLaw& mixLaw();

    /** What the face shows, published on the audio thread (relaxed). */
    struct Readings
    {
        std::atomic<float> ratio{1.0f}; ///< voice 0's glided pitch ratio, which sets the wave's drift
    };
    const Readings& readings() const noexcept { return published; }

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    Readings published;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvaskAudioProcessor)
};

} // namespace morvask
