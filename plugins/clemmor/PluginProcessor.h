#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/clemmor/ClemmorEngine.h"
#include "plugins/clemmor/ClemmorParams.h"

namespace clemmor
{

/** The cycling echo's processor: the single-effect shell around `ClemmorEngine`. Bypass is the shell's dry
    copy; a mono output is the average of the engine's two outputs, and a mono input feeds both engine inputs.

    Threads: the face reads the engine's shared fields and flips its second-guess flag through the accessors
    below (relaxed atomics, any thread); everything else as the shell. */
class ClemmorAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    ClemmorAudioProcessor();
    ~ClemmorAudioProcessor() override;

    /** The treatment the loop is in now (0 CHORUS, 1 PITCH, 2 BITCRUSH). */
    int stage() const noexcept { return engine.stage(); }
    /** Samples left in the running panic event; negative when none runs. */
    int eventRemaining() const noexcept { return engine.eventRemaining(); }
    /** The level follower's mean square of the treated repeat. */
    float levelMeanSquare() const noexcept { return engine.levelMeanSquare(); }
    bool secondGuessing() const noexcept { return engine.secondGuessing(); }
    void setSecondGuessing(bool on) noexcept { engine.setSecondGuessing(on); }
    /** Takes the gag step's next draw: the counter before it advances. */
    std::uint32_t takeSecondGuessDraw() noexcept { return engine.takeSecondGuessDraw(); }

    /** The engine (tests look inside while no block runs). */
    const tolvane::clemmor::ClemmorEngine& engineState() const noexcept { return engine; }

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept override;

private:
    tolvane::clemmor::ClemmorEngine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ClemmorAudioProcessor)
};

} // namespace clemmor
