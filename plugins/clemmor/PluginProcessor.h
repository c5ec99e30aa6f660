#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/clemmor/ClemmorEngine.h"
#include "plugins/clemmor/ClemmorParams.h"

#include <atomic>
#include <cstdint>

namespace clemmor
{

/** The cycling echo's processor: the single-effect shell around `ClemmorEngine`. Bypass is the shell's dry
    copy; a mono output is the average of the engine's two outputs, and a mono input feeds both engine inputs.

    Per block: "regret" and "panick" and the face's second-guess flag go into the engine's record; after each
    chunk the engine's stage, running event and level are published as `readings()`.

    Threads: the face reads `readings()` and flips the second-guess flag through the accessors below (relaxed
    atomics, any thread); everything else as the shell. Preparing restarts the flag and its draw counter. */
class ClemmorAudioProcessor final : public tolvane::pedal::PedalShell<tolvane::clemmor::ClemmorEngine>
{
public:
    ClemmorAudioProcessor();
    ~ClemmorAudioProcessor() override;

    /** What the face shows, as the last rendered chunk left it. */
    struct Readings
    {
        /** The treatment the loop is in now (0 CHORUS, 1 PITCH, 2 BITCRUSH). */
        std::atomic<int> stage{0};
        /** Samples left in the running panic event; negative when none runs. */
        std::atomic<int> eventRemaining{-1};
        /** The level follower's mean square of the treated repeat. */
        std::atomic<float> levelMeanSquare{0.0f};
    };
    const Readings& readings() const noexcept { return shown; }

    bool secondGuessing() const noexcept { return secondGuess.load(std::memory_order_relaxed); }
    /** The echoes fade out from the next block on while it is set. */
    void setSecondGuessing(bool on) noexcept { secondGuess.store(on, std::memory_order_relaxed); }
    /** Takes the gag step's next draw: the counter before it advances. */
    std::uint32_t takeSecondGuessDraw() noexcept { return guessCounter.fetch_add(1, std::memory_order_relaxed); }

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(tolvane::clemmor::ClemmorEngine::Params& record) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;

private:
    void publish() noexcept;

    Readings shown;
    std::atomic<bool> secondGuess{false};
    std::atomic<std::uint32_t> guessCounter{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ClemmorAudioProcessor)
};

} // namespace clemmor
