#pragma once

#include "amp/engine/core/Model.h"

#include <functional>
#include <memory>
#include <optional>

namespace vantrel
{

/** A model file as it was read and parsed once: everything needed to build further playable models of it (the
    parsed weights or impulse response, and the loudness worked out for it) without touching the file again.

    Immutable once made and shared through `std::shared_ptr<const ModelImage>`: rig A, rig B, rig B's twin and
    the alignment jobs each make their own model from one image, on the message thread or a worker, several at
    once. Never used on the audio thread (making a model allocates). */
class ModelImage
{
public:
    /** Builds one new, unprepared model from the parsed file; null when it cannot. May run on any thread but the
        audio thread, several at once. */
    using Maker = std::function<std::unique_ptr<Model>()>;

    explicit ModelImage(Maker maker, std::optional<double> measuredLoudnessDb = std::nullopt);

    /** A new, independent, unprepared model, carrying the image's measured loudness when it has one; null when
        the model could not be built. Never throws. */
    std::unique_ptr<Model> make() const noexcept;

    /** The same image with a measured loudness, for a model whose file stores none. */
    std::shared_ptr<const ModelImage> withMeasuredLoudness(double db) const;

private:
    std::shared_ptr<const Maker> maker;
    std::optional<double> measuredDb;
};

} // namespace vantrel
