#pragma once

#include "neural/nam/ModelError.h"

#include <cstddef>
#include <string>
#include <vector>

namespace neural::nam
{

/** Throws the ModelError every architecture uses when the file's weight count does not fit its configuration. */
[[noreturn]] inline void throwWeightMismatch (const std::string& architecture, std::size_t expected, std::size_t actual)
{
    throw ModelError ("Weight mismatch: " + architecture + " expects " + std::to_string (expected) +
                      " weights but the weight stream holds " + std::to_string (actual) +
                      " (a network must touch all the weights of its file, no more, no fewer)");
}

/** Hands out a model's weights in file order. The builder checks the total count against the configuration
    before the first read, so a reader never runs past the end; take() still refuses to, as a second guard. */
class WeightReader
{
public:
    WeightReader (const std::vector<float>& weights, std::size_t begin = 0, std::size_t end = (std::size_t)-1)
        : data (weights.data()), position (begin), limit (end < weights.size() ? end : weights.size())
    {
    }

    /** The next `count` weights; throws ModelError when fewer remain. */
    const float* take (std::size_t count)
    {
        if (count > limit - position)
            throw ModelError ("Weight mismatch: the weight stream ended early");
        const float* p = data + position;
        position += count;
        return p;
    }

    float next() { return *take (1); }

    std::size_t remaining() const noexcept { return limit - position; }
    std::size_t consumed() const noexcept { return position; }

private:
    const float* data;
    std::size_t position, limit;
};

} // namespace neural::nam
