#pragma once

#include "pedal/processor/MidiSwitches.h"
#include "pedal/processor/PedalShell.h"
#include "pedal/processor/SlotPair.h"
#include "plugins/pondrel/PondrelEngine.h"
#include "plugins/pondrel/PondrelParams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace pondrel
{

/** One slot's setting as both threads see it: written value by value, read as a whole by each block. */
struct SlotState
{
    std::array<std::atomic<float>, kBands> bands{};
    std::atomic<float> level{0.0f};
    std::atomic<bool> match{true};

    Curve load() const noexcept;
    void store(const Curve& curve) noexcept;
};

/** The matching equaliser's processor: the pedal shell around `Engine`, with two slots (A and B) of which the
    active one is the sound and mirrors the parameters, the learned reference spectrum, and two MIDI switches
    (bypass and A/B) taught by example.

    Per block (audio thread, no lock, no allocation): the MIDI switches read the block's control and program
    changes and the buffer is emptied; the active slot's curve and the bypass are the engine's record, from which
    it designs anew only when they changed; the engine's input meter hears the input, the bank filters it
    (ramping to flat when bypassed: the shell does not copy the dry signal) and its output meter hears the
    result; after each chunk a finished capture is handed to the message thread. The face reads the meters
    through `readings`. Everything that must reach the parameters (a MIDI switch, a finished
    capture) goes through the slot pair's update on the message thread.

    The learn flow: `startCapture (1)` captures the reference guitar, `startCapture (2)` the guitar to match;
    the analysis of the second writes the difference of the two shapes into the active slot, named "Learned". */
class PondrelAudioProcessor final : public tolvane::pedal::PedalShell<Engine>
{
public:
    PondrelAudioProcessor();
    ~PondrelAudioProcessor() override;

    bool acceptsMidi() const override { return true; }

    /** The curve the parameters hold now (bands and level in dB, the match switch). */
    Curve currentCurve() const;
    /** The active slot, 0 (A) or 1 (B). */
    int activeSlot() const noexcept { return pair.activeSlot.load(); }
    /** The bypass as the audio path sees it (a MIDI switch sets it before the parameter follows). */
    bool isBypassed() const noexcept { return pair.bypassed.load(); }

    // Learning (message thread).
    /** Starts capturing guitar 1 (`stage` 1) or guitar 2 (`stage` 2). */
    void startCapture(int stage);
    /** Stops a capture; a reference stays. */
    void cancelCapture();
    /** Stops a capture and forgets the reference. */
    void forgetReference();

    // Slots (message thread).
    void pushSlotToParams(int slot) { pair.pushSlotToParams(slot); }
    void copySlot(int from, int to) { pair.copySlot(from, to); }
    juce::String slotName(int slot) const { return pair.names[slot > 0 ? 1 : 0]; }

    // MIDI switches (message thread).
    void armMidiLearn(int index, bool cancel) { switches.armLearn(index, cancel); }
    void clearMidiMap(int index) { switches.clearMap(index); }
    juce::String mapDescription(int index) const { return switches.mapDescription(index); }

    /** Runs a pending message-thread update at once (the pair's timer does it within 10 ms otherwise). */
    void flushUpdate() { pair.flushUpdate(); }

    /** What the face shows of the engine's meters: the band levels in dB (input and output) and the capture's
        progress (0..1), each an atomic the audio thread stores. */
    struct Readings
    {
        const std::array<std::atomic<float>, kBands>& inputLevels;
        const std::array<std::atomic<float>, kBands>& outputLevels;
        const std::atomic<float>& captureProgress;
    };
    const Readings& readings() const noexcept { return shown; }

    /** The input (`side` 0) or output meter itself, for tests that craft a finished capture or set what the
        meters show. */
    BandMeter& meterForTest(int side) noexcept
    {
        return side == 0 ? mutableEngine().meterIn : mutableEngine().meterOut;
    }
    /** Sends every band of the bank ramping towards `db` (a benchmark's endless ramp). */
    void rampBandsForBench(double db) noexcept { mutableEngine().rampBandsTo(db); }

    tolvane::pedal::SlotPair<SlotState> pair;
    tolvane::pedal::MidiSwitches switches;

    /** 0 idle, 1 capturing guitar 1, 2 capturing guitar 2. */
    std::atomic<int> learnStage{0};
    std::atomic<bool> hasRef{false};
    std::atomic<bool> analysisPending{false};
    /** 0 nothing to report, 1 reference just learned, 2 just matched; `learnStatusTime` is when (ms since 1970). */
    std::atomic<int> learnStatus{0};
    std::atomic<std::int64_t> learnStatusTime{0};
    /** The reference spectrum: dB per band relative to its mean. */
    std::array<std::atomic<float>, kBands> ref{};

    /** The rate the engine was last prepared for. */
    double engineRate() const noexcept { return engine().fs; }

protected:
    void readParams(Params& p) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    void handleMidi(juce::MidiBuffer& midi) override;
    bool bypassRequested() const noexcept override { return pair.bypassed.load(std::memory_order_relaxed); }
    tolvane::pedal::StateHooks stateHooks() override;
    void applyProgram(int index) override;

private:
    /** The slot pair's own step: the analysis of a finished capture. */
    void analyseCapture();
    void setLearnStatus(int status);
    void writeExtra(juce::XmlElement& root) const;
    void readExtra(const juce::XmlElement& extra);

    /** The "PONDREL" element of the state being restored, kept out of the tree until it has been replaced. */
    std::unique_ptr<juce::XmlElement> restoredExtra;
    Readings shown{engine().meterIn.levelView, engine().meterOut.levelView, engine().meterIn.progress};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PondrelAudioProcessor)
};

} // namespace pondrel
