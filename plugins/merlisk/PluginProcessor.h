#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/merlisk/MerliskEngine.h"
#include "plugins/merlisk/MerliskParams.h"

#include <atomic>

namespace merlisk
{

/** Merlisk's processor: the single-effect shell around one `MerliskEngine`, fed from the left input alone. The
    engine fades itself for bypass (the limiter rests meanwhile); a one-channel output gets the engine's mono mix.
    A pick meter (`inputPeak`, `onsetCount`) follows the input for the face. The saved state is the bare tree.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread; the
    face reads the two meter atomics. */
class MerliskAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    MerliskAudioProcessor();
    ~MerliskAudioProcessor() override;

    const MerliskEngine& engine() const noexcept { return *octaves; }

    /** Decaying peak of the input (about 0.3 s), stored once per chunk. */
    std::atomic<float> inputPeak{0.0f};
    /** Picks the meter has counted (none closer than 90 ms, none at a peak of 0.004 or less). */
    std::atomic<int> onsetCount{0};

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;

private:
    void meter(const float* in, int n) noexcept;

    // The engine's fixed arrays come to about a megabyte: it lives on the heap, made once.
    std::unique_ptr<MerliskEngine> octaves = std::make_unique<MerliskEngine>();
    double rate = 48000.0;
    float slowAverage = 0.0f;
    int hold = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MerliskAudioProcessor)
};

} // namespace merlisk
