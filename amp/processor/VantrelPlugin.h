#pragma once

#include "amp/engine/dual_rig/DualRig.h"
#include "amp/engine/core/Model.h"
#include "amp/engine/core/ModelImage.h"
#include "amp/library/Library.h"
#include "amp/library/PreviewStore.h"
#include "amp/processor/FaceState.h"
#include "amp/processor/Latency.h"
#include "amp/processor/PresetStore.h"
#include "dsp/PowerOfTwoLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel
{

/** Vantrel's plug-in processor: the 27 parameters, the dual rig that renders the audio, the model library, the
    user presets, the preview store and the bookkeeping of the four model slots.

    The stand-alone wrapper constructs one at start; the pedal board constructs one as its embedded amp, calls
    `setDryDelayMode` right after construction and drives it like a host (its callback lock held around
    `processBlock`).

    Threads. Construction, destruction, `prepareToPlay`, `refreshLatency`, `latencyInputs` and the private
    callbacks run on the message thread. `processBlock` runs on the audio thread with the callback lock held by
    the caller; it takes no lock of its own, allocates nothing and reads the parameters through the tree's
    atomic values; a block longer than announced is rendered in pieces of the announced size. The message thread
    holds the callback lock only for short hand-overs (`prepareToPlay` holds it while it prepares the rig, when
    no block runs). `refreshLatency` must never be called with the callback lock held: it reaches the
    processor's listeners synchronously. */
class VantrelProcessor : public juce::AudioProcessor,
                         private juce::AsyncUpdater,
                         private juce::Timer,
                         private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** The program the processor is built into. The two differ only in the face: its caption and a few details. */
    enum class Edition
    {
        /** The amp program Vantrel. */
        amp,
        /** The amp embedded in the pedal board Quorrel. */
        board
    };

    /** Builds the whole amp (see the class comment); never fails: a missing or unreadable file only leaves what
        it would have filled empty. Writes the parameter list to the file named by TOLVANE_DUMP_PARAMS when that
        is set. Message thread. */
    explicit VantrelProcessor(Edition edition = Edition::amp);

    /** Stops the alignment work, releases the preview folder and frees the rig's models. Message thread. */
    ~VantrelProcessor() override;

    /** The 27 parameters in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    //==================================================================================================================
    // juce::AudioProcessor

    const juce::String getName() const override;
    /** Prepares the rig under the callback lock, then refreshes the latency and sizes the dry path. */
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    /** One block in place on the first two channels. Audio thread, callback lock held by the caller. */
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** A host-bypassed block: fades to the (delayed) dry signal like the "engaged" switch. */
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    //==================================================================================================================
    // Rig parameters and latency

    /** The rig's parameter record read from the parameter tree; a missing parameter reads as 0 or false. Any
        thread (reads atomics only). */
    RigParams rigParams() const noexcept;

    /** The inputs of the latency rule at this moment. Message thread. */
    LatencyInputs latencyInputs() const;

    /** Applies the latency rule: stores the rig delays, the dual rig's dry latency and compensation flag, rig A's
        amp-off delay and `currentLatency`, and reports the latency to the host (listeners hear of a change at
        once). Safe before `prepareToPlay`. Message thread, never under the callback lock. */
    void refreshLatency();

    /** True when the dry path is delayed by the latency: the dry-path mode above 0, or -1 in a plug-in wrapper. */
    bool hostCompensates() const noexcept;

    //==================================================================================================================
    // For the face, the board and the TONE3000 client

    /** Asks for a new rig alignment at the next asynchronous update (which also refreshes the latency). Any
        thread. */
    void requestRemeasure();

    /** Whether the slot's engine stage holds a model. Rig B's slots count only while rig B has an amp of its
        own (otherwise its stages play copies of rig A's). Lock-free; any thread. */
    bool slotHasModel(Slot slot) const noexcept;

    /** The processor plays into a single output channel (set by `prepareToPlay`). Lock-free; any thread. */
    bool isMonoOutput() const noexcept;

    /** The caption of the face's skin: empty for the amp program, "QUORREL" for the board's amp. */
    juce::String skinCaption() const;

    //==================================================================================================================
    // Model slots. Message thread. A slot operation reads and builds its models before it takes the callback lock,
    // holds the lock only while an engine stage takes a model, and destroys what the stage hands back after
    // releasing it: no model is ever destroyed on the audio thread.

    /** Loads the model file `file` into `slot`; true when it plays. On refusal `lastErrorSentence` says why (for
        `lastErrorSlotIndex`), and the slot and its stages stay as they were. Calls neither `syncRight` nor
        `requestRemeasure`. */
    bool load(const juce::File& file, Slot slot);

    /** Loads the library model `name` into `slot` through `load`; on success the slot remembers the name. */
    bool loadNamed(const juce::String& name, Slot slot);

    /** What every choice of a model does, from the tray, the face, the TONE3000 panel or a start-up hook: loads the
        library model `name` (`placeNamed`) or the file `file` (`placeFile`) into `slot`, then rig B follows
        (unless the slot is rig B's cabinet) and a new alignment is asked for. The file is read once: rig B's
        copies, the twin and the alignment job are all made from that read. False when the load was refused;
        `lastError` says why and nothing else happens. */
    bool placeNamed(Slot slot, const juce::String& name);
    bool placeFile(Slot slot, const juce::File& file);

    /** Hands `model` (may be none) to the stage of `slot`, and `twin` (may be none) to the twin engine's stage for
        slots 2 and 3, both already prepared; then refreshes the latency and counts a change. */
    void swapModel(std::unique_ptr<Model> model, Slot slot, std::unique_ptr<Model> twin);

    /** `swapModel`; when `model` is none, the slot also forgets its path, name, knob values and preview. */
    void swapIn(std::unique_ptr<Model> model, Slot slot, std::unique_ptr<Model> twin);

    /** A second, independent model of the file at `path` with `knobs` applied when there is one value per knob,
        prepared for rig B's engine: made from `image` when there is one, else read from `path`; none for an empty
        path or a file that does not load. */
    std::unique_ptr<Model> twinOf(const juce::String& path,
                                  const std::vector<float>& knobs = {},
                                  const std::shared_ptr<const ModelImage>& image = nullptr);

    /** Brings rig B in line with the slots: copies of rig A's models (with rig A's knob values) while slot 2 is
        empty, otherwise no copied cabinet without a slot 3 of its own. A stage that already plays a copy of the
        very read rig A's slot holds is left as it is. */
    void syncRight();

    /** Empties `slot`; emptying slot 2 empties slot 3 too. Then rig B follows (`syncRight`, except for slot 3)
        and a new alignment is asked for. */
    void clearSlot(Slot slot);

    /** Keeps the TONE3000 preview playing in `slot` as a library model (or names the library model it already
        is) and makes the slot library-filled without reloading it. */
    ImportResult keepPreview(Slot slot);

    /** `keepPreview`, handing back in `after` the library as the mark of the kept model left it (untouched when
        nothing was kept), so that whoever shows the library need not read it again. */
    ImportResult keepPreview(Slot slot, Library::Listing& after);

    /** `keepPreview` of every slot that plays a preview, slots 0 to 3; the results are dropped. */
    void keepPreviews();

    //==================================================================================================================
    // Saved state. Message thread.

    /** Per-slot keys of the session tree, indexed by slot. */
    static constexpr std::array<const char*, 4> kSlotKeys{"ampPath", "cabPath", "ampBPath", "cabBPath"};
    static constexpr std::array<const char*, 4> kNameKeys{"ampName", "cabName", "ampBName", "cabBName"};
    static constexpr std::array<const char*, 4> kPreviewKeys{"ampPreview", "cabPreview", "ampBPreview", "cabBPreview"};
    static constexpr std::array<const char*, 4> kPreviewPathKeys{"ampPreviewPath", "cabPreviewPath", "ampBPreviewPath",
                                                                 "cabBPreviewPath"};

    /** A new, independent tree of the whole state: the parameters ("PARAMS" with one "PARAM" per parameter) and,
        on the root, what the slots hold, the knob texts and the current preset. */
    juce::ValueTree sessionTree();

    /** Makes the processor match `tree`: preset name, parameters (one missing from the tree goes to its default),
        slots with their knob settings, then rig B. Library names win over paths; a saved path is loaded only
        when it is an absolute path naming a regular file. `tree` itself is not changed. */
    void restoreTree(const juce::ValueTree& tree);

    /** Sets the "value" of the child of `tree` whose "id" is `id`, appending a "PARAM" child when there is none. */
    static void setParamChild(juce::ValueTree& tree, const juce::String& id, float value);

    //==================================================================================================================
    // User presets. Message thread.

    /** Makes the processor sound like the user preset `name`, read afresh from the file: its parameters, slots and
        knob settings, while "engaged" and "split" keep their current values; the preset becomes `currentPresetName`.
        A name that is not in the file does nothing. */
    void applyPreset(const juce::String& name);

    /** Whether the sound still equals the preset named by `currentPresetName` in the list as last read: every saved
        parameter equal as a 32-bit float and every session property equal as text, leaving out "engaged",
        "split" and the preset name. What an older preset lacks counts as being at its default. */
    bool currentPresetMatches();

    //==================================================================================================================
    // Knob controls and the face snapshot. Message thread.

    /** The controls of rig `rigIndex`'s amp (0 rig A; 1 rig B, only while it has an amp of its own), with the
        unnamed knobs of known TONE3000 captures labelled. Updates the knob-source caches. */
    std::vector<KnobSpec> knobSpecs(int rigIndex) const;

    /** Turns control `index` of rig `rigIndex`'s amp to `value` (clamped into its range, four decimals); rig A's
        turn also reaches rig B's copies while rig B has no amp of its own. */
    void setKnob(int rigIndex, int index, float value);

    /** The snapshot of the four slots for the face. */
    FaceState state() const;

    /** The line the face shows for a model: its embedded name, else its file name without the extension. */
    static juce::String displayName(const ModelInfo& info);

    /** The second line: the format, the trained rate in kHz ("48 kHz", "44.1 kHz") and "RESAMPLED" when it runs
        through a resampler, two spaces apart. */
    static juce::String subtitle(const ModelInfo& info);

    /** Records a refusal for the player against `slot` (`lastErrorSentence`, `lastErrorSlotIndex` and the slot's
        own entry of `slotErrors`) and counts the change. */
    void refuse(Slot slot, const juce::String& sentence);

    //==================================================================================================================
    // What the face, the library tray, the TONE3000 panel and the board read and set. Message thread unless said
    // otherwise; the references stay valid as long as the processor.

    /** The program this processor is built into. Any thread. */
    Edition programEdition() const noexcept { return edition; }

    /** All parameters (state type "PARAMS", no undo manager), for attachments and parameter look-ups. */
    juce::AudioProcessorValueTreeState& parameterTree() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& parameterTree() const noexcept { return parameters; }

    /** Full path of the file in each slot, indexed by slot; empty when empty (and for rig B while it copies
        rig A). */
    const std::array<juce::String, 4>& slotPaths() const noexcept { return slotPath; }

    /** The library name each slot was filled with, indexed by slot; empty when it was filled from a path. */
    const std::array<juce::String, 4>& slotNames() const noexcept { return slotName; }

    /** Each slot's own standing refusal, indexed by slot; empty when none. */
    const std::array<juce::String, 4>& slotErrors() const noexcept { return slotError; }

    /** The last sentence for the player from a slot operation; empty when none. */
    const juce::String& lastErrorSentence() const noexcept { return lastError; }

    /** The slot `lastErrorSentence` concerns. */
    int lastErrorSlotIndex() const noexcept { return lastErrorSlot; }

    /** The TONE3000 preview each slot plays, indexed by slot (an empty path: none). */
    const std::array<PreviewInfo, 4>& previews() const noexcept { return preview; }

    /** Records `info` as the preview `slot` now plays (its file already loaded into the slot) and counts the
        change. */
    void setPreview(Slot slot, PreviewInfo info);

    /** This instance's preview folders, where a fetched preview is written before it is loaded. */
    PreviewStore& previewFolders() noexcept { return previewStore; }
    const PreviewStore& previewFolders() const noexcept { return previewStore; }

    /** The model library (a handle on the folder: every operation reads or writes the folder itself). */
    const Library& modelLibrary() const noexcept { return library; }

    /** The user presets file, which the face reads again, edits and writes back. */
    PresetStore& userPresets() noexcept { return presets; }
    const PresetStore& userPresets() const noexcept { return presets; }

    /** Name of the chosen user preset; empty when none. */
    const juce::String& currentPresetName() const noexcept { return currentPreset; }

    /** Makes `name` (empty: none) the chosen user preset without applying it, and counts the change. */
    void setCurrentPreset(const juce::String& name);

    /** Counts the changes the face must show: the face takes a new `state` whenever this differs from the
        snapshot's `counter`. Any thread. */
    int stateRevision() const noexcept { return stateCounter.load(); }

    /** Decaying output peak for the face's meter (linear). Any thread. */
    float outputLevel() const noexcept { return outputPeak.load(); }

    /** Current knob values of each rig's amp, one per knob spec, indexed by rig. */
    const std::array<std::vector<float>, 2>& rigKnobValues() const noexcept { return rigKnobs; }

    /** Latency of the processor's own dry path in samples (what a compensating host sees), as last computed by
        `refreshLatency`. Any thread, the audio thread included. */
    int latencySamples() const noexcept { return currentLatency.load(std::memory_order_relaxed); }

    /** -1: delay the dry path when running in a plug-in wrapper; 0: never; above 0: always. The amp program never
        sets it; an embedding board sets it right after construction. */
    void setDryDelayMode(int mode) noexcept { dryDelayMode = mode; }

private:
    /** Reaches the internals in tests and benchmarks. */
    friend struct VantrelProcessorProbe;

    /** The program this processor is built into. */
    const Edition edition;

    /** All parameters (state type "PARAMS", no undo manager). */
    juce::AudioProcessorValueTreeState parameters;

    /** The whole signal path: engines A, B and the twin, the second player and the stored alignment. */
    DualRig rig;

    /** -1: delay the dry path when running in a plug-in wrapper; 0: never; above 0: always. The amp program
        never writes it; an embedding board sets it right after construction. */
    int dryDelayMode = -1;

    /** Latency of the processor's own dry path in samples (what a compensating host sees), as last computed by
        `refreshLatency`. Read every block by the audio path and by an embedding board. */
    std::atomic<int> currentLatency{0};

    /** Set by every host-bypassed block, cleared by the next ordinary block. Audio thread writes. */
    std::atomic<bool> hostBypassed{false};

    /** A rig alignment measurement is wanted at the next asynchronous update. */
    std::atomic<bool> remeasurePending{false};

    /** Full path of the file in each slot; empty when empty (and for rig B while it copies rig A). */
    std::array<juce::String, 4> slotPath;

    /** The one read of each slot's file, from which rig B's copies, the twin and the alignment jobs make their
        models; empty when the slot is empty or its reader keeps no image. */
    std::array<std::shared_ptr<const ModelImage>, 4> slotImage;

    /** The read of rig A's amp and cabinet that rig B's amp and cabinet stages play copies of; empty when the
        stage holds anything else. */
    std::array<std::shared_ptr<const ModelImage>, 2> rigBCopyOf;

    /** The last sentence for the player from a slot operation, and the slot it concerns. */
    juce::String lastError;
    int lastErrorSlot = 0;

    /** Each slot's own standing refusal: a later refusal in another slot does not hide it. Cleared when the slot
        loads or is emptied. */
    std::array<juce::String, 4> slotError;

    /** The library name each slot was filled with; empty when it was filled from a path. */
    std::array<juce::String, 4> slotName;

    /** Per amp slot: identity and TONE3000 model identifier of the model whose knob labels were worked out. */
    mutable std::array<juce::String, 4> knobSourceKey;
    mutable std::array<std::int64_t, 4> knobSourceModel{};

    /** The model library. */
    Library library;

    /** The user presets. */
    PresetStore presets;

    /** Name of the chosen user preset; empty when none. */
    juce::String currentPreset;

    /** The TONE3000 preview each slot plays. */
    std::array<PreviewInfo, 4> preview;

    /** This instance's preview folders. */
    PreviewStore previewStore;

    /** Counts changes the face must show. */
    std::atomic<int> stateCounter{0};

    /** Decaying output peak for the face's meter (linear). Written by the audio thread. */
    std::atomic<float> outputPeak{0.0f};

    /** Current knob values of each rig's amp, one per knob spec. */
    std::array<std::vector<float>, 2> rigKnobs;

    /** Knob settings of a restored state waiting for each rig's amp to load. */
    std::array<std::map<std::string, float>, 2> pendingKnobs;

    /** Loads take knob values from `pendingKnobs` (during a restore). */
    bool usePendingKnobs = false;

    /** The current alignment came from the player's own playing. */
    bool measuredFromPlaying = false;

    /** Number of the latest alignment measurement. */
    int measureGeneration = 0;

    /** Forgets `slot`'s standing refusal, and `lastError` when it is that slot's. */
    void forgetRefusal(Slot slot);

protected:
    /** The steady clock in nanoseconds, for the playback gap rule. */
    virtual std::int64_t clockNanos() const noexcept;

    /** How the slot operations read a model file: the program's readers, then the loudness completed. Message
        thread. Tests put their own models in here. */
    virtual LoadResult readModel(const std::filesystem::path& file) const;

    /** How the alignment jobs read model files: the program's readers, with the loudness completed. Each job
        takes a copy when it is queued and calls it on the aligner thread. A test may replace it right after
        construction. */
    DualRig::ModelLoader alignmentLoader = &VantrelProcessor::loadAlignmentModel;

private:
    /** `keepPreview` short of marking the kept model as loaded. */
    ImportResult keepPreviewUnmarked(Slot slot);

    /** What follows a model placed in `slot`: rig B follows (unless the slot is rig B's cabinet) and a new alignment
        is asked for. Always true, for `return load(...) && followed(slot)`. */
    bool followed(Slot slot);

    void handleAsyncUpdate() override;
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    /** Starts a new rig alignment measurement of the current rigs (with the player's recent playing when there is
        enough, else the synthetic test signal), or publishes the neutral alignment when there is nothing to
        line up. Message thread. */
    void remeasure();

    /** Queues one measurement on the aligner thread. A job already running still completes, and its result is
        dropped when its generation is no longer current; a job still waiting in the queue gives up the chains it
        was handed (and with them its share of the slots' model images), so quick choices in a row never pile up
        the reads of files no slot plays any more. Message thread. */
    void launchMeasure(int generation,
                       DualRig::ChainPaths a,
                       DualRig::ChainPaths b,
                       VantrelEngine::Params params,
                       double rate,
                       std::vector<float> played,
                       std::vector<float> secondPass);

    /** A measurement's completion, back on the message thread while the processor exists: publishes a current
        result, starts or stops the retry timer and queues the second pass. */
    void measureFinished(int generation,
                         RigAlign result,
                         DualRig::ChainPaths a,
                         DualRig::ChainPaths b,
                         VantrelEngine::Params params,
                         double rate,
                         std::vector<float> secondPass);

    /** Stores `record` for the dual rig with the delays the latency rule gives its lag, then refreshes the
        latency. Message thread. */
    void publishAlignment(RigAlign record);

    /** The dual rig's recent playing (empty unless there is enough of it), copied under the callback lock into
        storage made beforehand. Message thread. */
    std::vector<float> copyRecentPlaying() const;

    /** The alignment jobs' default model reader. Any thread but the audio thread. */
    static LoadResult loadAlignmentModel(const std::string& path);

    void dumpParameters() const;
    bool engagedNow() const noexcept;
    void renderChunk(float* left, float* right, int numSamples, float target, bool delayDry) noexcept;
    void delayDryInto(const float* left, const float* right, float* dryLeft, float* dryRight, int numSamples) noexcept;

    /** Raw values of the parameters the audio path reads, looked up once (null for a missing parameter). */
    struct RawParameters
    {
        std::atomic<float>* input = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* engaged = nullptr;
        std::atomic<float>* gate = nullptr;
        std::atomic<float>* normalise = nullptr;
        std::atomic<float>* cabOn = nullptr;
        std::atomic<float>* ampOn = nullptr;
        std::atomic<float>* bass = nullptr;
        std::atomic<float>* mid = nullptr;
        std::atomic<float>* treble = nullptr;
        std::atomic<float>* second = nullptr;
        std::atomic<float>* spread = nullptr;
        std::atomic<float>* time = nullptr;
        std::atomic<float>* feel = nullptr;
        std::atomic<float>* tune = nullptr;
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* hand = nullptr;
        std::atomic<float>* pickup = nullptr;
        std::atomic<float>* levelB = nullptr;
        std::atomic<float>* autoAmount = nullptr;
        std::atomic<float>* ampOnB = nullptr;
        std::atomic<float>* cabOnB = nullptr;
        std::atomic<float>* bassB = nullptr;
        std::atomic<float>* midB = nullptr;
        std::atomic<float>* trebleB = nullptr;
        std::atomic<float>* split = nullptr;
    };

    static constexpr int kDryRingSize = 8192;

    RawParameters raw;

    // Dry path and bypass blend (audio thread, sized in prepareToPlay).
    juce::AudioBuffer<float> dry;
    tolvane::dsp::PowerOfTwoLine<kDryRingSize> dryDelayLeft, dryDelayRight;
    bool dryDelayReady = false; ///< the rings are cleared for the prepared rate
    int dryWritePos = 0;
    int dryDelay = 0;
    int dryPrevDelay = 0;
    int dryFadeLeft = 0;
    int dryFadeLength = 240;
    bool inHostBypass = false;
    std::int64_t lastBlockNanos = 0;
    float bypassGain = 1.0f;
    float bypassCoeff = 0.01f;

    double sampleRate = 48000.0;

    /** The chains a queued alignment job will measure, until it takes them as it starts; emptied by the next
        launch when the job has not started by then. */
    struct QueuedChains
    {
        std::mutex lock;
        std::optional<std::pair<DualRig::ChainPaths, DualRig::ChainPaths>> chains;
    };

    // Alignment jobs: the liveness token they hold a share of, the chains of the one launched last, and their
    // one-thread pool.
    std::shared_ptr<std::atomic<bool>> alignerAlive;
    std::shared_ptr<QueuedChains> lastQueued;
    juce::ThreadPool alignerPool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VantrelProcessor)
};

} // namespace vantrel
