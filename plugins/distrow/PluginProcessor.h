#pragma once

#include "pedal/processor/PedalShell.h"
#include "pedal/processor/PresetTrim.h"
#include "plugins/distrow/DistrowEngine.h"
#include "plugins/distrow/DistrowParams.h"

namespace distrow
{

/** The fuzz's processor: the single-effect shell around `DistrowEngine`, with the preset trim after it.

    Per block (audio thread, no lock, no allocation): the parameters go into the engine's record, which the shell
    hands to the engine (its circuits are solved again) before it runs it; the trim then scales the result, on
    a 20 ms linear ramp whenever its target changes, before the shell's limiter. A mono output is the shell's
    average of the two engine channels, which see the same input.

    Saved state: the bare parameter tree. A state written before "tight" existed loads with the pre-high-pass
    off (0), not at its default. */
class DistrowAudioProcessor final : public tolvane::pedal::PedalShell<DistrowEngine>
{
public:
    DistrowAudioProcessor();
    ~DistrowAudioProcessor() override;

    /** The trim's gain now and the one it ramps to (audio thread's values; for tests and the face). */
    float trimGain() const noexcept { return trim.current; }
    float trimTarget() const noexcept { return trim.target; }

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(DistrowEngine::Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    tolvane::pedal::TrimRamp trim;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DistrowAudioProcessor)
};

} // namespace distrow
