#pragma once

#include "pedal/processor/MidiSwitches.h"
#include "pedal/processor/PedalShell.h"
#include "pedal/processor/SlotPair.h"
#include "plugins/crovant/CrovantEngine.h"
#include "plugins/crovant/CrovantParams.h"
#include "plugins/crovant/CrovantSlots.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace crovant
{

/** Crovant's processor: two complete settings (slots A and B) of which the parameters show the active one, both
    slots' engines always running and crossfaded, MIDI switches for bypass and slot with MIDI learn, and the
    learning of the player's level.

    The parameters do not feed the engines: a changed knob, ratio or make-up value is written into the active
    slot at once (`parameterChanged`), and every block hands both slots' settings to their engines. Switching
    slot or bypass from MIDI changes the processor's state on the audio thread; the "ab" and "bypass"
    parameters follow one asynchronous update later, on the message thread.

    A block: MIDI (also in a block without samples); then, in a block the shell renders, the pedal's record
    (both settings, the active slot, bypass, the player's level and a pending learn command, all from the
    processor's own state, never from the tree) goes to the pedal, the pedal renders, and after each chunk the
    meters of the slot in use are published (`readings`) and the learning's median is looked for. The safety
    limiter rests while bypassed, whoever bypassed.

    Saved state: the parameter tree followed by the element "CROVANT" (both slots with their names, the two
    MIDI mappings, the player's level).

    The slots, their names, the active slot and bypass are the shell's slot pair; the MIDI switches are the
    shell's. Threads: every member shared with the audio thread is atomic except `slotNames` (message thread
    only). No lock of its own; the audio thread asks for the message thread's follow-up by raising a flag. */
class CrovantAudioProcessor final : public tolvane::pedal::PedalShell<Pedal>
{
public:
    static constexpr int kLearnPeaks = Engine::kCapturePeaks;

    /** What the face's window, meter and learn chip show, published by the audio thread after each rendered
        chunk (a cancelled learning clears its progress at once). */
    struct Readings
    {
        std::atomic<float> gainReductionDb{0.0f};  ///< the slot in use's gain reduction, 0 while bypassed
        std::atomic<float> inputPeakDb{-120.0f};   ///< the slot in use's input peak
        std::atomic<float> adaptiveMakeupDb{0.0f}; ///< the slot in use's automatic make-up
        std::atomic<float> learnProgress{0.0f};    ///< the share of a level learning's peaks collected so far
    };

    CrovantAudioProcessor();
    ~CrovantAudioProcessor() override;

    bool acceptsMidi() const override { return true; }

    /** Writes slot `slot` (0 = A, any other = B) into the eight parameters without writing them back. Message
        thread. */
    void pushSlotToParams(int slot) { pair.pushSlotToParams(slot); }

    /** The setting the parameters hold now. */
    Setting currentSetting() const;

    /** The label of MIDI mapping `index`: "CC 64", "PC 5" (program number + 1), or empty. */
    juce::String mapDescription(int index) const;

    /** The face's learn button: starts listening, or cancels while listening. Message thread. */
    void toggleLearning();

    /** Runs a pending asynchronous update now (message thread; tests and the face). */
    void flushAsyncUpdate() { pair.flushUpdate(); }

    /** The meters the face shows (any thread). */
    const Readings& readings() const noexcept { return shown; }
    /** The same, writable: for a face test that sets a meter reading without playing. */
    Readings& readingsForFaceTests() noexcept { return shown; }

    /** Runs each history replay whole in the block that asks for it instead of spread over the blocks after it:
        the one-shot form, for the benchmark that measures a whole replay's cost. Message thread, no block running. */
    void setReplayAtOnce(bool atOnce) noexcept
    {
        for (auto& slotEngine : mutableEngine().engines)
            slotEngine.setReplayAtOnce(atOnce);
    }

    /** Slots A and B behind the parameters, their names, the active slot and bypass. */
    tolvane::pedal::SlotPair<Slot> pair;
    std::array<Slot, 2>& slots = pair.slots;
    /** The program name shown for each slot. Message thread only. */
    std::array<juce::String, 2>& slotNames = pair.names;
    std::atomic<int>& activeSlot = pair.activeSlot;
    std::atomic<bool>& bypassed = pair.bypassed;

    /** The bypass (0) and A/B (1) switches; `midi.version` counts changes of the mappings. */
    tolvane::pedal::MidiSwitches midi;

    std::atomic<int> learnState{0};   ///< 0 idle, 1 listening, 2 result ready
    std::atomic<int> learnCommand{0}; ///< 0 none, 1 start a capture, 2 cancel it
    std::atomic<float> learnedCandidateDb{-18.0f};
    std::atomic<float> refDb{-18.0f};
    std::atomic<bool> refLearned{false};
    std::atomic<std::int64_t> learnedAtMs{0};

    /** The learned level's range. */
    static constexpr float kRefLowDb = -50.0f;
    static constexpr float kRefHighDb = -3.0f;
    static constexpr float kRefDefaultDb = -18.0f;

protected:
    void prepared(double sampleRate, int maxBlock) override;
    void readParams(Pedal::Params& record) noexcept override;
    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override;
    void handleMidi(juce::MidiBuffer& midiBuffer) override;
    bool bypassRequested() const noexcept override { return bypassed.load(std::memory_order_relaxed); }
    tolvane::pedal::StateHooks stateHooks() override;
    void applyProgram(int index) override;

private:
    /** How a slot meets the parameters, and the update's own first step: a learned level is taken over. */
    tolvane::pedal::SlotBinding<Slot> binding();
    void adoptLearnedLevel();
    /** Copies the meters of the slot in use into `shown`. */
    void publishReadings() noexcept;

    /** The "CROVANT" element of the saved state. */
    std::unique_ptr<juce::XmlElement> extraState() const;
    void restoreExtraState(const juce::XmlElement& element);
    /** After any restore: the active slot and bypass from the parameters, and the slot onto them. */
    void followRestoredParameters();

    Readings shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CrovantAudioProcessor)
};

} // namespace crovant
