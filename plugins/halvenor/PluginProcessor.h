#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/halvenor/HalvenorEngine.h"
#include "plugins/halvenor/HalvenorParams.h"
#include "plugins/halvenor/HalvenorSampleBank.h"

#include <juce_events/juce_events.h>

namespace halvenor
{

/** The empty-venue reverb's processor: the pedal shell around `HalvenorEngine`, with the process-wide bank of
    recordings. The shell passes the dry signal on while bypassed, feeds a mono input to both sides and makes a
    mono output the mean of the engine's two outputs; the tail is 30 s. The saved state is the bare tree.

    Per block (audio thread, no lock, no allocation): the parameters go into the engine's record once, which the
    shell hands over before the engine renders in place. The face reads the venue, the tail's energy and the exit
    sign from `readings()`, which the engine writes as it renders. */
class HalvenorAudioProcessor final : public tolvane::pedal::PedalShell<tolvane::halvenor::HalvenorEngine>
{
public:
    /** The venue, the tail's energy and the exit sign's buzz and light, as the face shows them. */
    using Readings = tolvane::halvenor::HalvenorEngine::Readings;

    HalvenorAudioProcessor();
    ~HalvenorAudioProcessor() override;

    const juce::String getName() const override { return "The Halvenor"; }

    /** What the face shows. */
    const Readings& readings() const noexcept { return engine().readings; }

    /** Whether venue `venue` (0..4) has a crowd to clap; false for any other index. */
    static bool venueHasCrowd(int venue) noexcept
    {
        using Engine = tolvane::halvenor::HalvenorEngine;
        return venue >= 0 && venue < Engine::kVenues && Engine::kVenueCrowd[static_cast<std::size_t>(venue)] != 0;
    }

    /** The bank every processor of the process shares; the engine holds views into it, read only while blocks
        run, so the bank outlives every block. */
    juce::SharedResourcePointer<HalvenorSampleBank> bank;

protected:
    void readParams(tolvane::halvenor::HalvenorEngine::Params& p) noexcept override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HalvenorAudioProcessor)
};

} // namespace halvenor
