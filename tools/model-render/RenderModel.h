#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::render
{

/** Command-line choices a model family may need while loading. */
struct RenderOptions
{
    bool raw = false;
    bool fastTanh = false;
    bool hasSlim = false;
    double slim = 1.0;
    /** Network knob inputs held constant: (knob index from 0, value in the network's units). */
    std::vector<std::pair<int, float>> knobs;
};

/** What the tool needs of a loaded model, whatever its family. */
class RenderModel
{
public:
    virtual ~RenderModel() = default;

    /** The rate the model runs at when nothing else is asked (its own rate). */
    virtual double nativeRate() const = 0;

    /** Prepares for blocks of up to maxBlock frames at `rate`. */
    virtual void reset (double rate, int maxBlock) = 0;

    /** Renders one block of mono input into mono output (the model's first output channel). */
    virtual void process (const float* in, float* out, int n) = 0;

    /** Lines of "key=value" describing the model as prepared, printed before the timing; none by default. */
    virtual std::vector<std::string> describe() const { return {}; }
};

/** A model family's loader: returns a model, or nothing with a sentence in `error` when the file is of this family
    but cannot be played; `recognised` says whether the file is of this family at all. */
using FamilyLoader = std::unique_ptr<RenderModel> (*) (const std::filesystem::path& file,
                                                       const RenderOptions& options,
                                                       bool& recognised,
                                                       std::string& error);

/** The file as the amp plays it: read by the amp's own loader (`vantrel::loadModelUnmeasured`), its loudness
    measured when the file carries none, then played at the host rate with resampling, offset removal, knob
    smoothing and quality steps. `options.knobs` are in the knobs' own units; `options.slim` is the quality.
    Returns nothing when the amp refuses the file: `sentence` is what the player reads, `detail` the reason. */
std::unique_ptr<RenderModel> loadThroughAmp (const std::filesystem::path& file, const RenderOptions& options,
                                             std::string& sentence, std::string& detail);

/** Every family the tool knows, tried in order. A new family is one more entry in RenderModel.cpp. */
const std::vector<FamilyLoader>& modelFamilies();

/** The AIDA-X and Proteus family (raw mode): the network at its own rate with the file's gains, skip and
    warm-up, knob inputs held at `options.knobs` in the network's units (the amp's knob at 5 of 10 is 0.5). */
std::unique_ptr<RenderModel>
    loadKerasFamily (const std::filesystem::path& file, const RenderOptions& options, bool& recognised, std::string& error);

/** The NAM family: .nam files and JSON files holding "architecture" and "weights" (raw mode), WAV impulse
    responses when the impulse-response engine is built in. */
std::unique_ptr<RenderModel>
loadNamFamily (const std::filesystem::path& file, const RenderOptions& options, bool& recognised, std::string& error);

} // namespace tolvane::render
