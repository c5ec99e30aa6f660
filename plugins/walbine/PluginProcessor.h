#pragma once

#include "pedal/processor/PedalShell.h"
#include "pedal/processor/PresetTrim.h"
#include "plugins/walbine/WalbineEngine.h"
#include "plugins/walbine/WalbineParams.h"

#include <atomic>

namespace walbine
{

using TrimRamp = tolvane::pedal::TrimRamp;

/** What the face shows of the engine, published by the audio thread after each rendered piece (relaxed
    atomics). */
struct Readings
{
    std::atomic<float> breathGain{1.0f};    ///< the breathing factor, 0..1 (1: not breathing)
    std::atomic<float> rateSmoothed{-1.0f}; ///< the modulation speed in Hz; -1 before the first block
    std::atomic<float> floodAmount{0.0f};   ///< how far the flood has risen, 0..1
    std::atomic<float> swell{0.0f};         ///< the swell the onsets kick, 0..1
};

/** Walbine's processor: the single-effect shell around one `WalbineEngine`. Bypass passes the dry signal on
    (the engine is not run, and the trim is not applied); a mono output plays the engine's left result with
    the width at 0; after the engine every channel gets the preset trim, ramped over 20 ms. The saved state is
    the parameter tree alone.

    Per block (audio thread, allocation-free): the knobs and choices go into the engine's record, which the
    shell hands to the engine before it renders; after each rendered piece the engine's four readings are
    published (`readings`) and the trim follows. Programs and state run on the message thread. */
class WalbineAudioProcessor final : public tolvane::pedal::PedalShell<WalbineEngine>
{
public:
    WalbineAudioProcessor();
    ~WalbineAudioProcessor() override;

    /** What the face shows, as the last rendered piece left it (any thread). */
    const Readings& readings() const noexcept { return shown; }
    /** The trim's ramp as it stands. */
    const TrimRamp& trimRamp() const noexcept { return trimGain; }

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(WalbineEngine::Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;

private:
    /** Copies the engine's four readings into `shown`. */
    void publish() noexcept;

    TrimRamp trimGain;
    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WalbineAudioProcessor)
};

} // namespace walbine
