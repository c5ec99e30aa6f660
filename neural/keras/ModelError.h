#pragma once

#include <stdexcept>
#include <string>

namespace neural::keras
{

/** A model file that cannot be built: broken JSON layout, tensors of the wrong shape, sizes beyond the
    limits. The message is one short sentence fit for a detail line ("layer 1: the kernel has 3 rows,
    expected 12"). */
class ModelError : public std::runtime_error
{
public:
    explicit ModelError(const std::string& message) : std::runtime_error(message) {}
};

/** A layer type or activation this build does not run (for example "conv1d"). Never skipped silently. */
class UnsupportedLayerError : public ModelError
{
public:
    explicit UnsupportedLayerError(const std::string& message) : ModelError(message) {}
};

/** Sizes a file may ask for. Real amp models are far smaller (AIDA-X 8 to 64 units, Proteus 40); the limits
    keep a hostile or broken file from asking for gigabytes. */
struct Limits
{
    /** Most values in one layer's input or output. */
    static constexpr int maxLayerSize = 512;
    /** Most layers in one network. */
    static constexpr int maxLayers = 64;
};

} // namespace neural::keras
