#pragma once

#include <stdexcept>
#include <string>

namespace neural::nam
{

/** Why a model file or a parsed model could not be built. The message is one sentence for reports; a weight
    count that does not fit the configuration always says "Weight mismatch" and names the "weight stream",
    so callers can tell damaged files from unsupported ones. */
class ModelError : public std::runtime_error
{
public:
    explicit ModelError (const std::string& message) : std::runtime_error (message) {}
};

} // namespace neural::nam
