#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/gaudril/GaudrilEngine.h"
#include "plugins/gaudril/GaudrilParams.h"

namespace gaudril
{

/** Gaudril's processor: the single-effect shell around one `GaudrilEngine`. Bypass passes the dry signal on
    (the reverb is not run, so its tail resumes as it was); a mono output is the dry input plus the mean of the
    two wet channels, which is what the shell's average of the engine's two outputs gives. The saved state is
    the bare parameter tree.

    Per block: the knobs, toggles and choices are read into the engine's record, which the shell hands to the
    engine before it renders.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread. */
class GaudrilAudioProcessor final : public tolvane::pedal::PedalShell<GaudrilEngine>
{
public:
    GaudrilAudioProcessor();
    ~GaudrilAudioProcessor() override;

protected:
    void readParams(GaudrilEngine::Params& record) noexcept override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GaudrilAudioProcessor)
};

} // namespace gaudril
