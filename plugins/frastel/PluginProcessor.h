#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "pedal/processor/PresetTrim.h"
#include "plugins/frastel/FrastelEngine.h"
#include "plugins/frastel/FrastelParams.h"

#include <atomic>

namespace frastel
{

/** What the face reads of the engine for its animation, published once per block. */
struct FaceReadings
{
    float rotorRate = -1.0f;
    float smoothedColor = 0.0f;
    float braidRate = 1.3f;
};

/** Frastel's processor: the single-effect shell around `FrastelEngine`, with the shell's dry bypass, a mono
    output that carries the engine's left channel (played with width 0), and the per-preset output trim applied
    after the engine with a 20 ms glide.

    Per block (audio thread, no lock, no allocation): the parameters go into the engine's record, the engine
    renders, the trim follows each rendered chunk, and the three values the face animates from are copied into
    atomics. Everything else runs on the message thread. */
class FrastelAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    FrastelAudioProcessor();
    ~FrastelAudioProcessor() override;

    /** The engine's values for the face, as the last block left them (any thread). */
    FaceReadings faceReadings() const noexcept;

    /** The engine; its record is written by each block. */
    FrastelEngine engine;
    /** The preset trim's gain. Audio thread, and `prepareToPlay`. */
    tolvane::pedal::TrimRamp trimGain;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;

private:
    std::atomic<float> publishedRotorRate{-1.0f}, publishedColor{0.0f}, publishedBraidRate{1.3f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrastelAudioProcessor)
};

} // namespace frastel
