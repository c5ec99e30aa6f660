#include "amp/engine/resampling/StreamResampler.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace vantrel
{
namespace
{
/** Rates closer than this count as equal: no filter. */
constexpr double kSameRateHz = 0.5;
/** A filter is only worth its delay when the folded band would land below this. */
constexpr double kAudibleTopHz = 20000.0;

constexpr int kProbeBlock = 256;
constexpr int kProbeImpulseBlock = 4;
/** Blocks the probe runs at least after the impulse's; more when the parts' delays add up to more. */
constexpr int kProbeBlocksAfter = 3;

/** Designs `filter` for `rate` going down to `lowerRate`, or clears it when no filter is needed. */
void designIfNeeded(AntiAliasFir& filter, double rate, double lowerRate)
{
    if (rate > lowerRate + kSameRateHz && lowerRate - 0.5 * rate < kAudibleTopHz)
        filter.design(rate, lowerRate);
    else
        filter.clear();
}

struct LatencyCache
{
    std::mutex lock;
    std::map<std::pair<long long, long long>, int> entries;
    int measurements = 0;
};

LatencyCache& latencyCache()
{
    static LatencyCache cache;
    return cache;
}

int measureLatency(double renderRate, double hostRate)
{
    StreamResampler resampler(renderRate);
    resampler.Reset(hostRate, kProbeBlock);

    // The parts' delays in host samples: the peak lies near their sum, so the probe runs to well beyond it
    // (at a host rate far above the model's, the filters alone delay by thousands of samples).
    const int postDelayHost = (int)std::lround((double)resampler.postFilter().delay() * resampler.hostSampleRate() /
                                               resampler.renderSampleRate());
    const int expected = resampler.preFilter().delay() + resampler.containerLatency() + postDelayHost;
    const int probeBlocks =
        kProbeImpulseBlock + 1 + std::max(kProbeBlocksAfter, (2 * expected + kProbeBlock - 1) / kProbeBlock);

    std::vector<float> input((std::size_t)kProbeBlock);
    std::vector<float> output((std::size_t)(kProbeBlock * probeBlocks));
    const StreamResampler::Callback copy = [](float** in, float** out, int n) { std::copy(in[0], in[0] + n, out[0]); };
    for (int b = 0; b < probeBlocks; ++b)
    {
        std::fill(input.begin(), input.end(), 0.0f);
        if (b == kProbeImpulseBlock)
            input[0] = 1.0f;
        float* in[] = {input.data()};
        float* out[] = {output.data() + (std::size_t)(b * kProbeBlock)};
        resampler.ProcessBlock(in, out, kProbeBlock, copy);
    }

    const int start = kProbeBlock * kProbeImpulseBlock;
    int peak = -1;
    float peakMagnitude = 0.0f;
    for (int i = start; i < (int)output.size(); ++i)
        if (std::abs(output[(std::size_t)i]) > peakMagnitude)
        {
            peakMagnitude = std::abs(output[(std::size_t)i]);
            peak = i - start;
        }
    if (peak >= 0)
        return peak;

    // Nothing came out (cannot happen with working filters): add up the parts instead.
    return expected;
}
} // namespace

StreamResampler::StreamResampler(double rate)
    : renderRate(neural::resample::ResamplingContainer::usableRate(rate)), container(renderRate)
{
}

void StreamResampler::Reset(double newHostRate, int newMaxBlockSize)
{
    hostRate = neural::resample::ResamplingContainer::usableRate(newHostRate);
    maxBlockSize = std::max(1, newMaxBlockSize);
    container.reset(hostRate, maxBlockSize);
    designIfNeeded(pre, hostRate, renderRate);
    designIfNeeded(post, renderRate, hostRate);
    if (pre.active())
        scratch.assign((std::size_t)maxBlockSize, 0.0f);
    else
        scratch.clear();
}

void StreamResampler::ProcessBlock(float** inputs, float** outputs, int numSamples, Callback callback)
{
    if (numSamples <= 0 || inputs == nullptr || outputs == nullptr || inputs[0] == nullptr || outputs[0] == nullptr)
        return;
    const float* input = inputs[0];
    float* output = outputs[0];
    if (!callback)
    {
        std::fill_n(output, numSamples, 0.0f);
        return;
    }

    // The model's block, then the low-pass on its output when the host rate is the lower one.
    auto renderBlock = [this, &callback](const float* in, float* out, int n)
    {
        float* renderInputs[] = {const_cast<float*>(in)}; // the container's own buffer; the model may write it
        float* renderOutputs[] = {out};
        callback(renderInputs, renderOutputs, n);
        post.process(out, n);
    };

    if (!pre.active())
    {
        container.process(input, output, numSamples, renderBlock);
        return;
    }
    for (int done = 0; done < numSamples;)
    {
        const int chunk = std::min(maxBlockSize, numSamples - done);
        std::copy(input + done, input + done + chunk, scratch.begin());
        pre.process(scratch.data(), chunk);
        container.process(scratch.data(), output + done, chunk, renderBlock);
        done += chunk;
    }
}

int measuredResamplerLatency(double renderRate, double hostRate)
{
    auto& cache = latencyCache();
    // Held for the whole measurement, so two models prepared at once for the same rates measure once.
    std::lock_guard<std::mutex> hold(cache.lock);
    const double render = neural::resample::ResamplingContainer::usableRate(renderRate);
    const double host = neural::resample::ResamplingContainer::usableRate(hostRate);
    const std::pair<long long, long long> key{std::llround(100.0 * render), std::llround(100.0 * host)};
    if (const auto found = cache.entries.find(key); found != cache.entries.end())
        return found->second;
    const int latency = measureLatency(render, host);
    cache.entries.emplace(key, latency);
    ++cache.measurements;
    return latency;
}

namespace detail
{
int resamplerLatencyMeasurements()
{
    auto& cache = latencyCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return cache.measurements;
}
} // namespace detail

} // namespace vantrel
