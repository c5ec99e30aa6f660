#pragma once

#include "pedal/state/ParamTable.h"
#include "pedal/state/Programs.h"
#include "pedal/processor/SafetyLimiter.h"
#include "pedal/state/StateCodec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace tolvane::pedal
{

/** Who handles "bypass": the shell passes the dry signal on (`dryCopy`), or the engine fades itself out in
    `renderStereo` (`engine`), in which case the shell runs the engine as usual. */
enum class BypassMode
{
    dryCopy,
    engine
};

/** How a mono output is made from the engine's two outputs: their mean (`average`), or the left one alone
    (`left`, for an engine whose stereo image would cancel in a sum). Either way the engine gets the input on
    both sides. */
enum class MonoFold
{
    average,
    left
};

/** What a pedal tells the shell about itself: its name, its parameter table (from which the tree is built),
    its factory programs, who handles "bypass" and its tail. */
struct PedalDefinition
{
    juce::String name;
    juce::String version; ///< the build's version of the pedal (`tolvane_add_pedal` gives it as TOLVANE_PEDAL_VERSION)
    ParamList params;
    ProgramTable programs;
    BypassMode bypassMode = BypassMode::dryCopy;
    double tailSeconds = 0.0;
};

class PedalProcessor;

/** The face maker of a pedal whose face `Face` is built on its processor `Processor`. */
template <typename Face, typename Processor>
juce::AudioProcessorEditor* makeFace(PedalProcessor& processor)
{
    return new Face(static_cast<Processor&>(processor));
}

/** The processor every single-effect pedal runs on: one input and one output bus (mono or stereo each), a
    parameter tree with state type "PARAMS", the factory programs as the host's programs, a block callback that
    reads the parameters once and runs the pedal's engine, a safety limiter in the stand-alone program and a
    saved state made of the parameter tree.

    A block, in order: MIDI goes to `handleMidi`; every non-finite input sample becomes 0; `everyBlock`, bypassed
    or not; with denormals
    flushed, either the bypass copy (`dryCopy` only: a mono input feeding a stereo output is copied to the right
    channel, nothing else happens) or, when there are input and output channels, every parameter's atomic read
    once into the block's values (`blockValue`, `blockIndex`), `readBlockParams` once and the
    engine over chunks no longer than the prepared block size, each followed by `afterRender`; last, the safety
    limiter when the program is the stand-alone one and `limiterMayRun`, else the limiter rests at unity and
    any non-finite sample the engine made is written as 0.

    The engine renders in place on a stereo output (a mono input is first copied to the right channel), or, on
    a mono output, from a scratch channel into two scratch channels whose average (or, with `MonoFold::left`, the left
   one) becomes the output. The scratch is sized in `prepareToPlay`; nothing is allocated on the audio thread, whatever
   the block length.

    The input is bounded where its non-finite samples become 0: every other sample is clamped to +-kInputBound
    (30 dB over full scale), a range no real signal reaches and every engine's arithmetic stays inside.

    Threads: `processBlock` runs on the audio thread under the wrapper's callback lock, takes no lock and
    allocates nothing; the subclass's hooks called from it must do the same. Everything else (construction,
    `prepareToPlay`, state, programs) runs on the message thread. */
class PedalProcessor : public juce::AudioProcessor
{
public:
    ~PedalProcessor() override;

    const juce::String getName() const override { return pedalName; }

    /** Prepares the engine and the scratch for blocks of up to max(1, maximumBlockSize) samples. */
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}

    /** Accepts (mono, mono), (mono, stereo) and (stereo, stereo); refuses a stereo input with a mono output (the
        right input would go unheard), disabled buses and every other layout. */
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) final;
    using juce::AudioProcessor::processBlock;

    /** Makes the pedal's face; the program that holds both (the stand-alone program's entry) gives it. */
    using FaceMaker = juce::AudioProcessorEditor* (*)(PedalProcessor&);
    void setFaceMaker(FaceMaker maker) noexcept { faceMaker = maker; }
    /** True once a face maker was given. */
    bool hasEditor() const final { return faceMaker != nullptr; }
    /** A new face from the face maker, or none without one. */
    juce::AudioProcessorEditor* createEditor() final { return faceMaker != nullptr ? faceMaker(*this) : nullptr; }

    double getTailLengthSeconds() const override { return tailSeconds; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    /** The number of factory programs (at least 1, as hosts expect). */
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    /** Out of range: nothing changes. Otherwise the index is stored and the program written (`applyProgram`). */
    void setCurrentProgram(int index) override;
    /** The program's name, or empty text out of range. */
    const juce::String getProgramName(int index) override { return programs.name(index); }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** The running build's version. */
    const juce::String& version() const noexcept { return pedalVersion; }
    /** The parameter table the tree was built from. */
    ParamList params() const noexcept { return table; }
    /** The factory programs. */
    const ProgramTable& programTable() const noexcept { return programs; }

    /** Parameter `p`'s atomic value, in its own units (any thread). */
    template <typename Enum>
    std::atomic<float>& rawValue(Enum p) const noexcept
    {
        return *rawValues[at(p)];
    }

    /** Parameter `p` of the tree (message thread). */
    template <ParamEnum Enum>
    juce::RangedAudioParameter* parameter(Enum p) const
    {
        const std::string_view id = table[at(p)].id;
        return apvts.getParameter(juce::String::fromUTF8(id.data(), static_cast<int>(id.size())));
    }

    /** The parameter tree (state type "PARAMS", no undo manager). */
    juce::AudioProcessorValueTreeState apvts;
    /** The stand-alone program's output limiter. */
    SafetyLimiter limiter;

protected:
    /** Builds the buses ("Input" and "Output", stereo by default) and the parameter tree from the table. */
    explicit PedalProcessor(PedalDefinition definition, MonoFold fold = MonoFold::average);

    /** Prepares the engine (message thread, may allocate); `maxBlock` is at least 1 and no chunk is longer. */
    virtual void prepareEngine(double sampleRate, int maxBlock) = 0;
    /** Hands the block's parameter values (`blockValue`, `blockIndex`) to the engine, once per host block. */
    virtual void readBlockParams() noexcept = 0;
    /** Renders n samples; the outputs may be the inputs (in place). */
    virtual void
    renderStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept = 0;

    /** Parameter `p` as this block read it, in its own units (audio thread, inside `readBlockParams`). */
    template <typename Enum>
    float blockValue(Enum p) const noexcept
    {
        return blockValues[at(p)];
    }
    /** Parameter `p` as this block read it, truncated to a whole number and clamped to its own range (the
        lowest value when it is not finite). */
    template <typename Enum>
    int blockIndex(Enum p) const noexcept
    {
        const ParamSpec& spec = table[at(p)];
        const int lo = static_cast<int>(spec.bottom());
        const int hi = static_cast<int>(spec.top());
        const float v = blockValues[at(p)];
        const int truncated = std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)) : lo;
        return std::clamp(truncated, lo, hi);
    }
    /** Reads every parameter's atomic into the block's values now, as a block does first (for a pedal that hands
        its engine the knobs as they stand before the first block). */
    void readValuesNow() noexcept;

    /** Runs after each rendered chunk over the buffer's samples start..start + n - 1 of its first `channels`
        output channels (a user cabinet, for one). */
    virtual void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
    {
        juce::ignoreUnused(buffer, channels, start, n);
    }
    /** Receives the block's MIDI before anything else happens to the block. */
    virtual void handleMidi(juce::MidiBuffer& midi) { juce::ignoreUnused(midi); }
    /** Default: "bypass" is above 0.5 (false when the tree has no "bypass"). */
    virtual bool bypassRequested() const noexcept;
    /** Default: not bypassed. */
    virtual bool limiterMayRun() const noexcept { return !bypassRequested(); }
    /** Runs at the start of every block, after the input is scrubbed and before the bypass test, whether the
        block is then rendered, passed on dry or left alone: for what a pedal keeps current while bypassed. */
    virtual void everyBlock() noexcept {}
    /** Called on each block the shell passes on dry (`dryCopy` mode). */
    virtual void onBypassedBlock() noexcept {}
    /** What the pedal adds to the saved state. Default: the bare tree. */
    virtual StateHooks stateHooks() { return {}; }
    /** Writes program `index` (already checked to be in range). Default: the table's row. */
    virtual void applyProgram(int index) { programs.write(index, apvts); }

private:
    void renderChunks(juce::AudioBuffer<float>& buffer, int ins, int outs, int n) noexcept;

    juce::String pedalName;
    juce::String pedalVersion;
    ParamList table;
    ProgramTable programs;
    std::vector<std::atomic<float>*> rawValues; // by table position, looked up once
    std::vector<float> blockValues;             // read from them once per block
    BypassMode bypassMode;
    MonoFold monoFold;
    double tailSeconds;
    std::atomic<float>* bypassValue = nullptr;
    int currentProgram = 0;
    int preparedBlock = 0; // 0 until prepareToPlay: the engine does not run before
    juce::AudioBuffer<float> monoScratch;
    FaceMaker faceMaker = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PedalProcessor)
};

} // namespace tolvane::pedal
