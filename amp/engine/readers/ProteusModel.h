#pragma once

#include "amp/engine/core/Model.h"
#include "amp/engine/readers/NativeRateModel.h"

#include "neural/keras/Network.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace vantrel
{

/** A Proteus model: a one-layer LSTM of 40 units with a one-value dense head, trained at 44.1 kHz, taking the
    audio and optionally one knob.

    It plays like every native-rate model (see NativeRateModel): always at 44.1 kHz, through a stream resampler
    when the host runs 1 Hz or more away; the knob (range 0 to 10, default 5) fed as the second input, value / 10;
    the input sample added to the output when the file asks (skip); and the output at silence removed, followed
    by a silence probe while the knob moves. There are no input or output gains, and the network sizes are fixed
    at compile time.

    Threading: construction, `setSilenceProbe`, `reset` and `renderNative` off the audio thread while the model
    is not playing; `process` on the audio thread (no allocation, no lock, no exception; `in` and `out` may be the
    same buffer); `setKnob` from the message thread at any time. */
class ProteusModel final : public NativeRateModel<ProteusModel>
{
public:
    using MonoNetwork = neural::keras::LstmDenseNetworkT<1, 40>;
    using KnobNetwork = neural::keras::LstmDenseNetworkT<2, 40>;

    /** The rate every Proteus model is trained at. */
    static constexpr double kRate = 44100.0;

    /** Takes a network built for one input (audio) or two (audio and the knob), as `buildTorchLstmNetwork` makes
        them for 40 units; throws std::invalid_argument for any other network. `info.knobs` holds the knob of a
        two-input network. Unprepared until `reset`. */
    ProteusModel(std::unique_ptr<neural::keras::Network> network, ModelInfo info, bool skip);
    ~ProteusModel() override;

    /** Hands over the silence probe, a second two-input network from the same tensors. Kept only when the model
        plays the two-input network; takes effect at the next `reset`. */
    void setSilenceProbe(std::unique_ptr<neural::keras::Network> network);

    void reset(double sampleRate, int maxBlockSize) override;
    bool renderNative(const float* in, float* out, int numSamples) override;

    // Observers for tests and tools.

    bool takesKnob() const noexcept { return withKnob != nullptr; }
    bool addsInput() const noexcept { return skip; }
    bool hasProbe() const noexcept { return probe != nullptr; }

private:
    friend class NativeRateModel<ProteusModel>;

    /** One sample at 44.1 kHz: the knob smoothed, the network, the skip. */
    float step(float x) noexcept;

    /** One probe step on silence with the knob's smoothed value. */
    float probeStep() noexcept;

    /** There is no output gain: probe outputs are offsets as they stand. */
    float probeGain() const noexcept { return 1.0f; }

    /** Clears the played network's state. */
    void clearNetwork() noexcept;

    std::unique_ptr<MonoNetwork> mono;
    std::unique_ptr<KnobNetwork> withKnob;
    bool skip = true;
    std::unique_ptr<KnobNetwork> probe;
};

namespace detail
{

/** The sentences the Proteus reader gives the player (status 1, 4, 4 and 3). */
namespace proteusSentence
{
inline constexpr const char* kCannotOpen = "That file could not be opened.";
inline constexpr const char* kKind =
    "That Proteus file is a kind this player does not run (Proteus plays one-layer LSTM 40 files).";
inline constexpr const char* kTwoKnobs =
    "That Proteus file takes two knobs; Proteus itself plays only one-knob files.";
inline constexpr const char* kDamaged =
    "That Proteus file is incomplete or damaged. Download it again, or try another.";
} // namespace proteusSentence

/** True when `tensor` is an array of exactly `rows` elements, each a number when `cols` is 0, else each an array
    of exactly `cols` numbers. */
bool tensorShape(const nlohmann::json& tensor, int rows, int cols);

/** Reads a Proteus file into a playable, unprepared `ProteusModel`, or into a status and one sentence for the
    player. `fileName` is the file's last path component (the model's name and the source of its knob's hint).
    Never throws for bad input. Any thread but the audio thread. */
LoadResult loadProteusFile(const std::filesystem::path& path, const std::string& fileName);

struct JsonRead;

/** `loadProteusFile` of a file already read as JSON (`readModelJson`); the read is not changed. */
LoadResult loadProteusRead(const JsonRead& read, const std::string& fileName);

} // namespace detail
} // namespace vantrel
