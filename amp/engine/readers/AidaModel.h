#pragma once

#include "amp/engine/core/Model.h"
#include "amp/engine/loading/ModelLoading.h"
#include "amp/engine/readers/NativeRateModel.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace neural::keras
{
class Network;
}

namespace vantrel
{

/** An AIDA-X model: a small recurrent or dense network in the Keras JSON layout, played at the rate it was
    trained at (the host rate when the file states none).

    Besides what every native-rate model does (resampling, knob smoothing, offset removal with a silence probe;
    see NativeRateModel), it applies the file's input and output gains and input skip, and feeds up to two knobs
    (range 0 to 10, the network sees value / 10) as extra network inputs.

    Threading: construction, `setProbe`, `reset` and `renderNative` off the audio thread while the model is not
    playing; `process` on the audio thread (no allocation, no lock, no exception; `in` and `out` may be the same
    buffer); `setKnob` from the message thread at any time (it only touches the knob bank's atomics). */
class AidaModel final : public NativeRateModel<AidaModel>
{
public:
    /** The most network inputs: the audio and two knobs. */
    static constexpr int kMaxInputs = 3;

    /** Takes a network reading `inputs` values per step (1 to 3: audio, then knobs), its information (`knobs`
        holds inputs - 1 specs of range 0 to 10; `trainedSampleRate` -1 when the file states none), whether the
        gained input is added to the network's output, and the linear input and output gains. Unprepared until
        `reset`. */
    AidaModel(std::unique_ptr<neural::keras::Network> network, ModelInfo info, int inputs, bool skip, float inputGain,
              float outputGain);
    ~AidaModel() override;

    /** Hands over the silence probe, a second copy of the network. Kept only when the model has knobs; takes effect
        at the next `reset`. */
    void setProbe(std::unique_ptr<neural::keras::Network> probeNetwork);

    void reset(double sampleRate, int maxBlockSize) override;
    bool renderNative(const float* in, float* out, int numSamples) override;

    // Observers for tests and tools.

    int inputCount() const noexcept { return inputs; }
    bool addsInput() const noexcept { return skip; }
    float inputGainLinear() const noexcept { return inputGain; }
    float outputGainLinear() const noexcept { return outputGain; }
    bool hasProbe() const noexcept { return probe != nullptr; }

private:
    friend class NativeRateModel<AidaModel>;

    /** One sample at the model's own rate: knobs smoothed, input gain, network, skip and output gain. */
    float step(float x) noexcept;

    /** One probe step on silence with the knobs' smoothed values. */
    float probeStep() noexcept;

    /** Probe outputs are offsets of the output, after the output gain. */
    float probeGain() const noexcept { return outputGain; }

    std::unique_ptr<neural::keras::Network> network;
    int inputs = 1;
    bool skip = false;
    float inputGain = 1.0f;
    float outputGain = 1.0f;

    std::unique_ptr<neural::keras::Network> probe;
    std::array<float, kMaxInputs> probeInput{};
};

namespace detail
{

/** The sentences the AIDA-X reader gives the player (status 1 for the first, 4 for the others). */
namespace aidaSentence
{
inline constexpr const char* kCannotOpen = "That file could not be opened.";
inline constexpr const char* kTooManyInputs = "That model takes more controls than this player can feed.";
inline constexpr const char* kTrainedOtherwise = "That model was trained in a way this player does not run.";
inline constexpr const char* kUnknownLayer = "That model uses a layer this build does not run.";
inline constexpr const char* kNotBuilt = "That model could not be built. It may use a layer this build does not run.";
} // namespace aidaSentence

/** Reads an AIDA-X file into a playable, unprepared `AidaModel`, or into a status and one sentence for the
    player. `meta` is what the JSON sniffing found (file name, embedded name, trained rate). Never throws for bad
    input. Any thread but the audio thread. */
LoadResult loadAidaFile(const std::filesystem::path& path, const AidaMeta& meta);

struct JsonRead;

/** `loadAidaFile` of a file already read as JSON (`readModelJson`); the read is not changed. */
LoadResult loadAidaRead(const JsonRead& read, const AidaMeta& meta);

} // namespace detail
} // namespace vantrel
