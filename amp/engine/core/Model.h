#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pimmet
{

/** The sample rate and largest block with which a `vantrel::VantrelEngine` is prepared.

    Filled by the processor from the host's values; a plain record, safe to copy on any thread. */
struct EngineConfig
{
    /** Host sample rate in Hz. */
    double sampleRate = 48000.0;

    /** Largest number of samples the engine processes in one piece. */
    std::int32_t maxBlockSize = 4096;
};

} // namespace pimmet

namespace vantrel
{

class ModelImage;

/** Loudness in dB that every amp model is brought to when level matching is on. */
inline constexpr double kLoudnessTargetDb = -18.0;

/** One control of a knob capture, in the units the file gives it. */
struct KnobSpec
{
    /** Identity of the control as the file names it; empty for unnamed controls. */
    std::string key;

    /** Lowest value, in the control's own units. */
    float min = 0.0f;

    /** Highest value, in the control's own units. */
    float max = 1.0f;

    /** Value the control starts at. */
    float defaultValue = 0.0f;

    /** Display hint (for example derived from a file's title); may be empty. */
    std::string label;
};

/** What a model says about itself: where it came from, what it is and how loud it plays. */
struct ModelInfo
{
    /** The file's last path component. */
    std::string name;

    /** The reader's format tag: "NAM", "Parametric NAM", "IR", "AIDA-X" or "Proteus". */
    std::string format;

    /** Name stored inside the file; empty when none. */
    std::string embeddedName;

    /** Rate the network was trained at or the impulse response recorded at; -1 when not given. */
    double trainedSampleRate = -1.0;

    /** Rate of the last `reset`; -1 before the first. */
    double sampleRate = -1.0;

    /** The last `reset` put a resampler around the network. */
    bool resampled = false;

    /** `loudnessDb` holds a loudness. */
    bool hasLoudness = false;

    /** The model's loudness in dB, read from the file or measured. */
    double loudnessDb = 0.0;

    /** The loudness was measured rather than read from the file. */
    bool loudnessMeasured = false;

    /** Output channels of the network; only the first is played. */
    std::int32_t outputChannels = 1;

    /** Maker of the captured gear, from the file; empty when absent. */
    std::string gearMake;

    /** Model of the captured gear, from the file; empty when absent. */
    std::string gearModel;

    /** Kind of gear (amp, pedal, ...), from the file; empty when absent. */
    std::string gearType;

    /** Character of the tone (clean, crunch, ...), from the file; empty when absent. */
    std::string toneType;

    /** Controls of a knob capture in the network's input order; empty for an ordinary capture. */
    std::vector<KnobSpec> knobs;
};

/** True when the information describes a cabinet impulse response; every other model is an amp model. */
bool isCabinet(const ModelInfo& info) noexcept;

/** The loudness a file may state for its model, in dB: a figure outside this range (a file's "loudness": 1e300,
    which would give a gain of 0) is damaged, counts as missing, and the model is measured instead. */
inline constexpr double kLowestLoudnessDb = -150.0;
inline constexpr double kHighestLoudnessDb = 50.0;

/** True when `db` lies within kLowestLoudnessDb..kHighestLoudnessDb (never for NaN). */
bool isPlausibleLoudness(double db) noexcept;

/** Gain that brings a model to `kLoudnessTargetDb`: 1 when the model has no (finite) loudness. Any thread. */
float loudnessGain(const ModelInfo& info) noexcept;

/** A playable amp or cabinet model.

    Built and prepared off the audio thread, then handed to an engine stage that owns it and calls
    `process` on the audio thread. Always owned through a `std::unique_ptr` and destroyed through the
    virtual destructor, never on the audio thread. Every other member is used by one thread at a time,
    except `setKnob`, which the message thread may call while the audio thread plays the model. */
class Model
{
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    /** Releases the model's resources; message thread (or the worker that built the model). */
    virtual ~Model();

    /** Prepares for `sampleRate` and blocks of up to `maxBlockSize` samples (below 1 counts as 1); allocates
        what `process` needs. Off the audio thread, before the model plays. */
    virtual void reset(double sampleRate, int maxBlockSize) = 0;

    /** Processes `numSamples` mono samples from `in` into `out` (distinct buffers unless the implementation
        says otherwise); `numSamples` <= 0 does nothing. Audio thread; allocation-free. */
    virtual void process(const float* in, float* out, int numSamples) noexcept = 0;

    /** Delay the model adds, in host samples, as worked out by the last `reset`. Any thread. */
    virtual int latencySamples() const noexcept;

    /** The model's information; the reference stays valid for the model's lifetime. */
    virtual const ModelInfo& info() const noexcept = 0;

    /** Error of the model's self-test in dB; 1000 means the model has no self-test. Off the audio thread. */
    virtual double selfTestErrorDb();

    /** Whether the model can trade accuracy for computation. */
    virtual bool hasQuality() const;

    /** Sets the quality (0 to 1) of a model that has one. */
    virtual void setQuality(double quality);

    /** Quality values at which the network actually changes size; empty when it has none. */
    virtual std::vector<double> qualityBreakpoints() const;

    /** Renders at the model's own trained rate, without resampling, offset removal or engine gains, and
        returns true; returns false (leaving `out` untouched) when the model kind cannot. Off the audio
        thread, before installation; the model must be reset afterwards. */
    virtual bool renderNative(const float* in, float* out, int numSamples);

    /** Records a measured loudness in the model's information. Off the audio thread, before installation. */
    virtual void setMeasuredLoudness(double db);

    /** Sets knob `index` of a knob capture to `value` (in the units of its `KnobSpec`); `snap` jumps there at
        once instead of gliding. Message thread, also while the audio thread plays the model; `snap` only
        while the model is not playing or under the processor's callback lock. */
    virtual void setKnob(int index, float value, bool snap) noexcept;
};

/** Outcome of reading a model file: a model, or a sentence for the player. */
struct LoadResult
{
    /** A model was built. */
    static constexpr std::int32_t kBuilt = 0;
    /** The file is not there or could not be opened. */
    static constexpr std::int32_t kCannotOpen = 1;
    /** The file is not a kind the player plays. */
    static constexpr std::int32_t kNotPlayable = 2;
    /** The file is damaged, incomplete or could not be built. */
    static constexpr std::int32_t kDamaged = 3;
    /** The file is of a kind or shape the player does not run, or a WAV too long for a cabinet. */
    static constexpr std::int32_t kUnsupported = 4;

    /** The model; empty on failure. */
    std::unique_ptr<Model> model;

    /** One of the constants above. */
    std::int32_t status = kNotPlayable;

    /** One finished English sentence for the player; empty on success. */
    std::string message;

    /** The technical reason, such as a parser's message; empty on success. */
    std::string detail;

    /** The parsed file `model` was built from, for further models of it without reading the file again; empty
        when the reader keeps none (and always on failure). */
    std::shared_ptr<const ModelImage> image;
};

/** The target of a model operation. Amp slots are even; slots 2 and 3 belong to rig B. Unscoped, so that a slot
    is also its number (state keys, preview folders and the face count slots 0 to 3). */
enum Slot : int
{
    AmpA = 0,
    CabinetA = 1,
    AmpB = 2,
    CabinetB = 3
};

/** True for the amp slots of either rig. */
constexpr bool isAmpSlot(Slot slot) noexcept
{
    return (static_cast<std::int32_t>(slot) & 1) == 0;
}

/** The rig a slot belongs to: 0 for rig A, 1 for rig B. */
constexpr int rigOf(Slot slot) noexcept
{
    return static_cast<std::int32_t>(slot) >= 2 ? 1 : 0;
}

} // namespace vantrel
