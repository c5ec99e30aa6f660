#include "plugins/vornish/VornishEngine.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vornish
{

void VornishEngine::prepare(double sampleRate, int)
{
    const double fs = static_cast<double>(static_cast<float>(tolvane::dsp::usableRate(sampleRate)));
    // 1 - exp(-x) for a small x: formed without the cancellation a float subtraction from 1 would cost.
    meterAttack = static_cast<float>(-std::expm1(-1.0 / (static_cast<double>(kAttackSeconds) * fs)));
    meterRelease = static_cast<float>(-std::expm1(-1.0 / (static_cast<double>(kReleaseSeconds) * fs)));
    reset();
}

void VornishEngine::reset() noexcept
{
    meterEnvelope = 0.0f;
    meterLevel = 0.0f;
}

void VornishEngine::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept
{
    if (n <= 0)
        return;
    if (outLeft != inLeft)
        std::copy_n(inLeft, n, outLeft);
    if (outRight != inRight)
        std::copy_n(inRight, n, outRight);

    float e = meterEnvelope;
    for (int i = 0; i < n; ++i)
    {
        const float x = std::max(std::fabs(inLeft[i]), std::fabs(inRight[i]));
        tolvane::dsp::followEnvelope(e, x, meterAttack, meterRelease);
    }
    meterEnvelope = e;
    // Only the last sample's reading is ever seen: one square root a block is enough.
    meterLevel = std::min(1.0f, kScale * std::sqrt(std::max(e, 0.0f)));
}

} // namespace vornish
