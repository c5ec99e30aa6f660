#pragma once

#include "amp/engine/core/Model.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace neural::nam
{
class Dsp;
}

namespace vantrel::detail
{

/** The sentences the neural amp model reader gives the player, with the status each comes with. Every refusal
    names its cause twice: one of these for the player, and a detail text for reports. */
namespace namSentence
{
/** Status 3: missing, unreadable, not JSON, a required key missing, or a knob capture's version unreadable. */
inline constexpr const char* kNotComplete =
    "That file is not a complete NAM capture. Download it again, or try another.";
/** Status 3: the network could not be built from an otherwise readable file. */
inline constexpr const char* kNotBuilt =
    "That capture could not be built. It may be a newer NAM file than this build plays.";
/** Status 3: a weight count does not fit the network. */
inline constexpr const char* kDamaged = "That capture is incomplete or damaged. Download it again, or try another.";
/** Status 4: any other engine or parser error. */
inline constexpr const char* kCannotRun =
    "This build cannot run that capture. It may be a newer NAM file than this build plays.";
/** Status 4: ConcatLSTM, HyperA2, HyperWaveNet, condition_dsp, non-continuous knobs, packed or slimmable arrays. */
inline constexpr const char* kKnobKind = "Vantrel does not play this kind of knob capture yet.";
/** Status 4: a knob capture version other than 1.0.x. */
inline constexpr const char* kKnobFormatNewer = "That knob capture is a newer format than this build plays.";
/** Status 4: more than 9 knobs, or 4 or more knobs without a named place on the face. */
inline constexpr const char* kTooManyKnobs = "That capture has more knobs than this player can show.";
/** Status 4: a network with more than one input channel. */
inline constexpr const char* kTooManyInputs = "That capture takes more controls than this player can feed.";
/** Status 4: a structure this player refuses (nesting, containers in the wrong place, outputs, sizes). */
inline constexpr const char* kShape = "That capture is built in a way this player does not run.";
} // namespace namSentence

/** Bounds on what one neural amp model file may make the player build. Beyond them the file is refused with
    `namSentence::kShape` before anything is allocated. Real captures stay far inside: containers hold 2 or 3
    submodels one level deep, and a standard WaveNet's delay lines come to about 0.7 million samples. */
namespace namBounds
{
/** Model objects deeper than this (counting containers above them) are refused. */
inline constexpr int kMaxDepth = 4;
/** Submodels of one container. */
inline constexpr std::size_t kMaxSubmodels = 16;
/** Networks of one file, counting every container's submodels at every depth. */
inline constexpr std::size_t kMaxNetworks = 64;
/** Samples of delay line all convolutional layers of one file may ask for together: per layer, channels times
    (dilation times (kernel - 1) plus kLineOverhead), summed over every WaveNet and ConvNet in the file. */
inline constexpr std::size_t kMaxDelaySamples = std::size_t(1) << 25;
/** The working room a delay line takes beyond its history, counted once per layer and channel. */
inline constexpr std::size_t kLineOverhead = 2048;
/** LSTM sizes, as the format allows them. */
inline constexpr long long kMaxLstmHidden = 4096;
inline constexpr long long kMaxLstmLayers = 64;
} // namespace namBounds

/** A structure the reader refuses. The message is the detail text for reports; `sentence()` is what the player
    reads (one of `namSentence`). */
class NamShapeRefused : public std::runtime_error
{
public:
    NamShapeRefused(std::string sentence, const std::string& detail);

    const std::string& sentence() const noexcept { return playerSentence; }

private:
    std::string playerSentence;
};

/** Switches the NAM engine to its fast tanh approximation, once per process, before the first file is read.
    Safe when several threads load at the same time. */
void ensureNamFastTanh() noexcept;

/** Reads a neural amp model file (".nam", or JSON whose root holds "architecture" and "weights") into a playable,
    unprepared `VantrelNam`, or into a status and one sentence for the player. Never throws for bad input. Any
    thread but the audio thread. */
LoadResult loadNam(const std::filesystem::path& path);

struct JsonRead;

/** `loadNam` of a file already read as JSON (`readModelJson`), named `path`; the read is not changed, so further
    models can be built from it. */
LoadResult loadNamRead(const JsonRead& read, const std::filesystem::path& path);

/** The knob-capture path of `loadNam` ("ConcatWaveNet"): turns "params" into knob specs and the configuration
    into a WaveNet with one extra input channel per knob; the model also gets a second copy of that network as
    its silence probe. Returns results for versions and unbuildable networks; throws `NamShapeRefused` and
    std::runtime_error for the rest, which `loadNam` turns into results. */
LoadResult loadConcatNam(const nlohmann::json& file, const std::filesystem::path& path);

/** Checks one model object and builds its network. `depth` is 0 for the file's root and one more for each
    container above; a submodel must give exactly one output. Containers are built here (their submodels by
    recursion), everything else by the NAM engine. Throws `NamShapeRefused` for structures the player refuses and
    std::runtime_error (including the engine's errors) for everything else; returns null only when a root
    model builds no network. */
std::unique_ptr<neural::nam::Dsp> buildMeasuredNam(const nlohmann::json& model, int depth, bool isSubmodel);

/** The `ModelInfo` of a plain capture: the file name, format "NAM", the metadata texts (a text reading
    "null", "none" or "t3k-null" in any case counts as empty), the network's trained rate (-1 when none) and
    loudness. */
ModelInfo namInfoFrom(const nlohmann::json& file, const std::filesystem::path& path, const neural::nam::Dsp& network);

/** True when `value` is an object whose "architecture" is "SlimmableContainer", or an object or array holding
    such an object at any depth. */
bool jsonHasContainer(const nlohmann::json& value);

} // namespace vantrel::detail
