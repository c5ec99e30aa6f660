#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/merlisk/MerliskEngine.h"
#include "plugins/merlisk/MerliskParams.h"

#include <atomic>

namespace merlisk
{

/** Merlisk's processor: the single-effect shell around one `MerliskEngine`, fed from the left input alone. The
    engine fades itself for bypass (the limiter rests meanwhile); a one-channel output gets the engine's mono mix.
    The saved state is the bare tree.

    Per block (audio thread, allocation-free): the knobs become the engine's levels, targets and second-player
    settings in one record; after each chunk the engine's pick meter is published for the face (`readings`).
    Programs and state run on the message thread. */
class MerliskAudioProcessor final : public tolvane::pedal::PedalShell<MerliskEngine>
{
public:
    MerliskAudioProcessor();
    ~MerliskAudioProcessor() override;

    /** What the face shows, published on the audio thread (relaxed). */
    struct Readings
    {
        /** Decaying peak of the input (about 0.3 s), stored once per chunk. */
        std::atomic<float> inputPeak{0.0f};
        /** Picks the meter has counted (none closer than 90 ms, none at a peak of 0.004 or less). */
        std::atomic<int> onsetCount{0};
    };
    const Readings& readings() const noexcept { return published; }

    /** Sets what the face reads as if the meter had measured it: a peak and picks added to the count (face
        tests that play no audio). */
    void showMeterForTest(float peak, int addedPicks) noexcept;

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;

private:
    void publishMeter() noexcept;

    Readings published;
    int shownPicks = 0; // the meter's count at the last publication

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MerliskAudioProcessor)
};

} // namespace merlisk
