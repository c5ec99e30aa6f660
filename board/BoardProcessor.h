#pragma once

#include "amp/processor/VantrelPlugin.h"
#include "board/BoardPedals.h"
#include "board/LatencyDelay.h"
#include "board/StageSwitch.h"
#include "board/engines/EngineAdapter.h"
#include "pedal/processor/SafetyLimiter.h"
#include "tuner/Tuner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace board
{

/** Quorrel's processor: eight pedal stages around a complete embedded Vantrel amp, a master fader, the tuner
    sheet's pitch tracker and, in the stand-alone program, a safety limiter.

    A block runs: input scrub, tuner analysis (sheet open), microphone block, dry copy, the drive pedals, the amp,
    the other pedals, a 4 ms crossfade over chain-order and amp changes, the master glide, the tuner mute and the
    limiter. Pedals engage and bypass with a 10 ms raised-cosine crossfade; a bypassed pedal keeps being fed
    silence until its tail has died away, then sleeps.

    Threads. Construction, destruction, the programs, the bus rule, `setOrder`, `currentOrder`, `isPinned`,
    `settings`, `saveSetting` and `setTunerTuning` run on the message thread; `prepareToPlay` on the host's thread
    while no block runs; `processBlock` on the audio thread, where it allocates nothing, takes only the amp's
    callback lock (around the amp's own block, as a host would) and never lets a non-finite sample out. A block
    longer than the one announced to `prepareToPlay` is played in pieces of the announced size. */
class BoardProcessor : public juce::AudioProcessor, private juce::AudioProcessorListener
{
public:
    /** Makes the embedded amp. */
    using AmpFactory = std::function<std::unique_ptr<vantrel::VantrelProcessor>()>;

    /** The amp the board embeds when nobody asks for another. */
    static std::unique_ptr<vantrel::VantrelProcessor> makeBoardAmp();

    /** Builds the whole board. `makeAmp` makes the embedded amp (default `makeBoardAmp`); `wrapper` stands for
        the wrapper type being created (default: the one the framework reports), which decides `hosted` and the
        limiter. Message thread. */
    explicit BoardProcessor(AmpFactory makeAmp = {}, std::optional<WrapperType> wrapper = std::nullopt);
    ~BoardProcessor() override;

    /** The board's 41 parameters: per pedal three knobs and the engage switch, the eight chain slots, "master". */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** The knob ids whose value law changed once; they get the finer step. */
    static juce::StringArray mixLawIds();

    //==================================================================================================================
    // juce::AudioProcessor

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    /** The state block: root "PARAMS" (properties "pinned", then "mixLawV2" = "2"), one "PARAM" per parameter
        and last the child "VANTREL" whose "state" is the amp's own block in JUCE's memory-block base-64 form.
        Message thread; changes nothing. */
    void getStateInformation(juce::MemoryBlock& destData) override;
    /** Restores a block of ours (root "PARAMS" in any letter case carrying the amp's child, the mix-law mark or a
        board parameter; anything else changes nothing): the amp's child is taken out and, when it decodes to a
        non-empty block, handed to the amp; a block written before the reverb's mix law changed gets the changed
        knobs halved once; a non-finite value becomes the parameter's default. Message thread, like the amp's
        own restore it calls. */
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    //==================================================================================================================
    // Chain order. Message thread.

    /** The pedal in each chain slot: the slot's value truncated and clamped to 0..7 (the slot number itself when
        the parameter is missing). Duplicates stand as they are. */
    std::array<int, 8> currentOrder() const;

    /** Writes each chain slot (clamped to 0..7) and tells the host. */
    void setOrder(const std::array<int, 8>& order);

    /** Whether pedal `index` is pinned ('1' at its place in the "pinned" property). */
    bool isPinned(int index) const;

    //==================================================================================================================
    // Settings. Message thread.

    /** The per-user settings file "board.settings" (folder "Tolvane/Quorrel" in the application-data folder),
        opened on first use; never null. Every change is written at once, atomically. A file there that is not a
        readable settings file is moved aside ("board.settings.broken-<time>") when it is opened; when it cannot
        be moved, or the folder cannot be made, values live in memory for this run. */
    juce::PropertiesFile* settings();

    /** Stores one key in the settings file, which writes it at once. */
    void saveSetting(const juce::String& key, const juce::var& value);

    /** Selects tuning 0 (standard), 1 (half a step down) or 2 (drop D; any other index) for the tuner and
        remembers a change in the settings file. */
    void setTunerTuning(int index);

    /** The tuning last chosen (0 to 2). */
    int tunerTuning() const noexcept { return tuningIndex; }

    //==================================================================================================================
    // Stages. Audio thread.

    /** Runs stage `index` for one block in place on `left`/`right` (one channel when they are the same buffer)
        through its engage switch; `inChain` is false for the idle call of a stage no chain pass plays. */
    void runStage(int index, float* left, float* right, int n, bool inChain) noexcept;

    //==================================================================================================================
    // Shared with the editor.

    // Members in construction order; they are destroyed in reverse: scratches and chain state, the stages from
    // pedal 7 down, the settings file, the tracker, the audio-path buffers, then the amp and last the tree.

    /** All parameters (state type "PARAMS", no undo manager). */
    juce::AudioProcessorValueTreeState parameters;

    /** The embedded amp; never null. */
    std::unique_ptr<vantrel::VantrelProcessor> amp;

    /** The board runs inside a plug-in host (VST, VST3, AU, AUv3, AAX or LV2). */
    bool hosted = false;

    /** The wrapper type the board was created for. */
    WrapperType wrapper = wrapperType_Undefined;

private:
    // Audio path.
    tolvane::boardstage::LatencyDelay dryDelay, ampBypassDelay;
    juce::AudioBuffer<float> ampDryCopy;
    juce::MidiBuffer ampMidi;

public:
    /** The tuner sheet's pitch tracker. */
    tolvane::tuner::Tuner tuner;

    /** The tuner sheet is open: analyse the input and mute the output. Written by the editor. */
    std::atomic<bool> tunerActive{false};
    /** Incremented by the editor each time it opens the sheet; the audio thread then clears the tracker. */
    std::atomic<int> tunerResetRequest{0};
    /** The microphone guard's verdict: the input is the computer's built-in microphone. */
    std::atomic<bool> micBlock{false};
    /** The player chose to play through the built-in microphone anyway. */
    std::atomic<bool> micBlockOverride{false};

private:
    // Tuner side.
    int tunerResetSeen = 0;
    float tunerMute = 1.0f;
    std::vector<float> monoScratch, silence;

    int tuningIndex = 0;
    std::unique_ptr<juce::PropertiesFile> settingsFile;

public:
    /** One stage per pedal, by index. Created once; tests may swap one before `prepareToPlay`. */
    std::array<std::unique_ptr<quorrel_engines::EngineAdapter>, 8> stages;

private:
    // Raw parameter values.
    std::array<std::atomic<float>*, 24> knobRaw{};
    std::array<std::atomic<float>*, 8> onRaw{};
    std::array<std::atomic<float>*, 8> posRaw{};
    std::atomic<float>* masterRaw = nullptr;
    std::atomic<float>* ampEngagedRaw = nullptr;

public:
    /** One engage switch per pedal (audio thread; read by tests between blocks). */
    std::array<tolvane::boardstage::StageSwitch, 8> switches;

private:
    struct ChainState
    {
        std::array<int, 8> order{0, 1, 2, 3, 4, 5, 6, 7};
        bool ampOn = false;
        bool operator==(const ChainState&) const = default;
    };

    void audioProcessorChanged(juce::AudioProcessor* source,
                               const juce::AudioProcessorListener::ChangeDetails& details) override;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override;

    void sizeScratches(int samples);
    void processPiece(juce::AudioBuffer<float>& buffer, int start, int n, bool stereoInput) noexcept;
    void chainPass(bool pre, float* left, float* right, int n, std::array<bool, 8>& ran) noexcept;
    std::array<int, 8> orderNow() const noexcept;
    bool ampOnNow() const noexcept;
    bool pedalOn(int index) const noexcept;
    float knobValue(int index, int knob) const noexcept;
    float masterTarget() const noexcept;
    int ampLatency() const noexcept;
    double rate() const noexcept;

    // Master, limiter, scratches and chain state.
    double sampleRate = 48000.0;
    int blockSize = 512;
    float masterGain = 1.0f;
    tolvane::pedal::SafetyLimiter limiter;
    juce::AudioBuffer<float> dryCopy, stageIn, stageOut;
    ChainState applied, pending;
    bool chainFading = false;
    float chainGain = 1.0f;
    float chainStep = 0.0f;
    float chainStepSize = 1.0f / 192.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoardProcessor)
};

} // namespace board
