#pragma once

#include "pedal/processor/PedalShell.h"
#include "pedal/processor/TapTempo.h"
#include "plugins/fennick/FennickEngine.h"
#include "plugins/fennick/FennickParams.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace fennick
{

/** The voices the face's display shows: the engine's six. */
inline constexpr int kVoices = FennickEngine::kVoices;

/** What the face shows (with the tempo in use and whether the host gave it), published by the audio thread as
    relaxed atomics. */
struct Readings : tolvane::pedal::TempoReadings
{
    /** The voices drawn: 3 until the first block, then 6. */
    std::atomic<int> voiceCount{3};
    /** Each voice's delay in ms, as the display shows it (where it is heading). */
    std::array<std::atomic<float>, kVoices> delays{};
    /** How many scatters the engine has drawn. */
    std::atomic<std::uint32_t> draws{0};
};

/** Fennick's processor: the single-effect shell around one `FennickEngine`. Bypass passes the dry signal on
    (the engine is not run and its line is not fed); a mono output plays the engine's left result (the voices
    are panned, so a sum would change the sound). The saved state is the parameter tree alone.

    Per block (audio thread, allocation-free): the tempo is taken first, bypassed or not; then the knobs, the
    choices and that tempo go into the engine's record, which the shell hands to the engine (the first record
    after preparation primes it) before it renders. Preparing starts the engine from the controls as they stand.

    Tempo: the host's tempo when its play head gives one strictly between 20 and 300 BPM, else the manual
    tempo, which starts at 110 BPM in every run and is set by taps (`registerTap`).

    Readings (`readings`): after each rendered piece the voice count, each voice's delay and the draw counter
    (all three held while bypassed); every block the tempo in use and whether the host gave it. Taps, programs
    and state run on the message thread; the tap memory lives here, so it survives the face. */
class FennickAudioProcessor final : public tolvane::pedal::PedalShell<FennickEngine>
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

    /** What the face shows (any thread). */
    const Readings& readings() const noexcept { return shown; }

protected:
    void preparing(double sampleRate, int maxBlock) override;
    void everyBlock() noexcept override;
    void readParams(FennickEngine::Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;

private:
    tolvane::pedal::TapTempo taps{20.0, 300.0, 3000.0, 200.0, 0.4};
    std::atomic<float> manualBpm{kStartBpm};
    double blockBpm = kStartBpm; // the tempo this block took (audio thread)

    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FennickAudioProcessor)
};

} // namespace fennick
