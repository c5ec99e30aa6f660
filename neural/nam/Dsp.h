#pragma once

#include <optional>
#include <string>
#include <vector>

namespace neural::nam
{

/** A network read from a model file: one block of audio (plus one constant-ish channel per knob) in, one or more
    output channels out, at the rate it was trained at.

    Life cycle: built by the builder (ModelBuilder.h) off the audio thread; reset() sizes every buffer, clears
    the state and runs prewarmSamples() of silence through the network so it starts settled; process() then
    runs on the audio thread. reset() may be called any number of times.

    Threading: reset(), setters and slimmable-size changes belong to a thread that is not playing the network;
    process() allocates nothing, takes no lock and throws nothing. One instance is not for two threads at once. */
class Dsp
{
public:
    virtual ~Dsp() = default;

    Dsp (const Dsp&) = delete;
    Dsp& operator= (const Dsp&) = delete;

    /** Sizes every buffer for blocks of up to `maxBufferSize` frames, clears the state, then prewarms: runs
        prewarmSamples() frames of silence (in whole blocks of maxBufferSize) through the network. A rate that
        is not above 0 counts as 48 kHz. Allocates; throws std::bad_alloc when memory runs out. */
    void reset (double sampleRate, int maxBufferSize);

    /** reset() without the prewarm: for a network that runs inside another one, whose own prewarm covers both. */
    void prepareWithoutPrewarm (double sampleRate, int maxBufferSize);

    /** Runs one block: `inputs` holds numInputChannels() channels (audio first, then one per knob input),
        `outputs` numOutputChannels() channels, each `numFrames` long. Blocks longer than the size given to
        reset() are run in pieces. Non-finite input samples count as 0; denormals are flushed for the call.
        Before the first reset() the outputs are silence. Audio thread. */
    void process (const float* const* inputs, float* const* outputs, int numFrames) noexcept;

    /** Frames of silence the network needs to settle from its cleared state (what reset() runs). */
    int prewarmSamples() const noexcept { return prewarmFrames(); }

    /** True when the network can run at any rate without resampling. */
    virtual bool supportsArbitrarySampleRate() const noexcept { return false; }

    /** The rate the network was trained at, or a value not above 0 when the file names none. */
    double expectedSampleRate() const noexcept { return expectedRate; }

    int numInputChannels() const noexcept { return inputChannels; }
    int numOutputChannels() const noexcept { return outputChannels; }

    /** The rate and block size of the last reset() (0 before the first). */
    double sampleRate() const noexcept { return currentRate; }
    int maxBufferSize() const noexcept { return currentMaxBlock; }

    /** Loudness of the network's output in dB, and its calibration levels in dBu, when the file gives them. */
    bool hasLoudness() const noexcept { return loudnessDb.has_value(); }
    double loudness() const noexcept { return loudnessDb.value_or (0.0); }
    void setLoudness (double db) noexcept { loudnessDb = db; }
    bool hasInputLevel() const noexcept { return inputLevel.has_value(); }
    double inputLevelDbu() const noexcept { return inputLevel.value_or (0.0); }
    void setInputLevel (double dbu) noexcept { inputLevel = dbu; }
    bool hasOutputLevel() const noexcept { return outputLevel.has_value(); }
    double outputLevelDbu() const noexcept { return outputLevel.value_or (0.0); }
    void setOutputLevel (double dbu) noexcept { outputLevel = dbu; }

    void setExpectedSampleRate (double rate) noexcept { expectedRate = rate; }

protected:
    Dsp (int numInputs, int numOutputs) noexcept : inputChannels (numInputs), outputChannels (numOutputs) {}

    /** Allocates and clears everything for blocks of up to maxBlock frames at `rate`. */
    virtual void prepare (double rate, int maxBlock) = 0;

    /** Runs one block of at most the prepared size. Inputs may hold non-finite values: implementations copy
        them through sanitiseInto(). */
    virtual void processBlock (const float* const* inputs, float* const* outputs, int numFrames) noexcept = 0;

    /** Frames of silence the network needs to settle. */
    virtual int prewarmFrames() const noexcept = 0;

    /** When some of the network's kernels can run on either vector width: a name for their kind and sizes
        (networks of one kind share one timing, wide::pickWideOnce); empty otherwise. */
    virtual std::string widthKind() const { return {}; }

    /** Puts those kernels on the AVX-512 form (true) or the baseline one (false). */
    virtual void useWide (bool) noexcept {}

    /** Runs the prewarm after prepare(): by default prewarmFrames() of silence in whole blocks. */
    virtual void prewarm();

    /** Runs `frames` frames of silence through processBlock(), in whole blocks of the prepared size. */
    void runSilence (int frames) noexcept;

    /** Copies `n` samples, replacing non-finite ones with 0. */
    static void sanitiseInto (float* destination, const float* source, int n) noexcept;

    bool isPrepared() const noexcept { return currentMaxBlock > 0; }

private:
    int inputChannels = 1;
    int outputChannels = 1;
    double expectedRate = -1.0;
    double currentRate = 0.0;
    int currentMaxBlock = 0;
    std::optional<double> loudnessDb, inputLevel, outputLevel;

    // Silence and scratch channels for prewarm(), sized by reset().
    std::vector<float> silence, discard;
    std::vector<const float*> silentInputs;
    std::vector<float*> discardOutputs;
};

} // namespace neural::nam
