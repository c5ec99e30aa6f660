#include "RenderModel.h"

#include "amp/engine/loading/ModelLoading.h"

#include <cstdio>

namespace tolvane::render
{
namespace
{
std::string number (double value)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.6g", value);
    return text;
}

/** A model read by the amp's loader, played through its own `process`. */
class AmpModel final : public RenderModel
{
public:
    explicit AmpModel (std::unique_ptr<vantrel::Model> loaded) : model (std::move (loaded)) {}

    // The amp plays at whatever rate the host runs; the tool's caller chooses it.
    double nativeRate() const override
    {
        const double trained = model->info().trainedSampleRate;
        return trained > 0.0 ? trained : 48000.0;
    }

    void reset (double rate, int maxBlock) override { model->reset (rate, maxBlock); }

    void process (const float* in, float* out, int n) override { model->process (in, out, n); }

    std::vector<std::string> describe() const override
    {
        const vantrel::ModelInfo& info = model->info();
        return { "format=" + info.format,
                 "trained_rate=" + (info.trainedSampleRate > 0.0 ? number (info.trainedSampleRate) : std::string ("none")),
                 "loudness=" + (info.hasLoudness ? number (info.loudnessDb) : std::string ("none")),
                 std::string ("measured=") + (info.loudnessMeasured ? "yes" : "no"),
                 std::string ("resampled=") + (info.resampled ? "yes" : "no"),
                 "latency=" + std::to_string (model->latencySamples()) };
    }

private:
    std::unique_ptr<vantrel::Model> model;
};
} // namespace

std::unique_ptr<RenderModel> loadThroughAmp (const std::filesystem::path& file, const RenderOptions& options,
                                             std::string& sentence, std::string& detail)
{
    // The program's own reading: whatever the amp refuses, the tool refuses with the same sentence.
    vantrel::LoadResult result = vantrel::loadModelForPlaying (file);
    if (result.status != vantrel::LoadResult::kBuilt || result.model == nullptr)
    {
        sentence = result.message;
        detail = result.detail;
        return nullptr;
    }
    if (options.hasSlim)
        result.model->setQuality (options.slim);
    for (const auto& [index, value] : options.knobs)
        result.model->setKnob (index, value, true);
    return std::make_unique<AmpModel> (std::move (result.model));
}

} // namespace tolvane::render
