#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/zanthe/ZantheEngine.h"
#include "plugins/zanthe/ZantheParams.h"

namespace zanthe
{

/** Zanthe's processor: the single-effect shell around one `ZantheEngine`. Bypass passes the dry signal on; a
    mono output plays the mean of the engine's two outputs. With "sync" on, "time" picks a division of the
    host's tempo (120 BPM when the host gives none, at least 1 BPM). The saved state is the parameter tree
    alone.

    Per block (audio thread): the parameters and the synced rate go into the engine's record, which the shell
    hands to the engine before it renders.

    Threads: the block runs on the audio thread, allocation-free; programs and state on the message thread. */
class ZantheAudioProcessor final : public tolvane::pedal::PedalShell<ZantheEngine>
{
public:
    ZantheAudioProcessor();
    ~ZantheAudioProcessor() override;

    /** Voice 1's repeats per second in tempo sync for a "time" value and a tempo; the tempo counts as at least
        1 BPM. */
    static float syncRateFor(float time, double bpm) noexcept;

    /** The label of the ratio step a "ratio" value selects ("1:1" .. "1:4", "RND"). */
    static const char* ratioName(float ratio) noexcept
    {
        return ZantheEngine::kRatioNames[static_cast<std::size_t>(ZantheEngine::ratioIndex(ratio))];
    }

protected:
    void readParams(ZantheEngine::Params& p) noexcept override;

private:
    /** The host's tempo, when its play head gives a finite one. */
    double hostTempo() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZantheAudioProcessor)
};

} // namespace zanthe
