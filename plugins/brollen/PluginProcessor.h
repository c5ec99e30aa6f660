#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/brollen/BrollenEngine.h"
#include "plugins/brollen/BrollenParams.h"

namespace brollen
{

/** Brollen's processor: the single-effect shell around one `BrollenEngine`. Bypass passes the dry signal on
    and leaves the pad where it stood (nothing is captured, no freeze edge is seen); a mono output is the mean
    of the engine's two outputs, which is the dry input plus the mean of the pad's two sides. The saved state
    is the bare parameter tree: the captured audio is never saved.

    Per block: the knobs and toggles are read into the engine's record (choices rounded to their index), which
    the shell hands to the engine before it renders.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread. */
class BrollenAudioProcessor final : public tolvane::pedal::PedalShell<BrollenEngine>
{
public:
    BrollenAudioProcessor();
    ~BrollenAudioProcessor() override;

protected:
    void readParams(BrollenEngine::Params& record) noexcept override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrollenAudioProcessor)
};

} // namespace brollen
