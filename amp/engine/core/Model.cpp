#include "amp/engine/core/Model.h"

#include <cmath>

namespace vantrel
{

bool isCabinet(const ModelInfo& info) noexcept
{
    return info.format == "IR";
}

bool isPlausibleLoudness(double db) noexcept
{
    return db >= kLowestLoudnessDb && db <= kHighestLoudnessDb;
}

float loudnessGain(const ModelInfo& info) noexcept
{
    if (!info.hasLoudness)
        return 1.0f;
    const auto gain = static_cast<float>(std::pow(10.0, (kLoudnessTargetDb - info.loudnessDb) / 20.0));
    // A damaged loudness must not silence or blow up the rig: play such a model unmatched.
    return std::isfinite(gain) ? gain : 1.0f;
}

Model::~Model() = default;

int Model::latencySamples() const noexcept
{
    return 0;
}

double Model::selfTestErrorDb()
{
    return 1000.0;
}

bool Model::hasQuality() const
{
    return false;
}

void Model::setQuality(double) {}

std::vector<double> Model::qualityBreakpoints() const
{
    return {};
}

bool Model::renderNative(const float*, float*, int)
{
    return false;
}

void Model::setMeasuredLoudness(double) {}

void Model::setKnob(int, float, bool) noexcept {}

} // namespace vantrel
