#include "amp/engine/core/ModelImage.h"

#include <exception>
#include <utility>

namespace vantrel
{

ModelImage::ModelImage(Maker makeModel, std::optional<double> measuredLoudnessDb)
    : maker(std::make_shared<const Maker>(std::move(makeModel))), measuredDb(measuredLoudnessDb)
{
}

std::unique_ptr<Model> ModelImage::make() const noexcept
{
    if (maker == nullptr || !*maker)
        return nullptr;
    try
    {
        std::unique_ptr<Model> model = (*maker)();
        if (model != nullptr && measuredDb)
            model->setMeasuredLoudness(*measuredDb);
        return model;
    }
    catch (const std::exception&)
    {
        // Out of memory, or a build that failed where the first one did not: the caller goes without a copy.
        return nullptr;
    }
}

std::shared_ptr<const ModelImage> ModelImage::withMeasuredLoudness(double db) const
{
    auto image = std::make_shared<ModelImage>(*this);
    image->measuredDb = db;
    return image;
}

} // namespace vantrel
