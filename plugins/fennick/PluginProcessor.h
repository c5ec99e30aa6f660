#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "pedal/processor/TapTempo.h"
#include "plugins/fennick/FennickEngine.h"
#include "plugins/fennick/FennickParams.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace fennick
{

/** Fennick's processor: the single-effect shell around one `FennickEngine`. Bypass passes the dry signal on
    (the engine is not run and its line is not fed); a mono output plays the engine's left result (the voices
    are panned, so a sum would change the sound). The saved state is the parameter tree alone.

    Tempo: each block, bypassed or not, takes the host's tempo when its play head gives one strictly between 20
    and 300 BPM, else the manual tempo, which starts at 110 BPM in every run and is set by taps (`registerTap`).

    Threads: the block runs on the audio thread, allocation-free. After each block it publishes for the face the
    voice count (3 until the first block, then 6), each voice's delay and the draw counter (all three held while
    bypassed), the tempo in use and whether the host gave it, as relaxed atomics. Taps, programs and state run on
    the message thread; the tap memory lives here, so it survives the face. */
class FennickAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    FennickAudioProcessor();
    ~FennickAudioProcessor() override;

    /** A tap of the tempo foot at `nowMs` (a steady millisecond clock): from the second tap of a run on, the
        manual tempo becomes the run's tempo, 20..300 BPM. A tap under 200 ms or over 3000 ms after the last
        starts a new run. Message thread. */
    void registerTap(double nowMs);

    /** The tempo used without a host tempo, in BPM (any thread). */
    float manualTempo() const noexcept { return manualBpm.load(std::memory_order_relaxed); }

    // What the face shows (any thread).
    int displayVoiceCount() const noexcept { return shownVoices.load(std::memory_order_relaxed); }
    float displayDelay(int v) const noexcept
    {
        return shownDelays[static_cast<std::size_t>(v)].load(std::memory_order_relaxed);
    }
    std::uint32_t drawCounter() const noexcept { return shownDraws.load(std::memory_order_relaxed); }
    float tempoInUse() const noexcept { return shownBpm.load(std::memory_order_relaxed); }
    bool hostTempo() const noexcept { return shownHost.load(std::memory_order_relaxed); }

    /** The engine, for the tests. */
    const FennickEngine& engine() const noexcept { return ensemble; }

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void everyBlock() noexcept override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept override;

private:
    void fillRecord(float scatter, float detune, float orbit, float timbre, float width, float mix) noexcept;

    FennickEngine ensemble;
    tolvane::pedal::TapTempo taps{20.0, 300.0, 3000.0, 200.0, 0.4};
    std::atomic<float> manualBpm{kStartBpm};
    double blockBpm = kStartBpm; // the tempo this block took (audio thread)

    std::atomic<int> shownVoices{3};
    std::array<std::atomic<float>, FennickEngine::kVoices> shownDelays{};
    std::atomic<std::uint32_t> shownDraws{0};
    std::atomic<float> shownBpm{kStartBpm};
    std::atomic<bool> shownHost{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FennickAudioProcessor)
};

} // namespace fennick
