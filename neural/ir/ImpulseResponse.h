#pragma once

#include "neural/ir/PartitionedConvolver.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace neural
{
struct WavData;
}

namespace neural::ir
{

/** A cabinet impulse response played as a zero-latency convolution at the impulse response's own rate.

    The output is y[n] = gain() * sum_k h[k] * x[n - k], with gain() = 10^(-18/20) * 48000 / sampleRate(): a
    cabinet recorded at 48 kHz plays 18 dB down, one at another rate keeps the same level per second of
    response. Nothing is resampled here: the caller feeds samples at sampleRate().

    Only the first channel of a multichannel file is used: a cabinet is a mono filter, and the player's chain
    is mono up to the cabinet. Impulse responses longer than maxSeconds, without samples, with samples that
    are not finite numbers, or at sample rates above maxSampleRate are refused.

    Threading: the factories and reset() allocate and belong on the message or a worker thread; process()
    allocates nothing, takes no lock and throws nothing (the audio thread). One instance is not for two
    threads at once. */
class ImpulseResponse
{
public:
    /** The longest impulse response accepted, in seconds at its own rate (exactly this long is accepted). */
    static constexpr double maxSeconds = 2.0;

    /** The highest sample rate accepted; above it a "2-second" response would be unreasonably large. */
    static constexpr double maxSampleRate = 768000.0;

    /** Reads a WAV file (PCM 16/24/32-bit or float; the first channel). Returns nothing when the file cannot be
        read or is refused, with one sentence saying why in `error`. Never throws for bad input. */
    static std::unique_ptr<ImpulseResponse> fromFile (const std::filesystem::path& file, std::string& error);

    /** The same for audio already read (the first channel of `wav`). */
    static std::unique_ptr<ImpulseResponse> fromWav (const WavData& wav, std::string& error);

    /** An impulse response from its samples at `sampleRate` Hz. A rate that is not above 0 (or not finite)
        is taken as 48 kHz. Returns nothing, with a sentence in `error`, when the samples are refused. */
    static std::unique_ptr<ImpulseResponse> fromSamples (std::vector<float> samples, double sampleRate,
                                                         std::string& error);

    /** The level a cabinet recorded at `rate` Hz is played at: 10^(-18/20) * 48000 / rate (rate taken as 48 kHz
        when not above 0). */
    static float cabinetGain (double rate) noexcept;

    /** Sizes every buffer and clears the state. The impulse response always runs at its own rate:
        `sampleRate` is the rate the caller runs it at and is not used to resample. process() takes blocks of
        any length, so `maxBlockSize` only states the caller's intent. Throws std::bad_alloc when memory runs
        out. */
    void reset (double sampleRate, int maxBlockSize);

    /** Convolves one block at sampleRate(). `in` and `out` may be the same array (in place) or two arrays that
        do not overlap. Non-finite input samples count as 0. The result does not depend on how the stream is cut
        into blocks. Output is silence before the first reset(). */
    void process (const float* in, float* out, int numSamples) noexcept;

    /** The impulse response's own sample rate in Hz. */
    double sampleRate() const noexcept { return rate; }

    /** Samples in the impulse response. */
    int length() const noexcept { return (int) taps.size(); }

    /** The output gain applied to the convolution: cabinetGain (sampleRate()). */
    float gain() const noexcept { return outputGain; }

    /** The impulse response's samples as read, without the gain. */
    const std::vector<float>& samples() const noexcept { return taps; }

    /** Latency added by the convolution: none. */
    static constexpr int latencySamples() noexcept { return 0; }

    /** Chooses the FFT partition length for the next reset() (a power of two from 32 to 16384), or 0 for the
        automatic choice. For measurements and tests; the output differs only by rounding. */
    void setPartitionSize (int samples) noexcept { requestedPartition = samples; }

    /** The partition length in use since the last reset() (0 before). */
    int partitionSize() const noexcept { return convolver.partitionSize(); }

private:
    ImpulseResponse (std::vector<float> samples, double sampleRate);

    std::vector<float> taps;
    double rate = 48000.0;
    float outputGain = 1.0f;
    int requestedPartition = 0;
    PartitionedConvolver convolver;
};

} // namespace neural::ir
