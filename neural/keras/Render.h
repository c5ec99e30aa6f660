#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace neural::keras
{

/** The two JSON model formats played through these layers. */
enum class KerasFileKind
{
    none,    ///< not a model file of these formats (or not readable)
    aidaX,   ///< an AIDA-X model: a JSON object with a "layers" array
    proteus, ///< a Proteus model: a JSON object with "model_data" and "state_dict" objects
};

/** Reads `file` (at most 64 MB) and tells which of the formats it is. Never throws. Off the audio thread. */
KerasFileKind kerasFileKind(const std::filesystem::path& file);

/** True when kerasFileKind (file) is AIDA-X or Proteus. */
bool isKerasModelFile(const std::filesystem::path& file);

/** The rate the file's model runs at: AIDA-X "metadata"."samplerate" (a number or a numeric text; 0 when
    absent or unusable, meaning "any rate"), Proteus always 44100; 0 for other files. Never throws. */
double kerasModelSampleRate(const std::filesystem::path& file);

/** The raw render of an AIDA-X or Proteus file as a stream (the conventions of renderRaw below): `open` builds
    the network, checks rate and knobs as renderRaw does, resets it and runs its warm-up; `process` then renders
    any number of samples, in blocks of the size given to `open`. Off the audio thread (a tool's renderer). */
class RawRenderer
{
public:
    RawRenderer();
    ~RawRenderer();

    /** How the values of `open`'s knobs are meant. */
    enum class KnobUnits
    {
        /** The knob's own units, 0 to 10: the network sees value / 10 clamped to 0..1 (as renderRaw does). */
        knob,
        /** The network's own input: the value goes to the network unchanged. */
        network
    };

    /** False with one sentence in `error` when the file cannot be read or built. Never throws. */
    bool open(const std::filesystem::path& model,
              double rate,
              const std::vector<std::pair<int, float>>& knobs,
              int block,
              std::string& error,
              KnobUnits units = KnobUnits::knob);

    /** The model's stated rate (0: any), once opened. */
    double modelRate() const noexcept;

    /** `n` samples of `in` (silence when null) to `out` (discarded when null); silence before `open`. */
    void process(const float* in, float* out, std::size_t n) noexcept;

private:
    struct State;
    std::unique_ptr<State> state;
};

/** Renders `n` samples of `in` through an AIDA-X or Proteus file to `out`, raw: the network at its own rate,
    no resampling, no offset removal, no loudness matching.

    AIDA-X: input gain 10^("in_gain" / 20) on x, y = network (x, knobs...), output (y + x when "in_skip" is 1,
    else y) times 10^("out_gain" / 20); the state starts from a reset and 2048 samples of silence through the
    same chain. Proteus: y = network (x, knob) + x when "model_data"."skip" is 1 (the default), no warm-up.

    `knobs` are (index from 0, value) pairs in the knob's own units, 0 to 10; the network sees value / 10
    clamped to 0..1. Knobs not given sit at their defaults (AIDA-X 0, Proteus 5); indices the model does not
    have are refused. `rate` is the rate of `in`: when above 0 and the model states a rate 1 Hz or more away
    from it, the render is refused (a raw render never resamples); 0 skips the check. The network runs in
    blocks of `block` samples (clamped to 1 .. 4096); the output does not depend on their size.

    Returns false with one sentence in `error` when the file cannot be read or built. Never throws. */
bool renderRaw(const std::filesystem::path& model,
               const float* in,
               float* out,
               std::size_t n,
               double rate,
               const std::vector<std::pair<int, float>>& knobs,
               int block,
               std::string& error);

} // namespace neural::keras
