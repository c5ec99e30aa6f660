#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/zanthe/ZantheEngine.h"
#include "plugins/zanthe/ZantheParams.h"

namespace zanthe
{

/** Zanthe's processor: the single-effect shell around one `ZantheEngine`. Bypass passes the dry signal on; a
    mono output plays the mean of the engine's two outputs. With "sync" on, "time" picks a division of the
    host's tempo (120 BPM when the host gives none, at least 1 BPM). The saved state is the parameter tree
    alone.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread. */
class ZantheAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    ZantheAudioProcessor();
    ~ZantheAudioProcessor() override;

    /** The engine, for the tests. */
    const ZantheEngine& engine() const noexcept { return delay; }

    /** Voice 1's repeats per second in tempo sync for a "time" value and a tempo; the tempo counts as at least
        1 BPM. */
    static float syncRateFor(float time, double bpm) noexcept;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;

private:
    /** The host's tempo, when its play head gives a finite one. */
    double hostTempo() const noexcept;

    ZantheEngine delay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZantheAudioProcessor)
};

} // namespace zanthe
