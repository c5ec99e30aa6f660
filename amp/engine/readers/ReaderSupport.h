#pragma once

// What the model file readers share: reading a model file as JSON within bounds, the bounds on trained rates, and
// the shape of a refusal.

#include "amp/engine/core/Model.h"
#include "framework/text/Nesting.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::detail
{

/** The largest model file the JSON readers take. Real captures are far smaller (a standard WaveNet is about
    300 KB, a slimmable container under 1 MB); a parsed document takes several times the file's size. */
inline constexpr std::uintmax_t kMaxModelFileBytes = std::uintmax_t(64) << 20;

/** The deepest nesting of arrays and objects a model file may have. A five-level container with a conditioned
    WaveNet inside stays under 40; the readers walk documents recursively, so this bounds their stack. */
inline constexpr int kMaxJsonNesting = tolvane::kModelFileNesting;

/** Trained sample rates a model file may state. A model runs at its trained rate, and the buffers around it are
    sized by the ratio to the host rate, so a wild rate is refused. Below 8 kHz a model holds hardly any of a
    guitar's band, and the anti-alias filter that keeps a host's highs out of it would leave almost nothing;
    such files (and cabinets recorded that low) are refused with `belowLowestRateSentence`. */
inline constexpr double kLowestTrainedRate = 8000.0;
inline constexpr double kHighestTrainedRate = 768000.0;

/** What became of reading a model file as JSON. */
enum class JsonReadStatus
{
    ok,
    /** The file is not there or could not be opened or read. */
    cannotOpen,
    /** Larger than kMaxModelFileBytes. */
    tooLarge,
    /** Nested deeper than kMaxJsonNesting. */
    tooDeep,
    /** Not one JSON value (the parser's message is the detail). */
    notJson
};

struct JsonRead
{
    JsonReadStatus status = JsonReadStatus::cannotOpen;
    nlohmann::json value;
    /** Why it failed, for reports; empty on success. */
    std::string detail;
};

/** Reads a whole model file as one JSON value, within the bounds above. Never throws for bad input (only
    std::bad_alloc could escape). Off the audio thread. */
JsonRead readModelJson(const std::filesystem::path& file);

/** The text of a model file already in memory, parsed as one JSON value the way `readModelJson` parses it. */
JsonRead jsonReadOf(const std::string& text);

/** How often, in this process, a model file's bytes were read and how often they were parsed (JSON documents
    and WAV samples), summed over every thread. Tests watch these to see that one choice reads a file once. */
struct ModelFileCounters
{
    std::atomic<long> reads{0};
    std::atomic<long> parses{0};
};

/** The process-wide counters. */
ModelFileCounters& modelFileCounters() noexcept;

/** A result holding a built model (status 0, no sentence). */
LoadResult built(std::unique_ptr<Model> model);

/** A result without a model: `status`, the sentence for the player and the detail for reports. */
LoadResult refusal(std::int32_t status, const char* sentence, std::string detail);

/** The object a successful read holds; throws std::runtime_error with the reason when the read failed or the
    file's root is not a JSON object. */
const nlohmann::json& modelObject(const JsonRead& read);

/** A number written plainly for detail texts: 48000, 0.5, 1e+30. */
std::string plainNumber(double value);

/** The detail text refusing a model trained at `rate` Hz. */
std::string trainedRateDetail(double rate);

/** The sentence refusing a file whose rate is below kLowestTrainedRate: `subject` names the file and how its rate
    came about ("That capture was trained"), and the sentence goes on " at 4000 Hz, below what Vantrel can play." */
std::string belowLowestRateSentence(std::string_view subject, double rate);

} // namespace vantrel::detail
