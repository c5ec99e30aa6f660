#include "neural/nam/Dsp.h"

#include "neural/nam/Simd.h"

#include <algorithm>
#include <cmath>

namespace neural::nam
{

void Dsp::prepareWithoutPrewarm (double sampleRate, int maxBufferSize)
{
    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    const int block = std::max (1, maxBufferSize);
    currentMaxBlock = 0; // not playable while half-prepared
    prepare (rate, block);

    silence.assign ((std::size_t)block, 0.0f);
    discard.assign ((std::size_t)block * (std::size_t)std::max (1, outputChannels), 0.0f);
    silentInputs.assign ((std::size_t)std::max (1, inputChannels), silence.data());
    discardOutputs.resize ((std::size_t)std::max (1, outputChannels));
    for (std::size_t c = 0; c < discardOutputs.size(); ++c)
        discardOutputs[c] = discard.data() + c * (std::size_t)block;

    currentRate = rate;
    currentMaxBlock = block;

    const std::string kind = widthKind();
    if (!kind.empty() && wide::avx512Available())
    {
        // Some milliseconds of the network's own work per timing, in whole blocks.
        const int frames = std::max (block, 512);
        const bool wideKernels = wide::pickWideOnce (
            kind,
            [&]
            {
                useWide (true);
                runSilence (frames);
            },
            [&]
            {
                useWide (false);
                runSilence (frames);
            });
        currentMaxBlock = 0;
        prepare (rate, block); // clears the state the timings left
        currentMaxBlock = block;
        useWide (wideKernels);
    }
}

void Dsp::reset (double sampleRate, int maxBufferSize)
{
    prepareWithoutPrewarm (sampleRate, maxBufferSize);
    prewarm();
}

void Dsp::prewarm()
{
    runSilence (prewarmFrames());
}

void Dsp::runSilence (int frames) noexcept
{
    if (!isPrepared())
        return;
    simd::ScopedFlushDenormals noDenormals;
    for (int done = 0; done < frames; done += currentMaxBlock)
        processBlock (silentInputs.data(), discardOutputs.data(), currentMaxBlock);
}

void Dsp::process (const float* const* inputs, float* const* outputs, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;
    if (!isPrepared())
    {
        for (int c = 0; c < outputChannels; ++c)
            std::fill (outputs[c], outputs[c] + numFrames, 0.0f);
        return;
    }

    simd::ScopedFlushDenormals noDenormals;
    if (numFrames <= currentMaxBlock)
    {
        processBlock (inputs, outputs, numFrames);
        return;
    }

    // Longer than promised: run in pieces, moving the channel pointers along (at most 64 channels each way,
    // the builder's limit, so the pointer arrays live on the stack).
    constexpr int maxChannels = 64;
    const float* in[maxChannels];
    float* out[maxChannels];
    for (int done = 0; done < numFrames;)
    {
        const int n = std::min (currentMaxBlock, numFrames - done);
        for (int c = 0; c < inputChannels && c < maxChannels; ++c)
            in[c] = inputs[c] + done;
        for (int c = 0; c < outputChannels && c < maxChannels; ++c)
            out[c] = outputs[c] + done;
        processBlock (in, out, n);
        done += n;
    }
}

void Dsp::sanitiseInto (float* destination, const float* source, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = source[i];
        destination[i] = std::isfinite (x) ? x : 0.0f;
    }
}

} // namespace neural::nam
