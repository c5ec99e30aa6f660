#include "amp/engine/loading/Loudness.h"

#include "amp/engine/core/AudioThread.h"
#include "amp/engine/core/ModelImage.h"
#include "amp/engine/loading/ModelLoading.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

namespace vantrel
{

LoadResult loadModelForPlaying(const std::filesystem::path& file)
{
    LoadResult result = loadModelUnmeasured(file);
    detail::ensureLoudness(result, file);
    return result;
}

namespace detail
{

LoudnessMeasurement measureLoudness(Model& model)
{
    LoudnessMeasurement measurement;
    measurement.db = std::numeric_limits<double>::quiet_NaN();
    assert(!AudioThreadScope::active() && "loudness is never measured on the audio thread");
    if (AudioThreadScope::active())
        return measurement;

    constexpr float toFloat = 1.0f / 8388608.0f; // 2^-23: exact for every 24-bit value
    std::vector<float> input(kLoudnessInputLength);
    std::vector<float> output(kLoudnessInputLength, 0.0f);
    for (int i = 0; i < kLoudnessInputLength; ++i)
        input[i] = static_cast<float>(kLoudnessInput24[i]) * toFloat;

    if (!model.renderNative(input.data(), output.data(), kLoudnessInputLength))
        return measurement;

    double sumOfSquares = 0.0;
    for (const float y : output)
    {
        measurement.outputFinite = measurement.outputFinite && std::isfinite(y);
        sumOfSquares += static_cast<double>(y) * y;
    }
    const double rms = std::sqrt(sumOfSquares / kLoudnessInputLength);
    // A silent model measures -240 dB; a non-finite output stays non-finite, so it is never stored.
    measurement.db = 20.0 * std::log10(std::isnan(rms) ? rms : std::max(rms, 1e-12));
    return measurement;
}

namespace
{
/** Gives the model of `result`, and every later model of its image, the measured loudness `db`. */
void measuredInto(LoadResult& result, double db)
{
    result.model->setMeasuredLoudness(db);
    if (result.image != nullptr)
        result.image = result.image->withMeasuredLoudness(db);
}
} // namespace

void ensureLoudness(LoadResult& result, const std::filesystem::path& file)
{
    ensureLoudness(result, file, builtInReaders());
}

void ensureLoudness(LoadResult& result, const std::filesystem::path& file, const ModelReaders& readers)
{
    if (result.status != LoadResult::kBuilt || result.model == nullptr)
        return;
    Model& model = *result.model;
    if (isCabinet(model.info()))
        return;
    assert(!AudioThreadScope::active() && "models are loaded and measured off the audio thread");
    if (AudioThreadScope::active())
        return;

    // A loudness stored in the file is used as it stands, but says nothing of whether the network answers with
    // numbers at all: every version of every file is rendered once, stored figure or not.
    const bool stored = model.info().hasLoudness;
    try
    {
        const LoudnessKey key = loudnessKeyFor(file);
        LoudnessMemory& memory = loudnessMemory();
        {
            const std::lock_guard lock(memory.mutex);
            if (const auto known = memory.figures.find(key); known != memory.figures.end())
            {
                if (!stored)
                    measuredInto(result, known->second);
                return;
            }
        }

        // Measured on a second instance, unlocked: the model that will play keeps its state as loaded. Two
        // threads meeting the same new file both measure it; the later store replaces the same figure.
        LoudnessMeasurement measured;
        measured.db = std::numeric_limits<double>::quiet_NaN();
        {
            // The file's image builds the second instance from the same read; without one it is read again.
            std::unique_ptr<Model> second;
            if (result.image != nullptr)
                second = result.image->make();
            else if (LoadResult again = loadModelUnmeasured(file, readers);
                     again.status == LoadResult::kBuilt && again.model != nullptr)
                second = std::move(again.model);
            if (second != nullptr)
                measured = measureLoudness(*second);
        }
        if (!measured.outputFinite)
        {
            // The playing instance would send the same overflow to the player: it is not installed at all.
            result.model.reset();
            result.image.reset();
            result.status = LoadResult::kDamaged;
            result.message = kNoUsableSound;
            result.detail = "the model's answer to the loudness reference holds samples that are not finite";
            return;
        }
        const double db = measured.db;
        if (!std::isfinite(db))
            return;
        if (!stored)
            measuredInto(result, db);
        // Kept for a stored figure too: the entry also records that this version of the file was rendered.
        const std::lock_guard lock(memory.mutex);
        memory.figures[key] = db;
    }
    catch (const std::exception&)
    {
        // Out of memory while measuring: the model plays without a loudness, unmatched.
    }
}

LoudnessKey loudnessKeyFor(const std::filesystem::path& file)
{
    LoudnessKey key;
    std::error_code error;
    auto absolute = std::filesystem::absolute(file, error);
    if (error)
        absolute = file;
    key.path = absolute.lexically_normal().string();

    key.size = std::filesystem::file_size(file, error);
    if (error)
    {
        key.size = static_cast<std::uintmax_t>(-1);
        key.modified = 0;
        return key;
    }
    const auto modified = std::filesystem::last_write_time(file, error);
    key.modified = error ? 0 : static_cast<std::int64_t>(modified.time_since_epoch().count());
    return key;
}

LoudnessMemory& loudnessMemory()
{
    static LoudnessMemory memory;
    return memory;
}

} // namespace detail
} // namespace vantrel
