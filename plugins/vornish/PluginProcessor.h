#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/vornish/VornishEngine.h"
#include "plugins/vornish/VornishParams.h"

#include <atomic>

namespace vornish
{

/** The placebo tone pedal's processor: the single-effect shell around `VornishEngine`. The knobs and the
    programs reach the parameter tree and the face, never the sound; the only thing computed is the meter
    reading the face draws. Bypass is the shell's dry copy, which also empties the meter.

    Threads: the audio thread writes `meterLevel` once per block; the face reads it on the message thread. */
class VornishAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    VornishAudioProcessor();
    ~VornishAudioProcessor() override;

    /** The meter's reading after the last block, 0..1 (any thread, relaxed). */
    std::atomic<float> meterLevel{0.0f};

    /** The audio path with its meter (read it only while no block runs). */
    const VornishEngine& engineState() const noexcept { return engine; }

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override {}
    void renderStereo(const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept override;
    void onBypassedBlock() noexcept override;

private:
    VornishEngine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VornishAudioProcessor)
};

} // namespace vornish
