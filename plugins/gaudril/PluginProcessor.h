#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/gaudril/GaudrilEngine.h"
#include "plugins/gaudril/GaudrilParams.h"

namespace gaudril
{

/** Gaudril's processor: the single-effect shell around one `GaudrilEngine`. Bypass passes the dry signal on
    (the reverb is not run, so its tail resumes as it was); a mono output is the dry input plus the mean of the
    two wet channels, which is what the shell's average of the engine's two outputs gives. The saved state is
    the bare parameter tree.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread. */
class GaudrilAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    GaudrilAudioProcessor();
    ~GaudrilAudioProcessor() override;

    /** The engine, for the tests. */
    const GaudrilEngine& engine() const noexcept { return reverb; }

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;

private:
    GaudrilEngine reverb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GaudrilAudioProcessor)
};

} // namespace gaudril
