#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/prenth/PrenthEngine.h"
#include "plugins/prenth/PrenthParams.h"

#include <atomic>

namespace prenth
{

/** The pitch drift pedal's processor: the single-effect shell around `PrenthEngine`, the dry signal copied on
    while bypassed (the engine then stands still), and a mono output that plays the engine's left result (the
    wet pair is a 90-degree network: a sum of its sides would comb).

    After each rendered block the two voices' glided offsets, a level (1.8 times the engine's, at most 1) and the
    magic flag are published for the face as relaxed atomics; a bypassed block sets the level to 0 and keeps the
    offsets. Saved state: the bare parameter tree. */
class PrenthAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    PrenthAudioProcessor();
    ~PrenthAudioProcessor() override;

    /** Values for the face (any thread). */
    float centsA() const noexcept { return publishedCentsA.load(std::memory_order_relaxed); }
    float centsB() const noexcept { return publishedCentsB.load(std::memory_order_relaxed); }
    float level() const noexcept { return publishedLevel.load(std::memory_order_relaxed); }
    bool magic() const noexcept { return publishedMagic.load(std::memory_order_relaxed); }

    PrenthEngine engine;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;
    void onBypassedBlock() noexcept override;

private:
    std::atomic<float> publishedCentsA{0.0f}, publishedCentsB{0.0f}, publishedLevel{0.0f};
    std::atomic<bool> publishedMagic{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PrenthAudioProcessor)
};

} // namespace prenth
