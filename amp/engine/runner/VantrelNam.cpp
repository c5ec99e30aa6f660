#include "amp/engine/runner/VantrelNam.h"

#include "dsp/Engine.h"
#include "dsp/Smoother.h"
#include "neural/audio/Denormals.h"
#include "neural/nam/Dsp.h"
#include "neural/nam/Slimmable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel
{
namespace
{
/** Room beyond the longest block, as the resampler's render-rate blocks may run a few samples over. */
constexpr int kScratchMargin = 8;

/** Samples of silence whose last output is taken as the network's offset at silence. */
constexpr int kOffsetSamples = 64;

/** The knobs must be still this long before the probe re-measures the offset (seconds). */
constexpr double kSettleSeconds = 0.05;

/** Time constant of the subtracted offset's glide to a new measurement (seconds). */
constexpr double kOffsetGlideSeconds = 0.2;

/** Samples per piece of `renderNative`. */
constexpr int kRenderPiece = 2048;

} // namespace

void VantrelNam::Channels::prepare(const neural::nam::Dsp& network, int knobCount, int samples)
{
    const int inputCount = std::max(1, network.numInputChannels());
    const int outputCount = std::max(1, network.numOutputChannels());
    length = samples;
    this->samples.assign(static_cast<std::size_t>(samples) * static_cast<std::size_t>(inputCount + outputCount), 0.0f);
    inputs.clear();
    outputs.clear();
    knobs.clear();
    float* channel = this->samples.data();
    for (int i = 0; i < inputCount; ++i, channel += samples)
    {
        inputs.push_back(channel);
        if (i >= 1 && i - 1 < knobCount)
            knobs.push_back(channel);
    }
    for (int o = 0; o < outputCount; ++o, channel += samples)
        outputs.push_back(channel);
}

void VantrelNam::Channels::clear() noexcept
{
    samples = {};
    inputs = {};
    outputs = {};
    knobs = {};
    length = 0;
}

VantrelNam::VantrelNam(std::unique_ptr<neural::nam::Dsp> network, ModelInfo info, float gain)
    : dsp(std::move(network)), modelInfo(std::move(info)), outputGain(gain)
{
    slimmable = dynamic_cast<neural::nam::SlimmableModel*>(dsp.get());
    // Knob captures see their knobs as values from -1 to 1.
    knobs.initialise(modelInfo.knobs, true);
}

VantrelNam::~VantrelNam() = default;

void VantrelNam::setProbe(std::unique_ptr<neural::nam::Dsp> secondNetwork)
{
    // Without knobs the offset never moves, so a second network would only cost memory.
    probe = knobs.count > 0 ? std::move(secondNetwork) : nullptr;
}

void VantrelNam::reset(double hostRate, int maxBlockSize)
{
    tracking = false;
    const std::int32_t generationAtReset = knobs.generation.load();
    blockSize = std::max(1, maxBlockSize);
    lastBlockSize = blockSize;
    modelInfo.sampleRate = hostRate;

    // A host rate that is not a positive number is taken as 48 kHz.
    const double host = tolvane::dsp::usableRate(hostRate);
    const double trained = tolvane::dsp::isUsableRate(dsp->expectedSampleRate()) ? dsp->expectedSampleRate() : -1.0;
    const bool resample = trained > 0.0 && std::abs(trained - host) >= 1.0 && !dsp->supportsArbitrarySampleRate();
    modelInfo.resampled = resample;

    // The longest block the network can be handed: a host block brought up to a higher trained rate.
    const int longest =
        trained > 0.0 ? static_cast<int>(std::ceil(std::max(trained / host, 1.0) * blockSize)) : blockSize;
    int scratchLength = longest + kScratchMargin;
    double networkRate = host;
    if (resample)
    {
        resampler = std::make_unique<StreamResampler>(trained);
        resampler->Reset(host, blockSize);
        chunkSize = longest + kScratchMargin;
        dsp->reset(trained, chunkSize);
        latency = measuredResamplerLatency(trained, host);
        networkRate = trained;
        scratchLength = std::max(scratchLength, resampler->maxCallbackBlock());
    }
    else
    {
        resampler.reset();
        chunkSize = blockSize;
        dsp->reset(host, blockSize);
        latency = 0;
    }

    modelInfo.outputChannels = std::max(1, dsp->numOutputChannels());
    scratch.prepare(*dsp, knobs.count, scratchLength);
    warmup.assign(static_cast<std::size_t>(scratchLength), 0.0f);

    knobs.prepare(networkRate);
    // The network's own reset settled it with silent knob inputs; settle it again with the knobs in place.
    offsetAtSilence = 0.0f;
    if (knobs.count > 0)
        runSilence(std::max(1, dsp->prewarmSamples()));
    offsetAtSilence = runSilence(kOffsetSamples);

    if (probe == nullptr)
    {
        probeScratch.clear();
        return;
    }
    probe->reset(networkRate, chunkSize);
    probeScratch.prepare(*probe, knobs.count, scratchLength);
    // Times are counted in network samples, so they follow the rate the network actually runs at.
    offsetCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (kOffsetGlideSeconds * networkRate)));
    settleLength = static_cast<std::int32_t>(std::lround(kSettleSeconds * networkRate));
    probeLength = std::max(1, dsp->prewarmSamples()) + kOffsetSamples;
    currentOffset = targetOffset = offsetAtSilence;
    generationSeen = generationProbed = generationAtReset;
    settleCount = probeLeft = 0;
    tracking = true;
}

