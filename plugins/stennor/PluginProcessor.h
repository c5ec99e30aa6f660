#pragma once

#include "tuner/Tuner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace stennor
{

/** The processor of Stennor, the tuner program: it passes its input through or mutes it with a 5 ms ramp, feeds
    the pitch tracker, and rings a small bell when a string locks in tune while the output is muted.

    Six parameters (state type "STENNOR"): "mute" (on by default), "mode" (Guitar, Bass, Chromatic), "tuning"
    (the rows of `tolvane::tuner::kTunings`), "bassdown" (Standard, Down 1 ... Down 6), "a4" (436 ... 445 Hz) and
    "ding". One program, no presets, no MIDI.

    A block, in order: every non-finite sample of every channel becomes 0; a mono input is copied to the second
    output; the tracker hears the mean of the first two input channels (or the only one) in chunks no longer than
    the prepared block; the mute ramp; the bell trigger, when the tracker's lock count moved; the bell, added after
    the mute so it sounds at full level over a muted guitar, and cut at once when the output is unmuted.

    Threads: `prepareToPlay` and `processBlock` run on the audio thread; `processBlock` takes no lock and allocates
    nothing, whatever the block length. `parameterChanged` runs on whichever thread changed the parameter and writes
    the tracker's settings as atomics. The face reads `tracker.snapshot()` and writes `builtInMicInput` (relaxed)
    from the message thread. Saved state runs on the message thread under the tree's own lock. */
class StennorAudioProcessor final : public juce::AudioProcessor, private juce::AudioProcessorValueTreeState::Listener
{
public:
    StennorAudioProcessor();
    ~StennorAudioProcessor() override;

    const juce::String getName() const override { return "Stennor"; }

    /** Prepares the tracker for `sampleRate` (48000 when not positive) and the mono chunk for max(1,
        `maximumBlockSize`) samples; the mute gain starts where "mute" stands, without a ramp. */
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** Stereo out with stereo or mono in, or mono in and out; anything else (a disabled bus among them) is
        refused. */
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return true; }
    /** The drawn tuner face (`stennor_ui::StennorAudioProcessorEditor`), owned by the caller. */
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    /** The parameter tree as XML in JUCE's binary wrapping. */
    void getStateInformation(juce::MemoryBlock& destination) override;
    /** Restores our own tree ("STENNOR", case ignored); a foreign, truncated, unparsable or too deeply nested
        block changes nothing. The tracker's settings are written again in every case. */
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** Copies "mode", "tuning", "bassdown" and "a4" into the tracker's settings. Any thread. */
    void applySettings() noexcept;

    /** The reference pitch as the tracker and the bell take it: the raw "a4" value rounded and held to 436 ... 445
        Hz (440 when it is not a number). */
    static float referencePitch(float rawA4) noexcept;

    /** The bell's pitch for `note` under `reference`: the note's frequency moved by whole octaves into 520 ... 1050
        Hz; 0 for a note outside 0 ... 127 (no bell). */
    static double bellFrequency(int note, float reference) noexcept;

    /** The parameter tree (state type "STENNOR", no undo manager). */
    juce::AudioProcessorValueTreeState apvts;
    /** The pitch tracker; the face reads its published reading. */
    tolvane::tuner::Tuner tracker;
    /** Set by the face while the input device is the computer's built-in microphone: the tracker then pauses for a
        second from each bell, so the bell heard through the microphone stays out of the analysis. */
    std::atomic<bool> builtInMicInput{false};

    /** The tracker's lock count the bell logic saw last. Audio thread (or a test between blocks). */
    int seenLockCount() const noexcept { return lastLockCount; }
    /** Samples of the bell still to play. Audio thread (or a test between blocks). */
    int bellSamplesLeft() const noexcept { return bellRemaining; }

private:
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void feedTracker(const juce::AudioBuffer<float>& buffer, int inputs, int numSamples) noexcept;
    void applyMute(juce::AudioBuffer<float>& buffer, int outputs, int numSamples, bool muted) noexcept;
    void startBellIfLocked(bool muted) noexcept;
    void playBell(juce::AudioBuffer<float>& buffer, int outputs, int numSamples) noexcept;

    std::atomic<float>* muteValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* tuningValue = nullptr;
    std::atomic<float>* bassDownValue = nullptr;
    std::atomic<float>* a4Value = nullptr;
    std::atomic<float>* dingValue = nullptr;

    double sampleRate = 48000.0;
    std::vector<float> monoScratch = std::vector<float>(1, 0.0f);
    float muteGain = 0.0f;
    int lastLockCount = 0;

    // The bell.
    int bellRemaining = 0;
    int bellLength = 0;
    double bellPhase = 0.0;
    double bellStep = 0.0;
    /** Samples left of the tracker's pause after a bell (heeded only with a built-in microphone). */
    int analysisPause = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StennorAudioProcessor)
};

} // namespace stennor
