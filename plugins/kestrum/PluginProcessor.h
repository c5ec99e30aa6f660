#pragma once

#include "pedal/processor/PedalShell.h"
#include "pedal/state/StateMigrations.h"
#include "plugins/kestrum/KestrumEngine.h"
#include "plugins/kestrum/KestrumParams.h"

#include <array>
#include <atomic>

namespace kestrum
{

/** The memory player's processor: the single-effect shell around `KestrumEngine`, the dry signal copied on while
    bypassed (and nothing recorded then), a mono output taken from the engine's left side.

    Per block (audio thread, no lock, no allocation): the knobs, the choices and the tempo go into the engine's
    record; the tempo is the host's when its play head gives one strictly between 20 and 300 BPM, else the
    "tempo" parameter (tapped in the stand-alone program). After each rendered chunk the fragment flash, the
    reach's share of the memory and the eight playheads are published in `readings()`; a bypassed block shows
    no flash and idle playheads. Before the engine is prepared it takes the knobs as they stand, so its mix and
    route start there.

    Saved state: the parameter tree with Ombrek's mix-law marker; an unmarked state has its "mix" halved once. */
class KestrumAudioProcessor final : public tolvane::pedal::PedalShell<KestrumEngine>
{
public:
    static constexpr int kVoices = KestrumEngine::kVoices;

    /** What the face shows (besides the tempo and whether the host gave it), written on the audio thread (relaxed
        atomics, any thread reads them). */
    struct Readings : tolvane::pedal::TempoReadings
    {
        /** The fragment flash: 1 at each new fragment, decaying by itself. */
        std::atomic<float> flash{0.0f};
        /** The reach's share of the memory, 0..1. */
        std::atomic<float> reachFill{0.0f};
        /** Each voice's distance behind the recording as a share of the memory; -1 while idle or bypassed. */
        std::array<std::atomic<float>, kVoices> playheads{};
    };

    KestrumAudioProcessor();
    ~KestrumAudioProcessor() override;

    static const tolvane::pedal::migrations::MixLaw& mixLaw();

    /** The label of a "clock" index (its interval against the eighth note). */
    static const char* clockLabel(int index) noexcept { return KestrumEngine::clockLabel(index); }

    const Readings& readings() const noexcept { return shown; }

protected:
    void preparing(double sampleRate, int maxBlock) override;
    void readParams(KestrumEngine::Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    void onBypassedBlock() noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;

private:
    void publishIdle() noexcept;

    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KestrumAudioProcessor)
};

} // namespace kestrum