void VantrelNam::process(const float* in, float* out, int numSamples) noexcept
{
    // The resampler's filters and the offset glide run here too, not only inside the network.
    processAtModelRate(resampler.get(), in, out, numSamples,
                       [this](const float* i, float* o, int n) { runModel(i, o, n); });
}

void VantrelNam::runModel(const float* in, float* out, int numSamples) noexcept
{
    if (scratch.length == 0)
    {
        std::fill_n(out, std::max(0, numSamples), 0.0f);
        return;
    }
    const int chunk = std::max(1, std::min(chunkSize, scratch.length));
    float* input = scratch.samples.data();
    const float* output = scratch.outputs[0];
    const std::size_t fed = scratch.knobs.size();
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min(chunk, numSamples - done);
        // Copied before anything is written, so `in` and `out` may be the same buffer.
        std::copy_n(in + done, n, input);
        if (knobs.count > 0)
            for (int s = 0; s < n; ++s)
            {
                knobs.smooth();
                for (std::size_t k = 0; k < fed; ++k)
                    scratch.knobs[k][s] = knobs.current[k];
            }
        dsp->process(scratch.inputs.data(), scratch.outputs.data(), n);

        float* o = out + done;
        if (outputGain == 1.0f)
            std::copy_n(output, n, o);
        else
            for (int s = 0; s < n; ++s)
                o[s] = output[s] * outputGain;

        if (tracking)
            trackOffset(o, n);
        else if (offsetAtSilence != 0.0f)
            for (int s = 0; s < n; ++s)
                o[s] -= offsetAtSilence;
        done += n;
    }
}

