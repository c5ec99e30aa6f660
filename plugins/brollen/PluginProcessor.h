#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/brollen/BrollenEngine.h"
#include "plugins/brollen/BrollenParams.h"

namespace brollen
{

/** Brollen's processor: the single-effect shell around one `BrollenEngine`. Bypass passes the dry signal on
    and leaves the pad where it stood (nothing is captured, no freeze edge is seen); a mono output is the mean
    of the engine's two outputs, which is the dry input plus the mean of the pad's two sides. The saved state
    is the bare parameter tree: the captured audio is never saved.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread. */
class BrollenAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    BrollenAudioProcessor();
    ~BrollenAudioProcessor() override;

    /** The engine, for the tests. */
    const BrollenEngine& engine() const noexcept { return pad; }

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;

private:
    BrollenEngine pad;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrollenAudioProcessor)
};

} // namespace brollen
