#include "neural/resample/ResamplingContainer.h"

#include <algorithm>
#include <cmath>

namespace neural::resample
{
namespace
{
constexpr double kDefaultRate = 48000.0;
/** Callback blocks may exceed the exact rate ratio by a few samples; this much room is promised. */
constexpr int kCallbackSlack = 8;
} // namespace

double ResamplingContainer::usableRate(double rate) noexcept
{
    if (!std::isfinite(rate) || rate <= 0.0)
        return kDefaultRate;
    return std::clamp(rate, minSampleRate, maxSampleRate);
}

ResamplingContainer::ResamplingContainer(double renderRate) : render(usableRate(renderRate)) {}

int ResamplingContainer::latencyFor(double renderRate, double hostRate) noexcept
{
    const double renderHz = usableRate(renderRate);
    const double hostHz = usableRate(hostRate);
    // The render-to-host side starts with enough render samples for its second output; the host-to-render
    // side is primed with the host samples it needs to produce those.
    const int renderPrimer = LanczosResampler::inputsNeeded(1, renderHz / hostHz);
    return LanczosResampler::inputsNeeded(renderPrimer, hostHz / renderHz);
}

void ResamplingContainer::reset(double hostRate, int maxBlockSize)
{
    prepared = false; // until every buffer is in place (an allocation may throw)
    host = usableRate(hostRate);
    blockLimit = std::max(1, maxBlockSize);
    const double renderPerHost = render / host;
    callbackLimit = (int)std::ceil(std::max(renderPerHost, 1.0) * (double)blockLimit) + kCallbackSlack;

    const int renderPrimer = LanczosResampler::inputsNeeded(1, renderPerHost);
    primedLatency = LanczosResampler::inputsNeeded(renderPrimer, host / render);

    toRender.prepare(host / render, std::max(blockLimit, primedLatency));
    // One host block can bring a little more than callbackLimit render samples (those left ready by the
    // previous block), all pushed before the host block is pulled.
    const int renderSlack = renderPrimer + 2 * LanczosResampler::kernelRadius + (int)std::ceil(renderPerHost) * 4;
    toHost.prepare(renderPerHost, callbackLimit + renderSlack);
    renderIn.assign((std::size_t)callbackLimit, 0.0f);
    renderOut.assign((std::size_t)callbackLimit, 0.0f);

    toRender.pushSilence(primedLatency);
    const int skipped = toRender.skip(renderPrimer);
    toHost.pushSilence(skipped);
    prepared = true;
}

void ResamplingContainer::process(const float* input, float* output, int count, RenderCallback callback) noexcept
{
    if (count <= 0)
        return;
    if (!prepared)
    {
        std::fill_n(output, count, 0.0f);
        return;
    }
    for (int done = 0; done < count;)
    {
        const int chunk = std::min(blockLimit, count - done);
        toRender.push(input + done, chunk);
        for (;;)
        {
            const int rendered = toRender.pull(renderIn.data(), callbackLimit);
            if (rendered == 0)
                break;
            callback(renderIn.data(), renderOut.data(), rendered);
            toHost.push(renderOut.data(), rendered);
        }
        const int produced = toHost.pull(output + done, chunk);
        // The priming keeps the render-to-host side ahead, so this never happens; silence beats stale data.
        if (produced < chunk)
            std::fill(output + done + produced, output + done + chunk, 0.0f);
        done += chunk;
    }
}

} // namespace neural::resample