void VantrelNam::trackOffset(float* out, int n) noexcept
{
    const std::int32_t generation = knobs.generation.load(std::memory_order_relaxed);
    if (generation != generationSeen)
    {
        // A knob moved: wait for it to be still again, and drop a measurement that started before.
        generationSeen = generation;
        settleCount = 0;
        probeLeft = 0;
    }
    else
    {
        if (settleCount < settleLength)
            settleCount += n;
        if (probeLeft == 0 && generation != generationProbed && settleCount >= settleLength)
        {
            probeLeft = probeLength;
            generationProbed = generation;
            // The probe plays the knobs where they are going, not where the glide has got to.
            for (std::size_t k = 0; k < probeScratch.knobs.size(); ++k)
                std::fill_n(probeScratch.knobs[k], probeScratch.length,
                            knobs.target[k].load(std::memory_order_relaxed));
        }
    }
    if (probeLeft > 0)
    {
        const int run = std::min(n, probeLeft);
        probe->process(probeScratch.inputs.data(), probeScratch.outputs.data(), run);
        if (run == probeLeft)
        {
            const float last = probeScratch.outputs[0][run - 1];
            targetOffset = outputGain == 1.0f ? last : last * outputGain;
            probeLeft = 0;
        }
        else
            probeLeft -= run;
    }
    for (int s = 0; s < n; ++s)
    {
        if (currentOffset != targetOffset)
        {
            tolvane::dsp::glideAndLand(currentOffset, targetOffset, offsetCoefficient, 1e-9f);
        }
        out[s] -= currentOffset;
    }
}

float VantrelNam::runSilence(int numSamples) noexcept
{
    float last = 0.0f;
    const int piece = static_cast<int>(warmup.size());
    for (int done = 0; done < numSamples && piece > 0;)
    {
        const int n = std::min(piece, numSamples - done);
        std::fill_n(warmup.data(), n, 0.0f);
        runModel(warmup.data(), warmup.data(), n);
        last = warmup[static_cast<std::size_t>(n - 1)];
        done += n;
    }
    return last;
}

int VantrelNam::latencySamples() const noexcept
{
    return latency;
}

const ModelInfo& VantrelNam::info() const noexcept
{
    return modelInfo;
}

bool VantrelNam::hasQuality() const
{
    return slimmable != nullptr;
}

void VantrelNam::setQuality(double q)
{
    if (slimmable == nullptr || std::isnan(q))
        return;
    quality = std::clamp(q, 0.0, 1.0);
    slimmable->setSlimmableSize(quality);
    // The new size changes the network's settling and its offset: prepare it again as it was.
    if (lastBlockSize >= 1)
        reset(modelInfo.sampleRate, lastBlockSize);
}

std::vector<double> VantrelNam::qualityBreakpoints() const
{
    return slimmable != nullptr ? slimmable->slimmableSizeBreakpoints() : std::vector<double>{};
}

bool VantrelNam::renderNative(const float* in, float* out, int numSamples)
{
    const double rate = tolvane::dsp::usableRate(dsp->expectedSampleRate());
    dsp->reset(rate, kRenderPiece);

    Channels channels;
    channels.prepare(*dsp, knobs.count, kRenderPiece);
    for (int k = 0; k < knobs.count; ++k)
        knobs.current[k] = knobs.target[k].load();
    for (std::size_t k = 0; k < channels.knobs.size(); ++k)
        std::fill_n(channels.knobs[k], kRenderPiece, knobs.current[k]);

    if (knobs.count > 0)
        for (int left = std::max(1, dsp->prewarmSamples()); left > 0; left -= kRenderPiece)
            dsp->process(channels.inputs.data(), channels.outputs.data(), std::min(left, kRenderPiece));

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min(kRenderPiece, numSamples - done);
        std::copy_n(in + done, n, channels.samples.data());
        dsp->process(channels.inputs.data(), channels.outputs.data(), n);
        std::copy_n(channels.outputs[0], n, out + done);
        done += n;
    }

    // The network now runs at another block size and state: the model plays again only after a reset.
    lastBlockSize = 0;
    chunkSize = std::min(chunkSize, kRenderPiece);
    return true;
}

void VantrelNam::setMeasuredLoudness(double db)
{
    modelInfo.hasLoudness = true;
    modelInfo.loudnessMeasured = true;
    modelInfo.loudnessDb = db;
}

void VantrelNam::setKnob(int index, float value, bool snap) noexcept
{
    knobs.set(index, value, snap);
}

} // namespace vantrel
