#include "amp/engine/core/KnobBank.h"
#include "dsp/Smoother.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{

float KnobBank::normalise(const KnobSpec& spec, float value, bool bipolarRange) noexcept
{
    float n = spec.max != spec.min ? (value - spec.min) / (spec.max - spec.min) : 0.0f;
    // Written so that NaN lands on 0 as well: the network must never be fed NaN.
    n = n > 0.0f ? std::min(n, 1.0f) : 0.0f;
    return bipolarRange ? 2.0f * n - 1.0f : n;
}

void KnobBank::initialise(const std::vector<KnobSpec>& allSpecs, bool bipolarRange)
{
    bipolar = bipolarRange;
    count = static_cast<std::int32_t>(std::min<std::size_t>(allSpecs.size(), kMaxKnobs));
    for (int i = 0; i < count; ++i)
    {
        specs[i] = allSpecs[i];
        const float n = normalise(specs[i], specs[i].defaultValue, bipolar);
        target[i].store(n);
        current[i] = n;
    }
}

void KnobBank::prepare(double networkRate) noexcept
{
    for (int i = 0; i < count; ++i)
        current[i] = target[i].load();
    coefficient =
        networkRate > 0.0 ? static_cast<float>(1.0 - std::exp(-1.0 / (0.2 * networkRate))) : kDefaultCoefficient;
}

bool KnobBank::set(int index, float value, bool snap) noexcept
{
    // A typed or parsed NaN is refused rather than turned into a jump to the knob's minimum.
    if (index < 0 || index >= count || std::isnan(value))
        return false;
    const float n = normalise(specs[index], value, bipolar);
    const float old = target[index].exchange(n);
    const bool changed = n != old || std::isnan(n) || std::isnan(old);
    if (changed)
        generation.fetch_add(1);
    if (snap)
        current[index] = n;
    return changed;
}

void KnobBank::smooth() noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float t = target[i].load();
        if (current[i] == t)
            continue;
        tolvane::dsp::glideAndLand(current[i], t, coefficient, 1e-7f);
    }
}

} // namespace vantrel
