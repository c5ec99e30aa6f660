#pragma once

#include "pedal/processor/PedalShell.h"
#include "plugins/tinsmor/TinsmorParams.h"
#include "plugins/tinsmor/TinsmorPedal.h"

#include <atomic>
#include <cstdint>

namespace tinsmor
{

/** The controls the legacy values are tied to, as they were after the last restore or `applyValues`. */
struct ControlSnapshot
{
    float blend = 0.5f, rate = 0.5f, spread = 0.5f, warp = 0.5f;
    int character = 1, cavern = 0;
};

/** The chorus and vibrato pedal's processor: the single-effect shell around `TinsmorPedal`, with a bypass that
    lets the room ring out, tempo sync of the rate knob, and the legacy values that keep states of the older
    pedal sounding as they did until the player moves the control they belong to.

    Per block (audio thread, no lock, no allocation): the record carries this block's bypass (the parameter or
    the host's). Once the bypass has taken hold and the tail is over, the input passes untouched and nothing
    else runs (a settings jump stays pending). Otherwise the legacy values whose controls moved are dropped, the
    parameters, the legacy values, the tempo and a pending settings jump go into the pedal's record, which the
    pedal turns into its chorus's record and a snap (fresh pedal) or a transition, and the pedal runs.

    The legacy values and a restore generation share one 64-bit atomic word: `dropMovedLegacy` (audio, message
    and host threads) drops by compare-and-swap against the word it compared with, so a restore or
    `applyValues` that lands in between keeps the values it has just set. */
class TinsmorAudioProcessor final : public tolvane::pedal::PedalShell<TinsmorPedal>,
                                    private juce::AudioProcessorValueTreeState::Listener
{
public:
    TinsmorAudioProcessor();
    ~TinsmorAudioProcessor() override;

    /** Runs the block as if "bypass" were on, and leaves the host's bypass cleared. */
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using tolvane::pedal::PedalProcessor::processBlockBypassed;

    /** A restore is counted in `restoreDepth` while it replaces the tree. */
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** Sets every parameter but "bypass" and the legacy values from `values`, then raises a settings jump.
        Message thread. */
    void applyValues(const tinsmor_state::V05& values);
    /** The current values with the legacy values. */
    tinsmor_state::V05 valuesNow() const;
    /** The tied controls as they are now. */
    ControlSnapshot controlsNow() const;
    /** `value` clamped to 0..1 and snapped to the knob grid of 0.001. */
    static float snapped(float value) noexcept;
    /** Whether the current values equal factory row `index` within 0.004 and no legacy value is present. */
    bool matchesFactoryPreset(int index) const;
    /** Drops the legacy values whose controls moved since the last restore or `applyValues`. Any thread. */
    void dropMovedLegacy() noexcept;

    /** The legacy values now. */
    TinsmorChorus::Params::Legacy legacyNow() const noexcept;

    /** Restores in progress. */
    std::atomic<int> restoreDepth{0};
    /** The parameters were set in one step; the next processed block consumes it. */
    std::atomic<bool> jumpPending{true};
    /** "TOLVANE_QC_PARK_IMAGE" was set at the last prepare. */
    bool parkImageFlag = false;

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(TinsmorPedal::Params& p) noexcept override;
    bool bypassRequested() const noexcept override;
    bool limiterMayRun() const noexcept override;
    tolvane::pedal::StateHooks stateHooks() override;
    void applyProgram(int index) override;

private:
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    /** Takes the control snapshot and stores `legacy` under a new restore generation. */
    void settle(const TinsmorChorus::Params::Legacy& legacy);

    std::atomic<std::uint64_t> legacyWord{0};
    std::atomic<float> snapBlend{0.5f}, snapRate{0.5f}, snapSpread{0.5f}, snapWarp{0.5f};
    std::atomic<int> snapCharacter{1}, snapCavern{0};
    bool hostBypass = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TinsmorAudioProcessor)
};

} // namespace tinsmor
