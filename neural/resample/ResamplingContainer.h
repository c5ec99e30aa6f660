#pragma once

#include "neural/resample/LanczosResampler.h"
#include "neural/resample/RenderCallback.h"

#include <vector>

namespace neural::resample
{

/** Runs a processing callback at a fixed render rate inside a stream at the host rate.

    process() takes host-rate samples, converts them to the render rate (Lanczos, a = 12), hands them to the
    callback in render-rate blocks, converts the callback's output back to the host rate and returns exactly
    as many samples as it was given, delayed by a constant amount. The conversion runs whatever the rates
    (equal rates included); there is no anti-alias filtering.

    Start-up: reset() feeds latency() host-rate zeros into the host-to-render converter and hands the first
    render-rate samples that gives (zeros) straight to the render-to-host converter, so that every later call
    can return a full block. That priming is done directly, so it works for any maximum block size, including
    sizes below the latency.

    Callback blocks are never longer than maxCallbackBlock() = ceil(max(render / host, 1) * maxBlockSize) + 8;
    their lengths vary from call to call, and the concatenated render-rate stream does not depend on how the
    host cuts its blocks.

    Threading: the constructor and reset() allocate (message or worker thread); process() allocates nothing,
    takes no lock and never throws as long as the callback does not (the audio thread). */
class ResamplingContainer
{
public:
    /** Sample rates outside this range are clamped into it; one at or below 0 (or not finite) counts as 48 kHz. */
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;

    /** A container that runs its callback at `renderRate` Hz. It outputs silence until reset(). */
    explicit ResamplingContainer(double renderRate);

    /** Prepares for host blocks of up to `maxBlockSize` samples (at least 1) at `hostRate` Hz and clears every
        state, then primes the converters (see the class comment). */
    void reset(double hostRate, int maxBlockSize);

    /** Reads `count` host-rate samples from `input` and writes `count` host-rate samples to `output` (they may
        be the same array). Blocks longer than the maximum of reset() are split. Non-finite input counts as 0.
        Before reset() the output is silence and the callback is not called. */
    void process(const float* input, float* output, int count, RenderCallback callback) noexcept;

    /** The delay the container reports, in host samples: the host samples of silence reset() primes with.
        (The impulse response through an identity callback peaks one or two samples later, where the
        interpolated impulse lands.) 0 before reset(). */
    int latency() const noexcept { return primedLatency; }

    /** The longest block the callback can be given after the last reset(). */
    int maxCallbackBlock() const noexcept { return callbackLimit; }

    double renderRate() const noexcept { return render; }
    double hostRate() const noexcept { return host; }
    int maxBlockSize() const noexcept { return blockLimit; }

    /** The latency reset() would report for a pair of rates (after the same clamping). */
    static int latencyFor(double renderRate, double hostRate) noexcept;

    /** A rate as the container uses it: 48 kHz for a rate at or below 0 or not finite, else clamped into
        minSampleRate..maxSampleRate. */
    static double usableRate(double rate) noexcept;

private:
    LanczosResampler toRender;
    LanczosResampler toHost;
    std::vector<float> renderIn;
    std::vector<float> renderOut;
    double render = 48000.0;
    double host = 48000.0;
    int blockLimit = 0;
    int callbackLimit = 0;
    int primedLatency = 0;
    bool prepared = false;
};

} // namespace neural::resample
