#include "amp/engine/readers/NativeRateModel.h"

namespace vantrel::detail
{

void SilenceProbe::start(float offset, std::int32_t generation, int warmup, int limit, float glide) noexcept
{
    current = target = offset;
    generationSeen = generation;
    warmupLength = warmupCounter = warmup;
    probeCounter = 0;
    probeLimit = limit;
    lastCheckpoint = 0.0f;
    coefficient = glide;
    probing = true;
    ready = true;
}

void SilenceProbe::noticeKnobs(std::int32_t generation) noexcept
{
    if (!ready || generation == generationSeen)
        return;
    generationSeen = generation;
    probing = true;
    probeCounter = 0;
    warmupCounter = 0;
    lastCheckpoint = 0.0f;
}

void SilenceProbe::countProbe(float p, const KnobBank& knobs) noexcept
{
    constexpr int kCheckEvery = 256;
    ++probeCounter;
    if (probeCounter % kCheckEvery == 0)
    {
        if (knobsSettled(knobs) && std::fabs(p - lastCheckpoint) < 1e-9f)
            probing = false;
        lastCheckpoint = p;
    }
    if (probeCounter >= probeLimit)
        probing = false;
    target = p;
}

bool knobsSettled(const KnobBank& knobs) noexcept
{
    for (int i = 0; i < knobs.count; ++i)
        if (knobs.current[static_cast<std::size_t>(i)] != knobs.target[static_cast<std::size_t>(i)].load())
            return false;
    return true;
}

int prepareResampler(std::unique_ptr<StreamResampler>& resampler, bool resample, double renderRate, double hostRate,
                     int maxBlock)
{
    if (!resample)
    {
        resampler.reset();
        return 0;
    }
    resampler = std::make_unique<StreamResampler>(renderRate);
    resampler->Reset(hostRate, maxBlock);
    return measuredResamplerLatency(renderRate, hostRate);
}

} // namespace vantrel::detail
