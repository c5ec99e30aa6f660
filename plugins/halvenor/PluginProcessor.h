#pragma once

#include "pedal/processor/PedalProcessor.h"
#include "plugins/halvenor/HalvenorEngine.h"
#include "plugins/halvenor/HalvenorParams.h"
#include "plugins/halvenor/HalvenorSampleBank.h"

#include <juce_events/juce_events.h>

namespace halvenor
{

/** The empty-venue reverb's processor: the pedal shell around `HalvenorEngine`, with the process-wide bank of
    recordings. The shell passes the dry signal on while bypassed, feeds a mono input to both sides and makes a
    mono output the mean of the engine's two outputs; the tail is 30 s. The saved state is the bare tree.

    Per block (audio thread, no lock, no allocation): the parameters go into the engine's record once, then the
    engine renders in place. The face reads the engine's `venue`, `tailEnergy`, `signPos` and `signLight`. */
class HalvenorAudioProcessor final : public tolvane::pedal::PedalProcessor
{
public:
    HalvenorAudioProcessor();
    ~HalvenorAudioProcessor() override;

    const juce::String getName() const override { return "The Halvenor"; }

    /** The bank every processor of the process shares; declared before the engine, which reads it. */
    juce::SharedResourcePointer<HalvenorSampleBank> bank;
    tolvane::halvenor::HalvenorEngine engine;

protected:
    void prepareEngine(double sampleRate, int maxBlock) override;
    void readBlockParams() noexcept override;
    void renderStereo(const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HalvenorAudioProcessor)
};

} // namespace halvenor
