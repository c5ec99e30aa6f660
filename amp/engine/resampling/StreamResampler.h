#pragma once

#include "neural/audio/Denormals.h"
#include "amp/engine/resampling/AntiAliasFir.h"

#include "neural/resample/ResamplingContainer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vantrel
{

/** Lets a model run at its own sample rate (the render rate) inside a host at another rate.

    ProcessBlock() takes host-rate samples, converts them to the render rate, calls the model on render-rate
    blocks and converts the result back, as one stream with a constant delay (neural::resample's Lanczos
    container, a = 12). Around the conversion, an AntiAliasFir low-pass runs on whichever side goes down in
    rate, when that side's folded band would reach below 20 kHz: `pre` on the host-rate input before a lower
    render rate, `post` on the model's output before a lower host rate. Rates within 0.5 Hz of each other get
    no filters.

    Render-rate blocks are never longer than ceil(max(render / host, 1) * maxBlockSize) + 8 samples.

    Threading: the constructor and Reset() allocate (message or worker thread, while the owning model is not
    playing); ProcessBlock() allocates nothing beyond the caller's std::function, takes no lock and never
    throws as long as the callback does not (the audio thread). */
class StreamResampler
{
public:
    using Callback = std::function<void(float**, float**, int)>;

    /** A resampler for a model that runs at `renderRate` Hz (48 kHz when that is not above 0). It outputs
        silence until Reset(). */
    explicit StreamResampler(double renderRate);

    /** Prepares for host blocks of up to `maxBlockSize` samples (at least 1) at `hostRate` Hz (48 kHz when not
        above 0): resets the conversion and designs both filters for the pair of rates. */
    void Reset(double hostRate, int maxBlockSize);

    /** Reads `numSamples` host-rate samples from inputs[0] and writes as many to outputs[0] (they may be the
        same array). `callback (renderInputs, renderOutputs, m)` is called with render-rate blocks and must fill
        renderOutputs[0] with m samples made from renderInputs[0]. An empty callback gives silence. */
    void ProcessBlock(float** inputs, float** outputs, int numSamples, Callback callback);

    double renderSampleRate() const noexcept { return renderRate; }
    double hostSampleRate() const noexcept { return hostRate; }
    int maxBlock() const noexcept { return maxBlockSize; }

    /** The delay the conversion itself reports after Reset(), in host samples, without the filters. */
    int containerLatency() const noexcept { return container.latency(); }

    /** The longest render-rate block the callback can be given after the last Reset(). */
    int maxCallbackBlock() const noexcept { return container.maxCallbackBlock(); }

    /** The low-pass on the host-rate input (active only when the render rate is the lower one). */
    const AntiAliasFir& preFilter() const noexcept { return pre; }

    /** The low-pass on the model's output (active only when the host rate is the lower one). */
    const AntiAliasFir& postFilter() const noexcept { return post; }

private:
    double renderRate;
    double hostRate = 0.0;
    std::int32_t maxBlockSize = 1;
    neural::resample::ResamplingContainer container;
    AntiAliasFir pre;
    AntiAliasFir post;
    std::vector<float> scratch;
};

/** The delay of a StreamResampler from `hostRate` to `renderRate` and back, in host samples: where an impulse
    sent through it with a copying callback comes out largest. Measured once per pair of rates (to 0.01 Hz)
    for the life of the process and then remembered; calls from several threads at once measure once.
    Off the audio thread. */
int measuredResamplerLatency(double renderRate, double hostRate);

namespace detail
{
/** How many times measuredResamplerLatency has measured since the process started (the cache's misses). */
int resamplerLatencyMeasurements();
} // namespace detail

/** One mono block of a model that may run at its own rate: straight through `runModel(in, out, n)` when
    `resampler` is null, else through the resampler with `runModel` as its render-rate callback. Denormals are
    flushed for the block. `runModel` must capture no more than a pointer, so the callback allocates nothing.
    Audio thread. */
template <typename RunModel>
void processAtModelRate(StreamResampler* resampler, const float* in, float* out, int numSamples,
                        RunModel runModel) noexcept
{
    if (numSamples <= 0)
        return;
    const neural::ScopedFlushDenormals noDenormals;
    if (resampler == nullptr)
    {
        runModel(in, out, numSamples);
        return;
    }
    float* inputs[] = {const_cast<float*>(in)}; // only read
    float* outputs[] = {out};
    resampler->ProcessBlock(inputs, outputs, numSamples,
                            [runModel](float** renderIn, float** renderOut, int n)
                            { runModel(renderIn[0], renderOut[0], n); });
}

} // namespace vantrel
