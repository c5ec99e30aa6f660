#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "pedal/processor/PresetTrim.h"
#include "plugins/walbine/WalbineEngine.h"
#include "plugins/walbine/WalbineParams.h"

namespace walbine
{

using TrimRamp = tolvane::pedal::TrimRamp;

/** Walbine's processor: the single-effect shell around one `WalbineEngine`. Bypass passes the dry signal on
    (the engine is not run, and the trim is not applied); a mono output plays the engine's left result with
    the width at 0; after the engine every channel gets the preset trim, ramped over 20 ms. The saved state is
    the parameter tree alone.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread.
    The face reads the engine's four readings through `engine()`. */
class WalbineAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    WalbineAudioProcessor();
    ~WalbineAudioProcessor() override;

    /** The engine, for the face's readings and the tests. */
    const WalbineEngine& engine() const noexcept { return chorus; }
    /** The trim's ramp as it stands. */
    const TrimRamp& trimRamp() const noexcept { return trimGain; }

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;

private:
    WalbineEngine chorus;
    TrimRamp trimGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WalbineAudioProcessor)
};

} // namespace walbine
