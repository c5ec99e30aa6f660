#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/vornish/VornishEngine.h"
#include "plugins/vornish/VornishParams.h"

#include <atomic>

namespace vornish
{

/** The placebo tone pedal's processor: the single-effect shell around `VornishEngine`. The knobs and the
    programs reach the parameter tree and the face, never the sound; the only thing computed is the meter
    reading the face draws. Bypass is the shell's dry copy, which also empties the meter.

    Per block: the record stays empty; after each chunk the engine's meter reading is published as
    `readings().meterLevel`. A bypassed block silences the meter and publishes 0.

    Threads: the audio thread writes the readings; the face reads them on the message thread. */
class VornishAudioProcessor final : public tolvane::pedal::PedalShell<VornishEngine>
{
public:
    VornishAudioProcessor();
    ~VornishAudioProcessor() override;

    /** What the face shows, as the last block left it (any thread, relaxed). */
    struct Readings
    {
        /** The meter's reading, 0..1. */
        std::atomic<float> meterLevel{0.0f};
    };
    const Readings& readings() const noexcept { return shown; }

    /** Puts up a meter reading as a block would leave it, for face tests that need a known level without
        running audio; the next block overwrites it. */
    void showMeterLevelForTests(float level) noexcept { shown.meterLevel.store(level, std::memory_order_relaxed); }

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(VornishEngine::Params&) noexcept override {}
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    void onBypassedBlock() noexcept override;

private:
    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VornishAudioProcessor)
};

} // namespace vornish
