#include "neural/ir/PartitionedConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace neural::ir
{
namespace
{
// The direct part's dot products run on two 8-lane partial sums per output (GCC/Clang vector extensions; AVX2
// with the project's flags). Head lengths are padded to a multiple of this.
constexpr int kDotLanes = 16;
// Spectra are padded to whole vectors so the multiply-add loop has no scalar remainder.
constexpr int kBinPadding = 16;
constexpr int kMinPartition = 32;
constexpr int kMaxPartition = 16384;
// Room for new input behind the direct part's history, so the history moves only once per this many samples.
constexpr int kMinHistoryRoom = 256;

using Vec8 = float __attribute__ ((vector_size (32)));

int roundUp (int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

inline Vec8 load8 (const float* p) noexcept
{
    Vec8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline float horizontalSum (Vec8 a, Vec8 b) noexcept
{
    const Vec8 s = a + b;
    return ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));
}

/** horizontalSum() of four outputs' partial sums s0 .. s3 (a + b each) into out[0 .. 3], the four side by side:
    every output gets the same additions in the same order. */
inline void horizontalSums4 (Vec8 s0, Vec8 s1, Vec8 s2, Vec8 s3, float* out) noexcept
{
    using Vec4 = float __attribute__ ((vector_size (16)));
    // Lanes k and k + 4 of each: outputs 0 and 1 in the first, 2 and 3 in the second.
    const Vec8 p = __builtin_shufflevector (s0, s1, 0, 1, 2, 3, 8, 9, 10, 11)
                   + __builtin_shufflevector (s0, s1, 4, 5, 6, 7, 12, 13, 14, 15);
    const Vec8 q = __builtin_shufflevector (s2, s3, 0, 1, 2, 3, 8, 9, 10, 11)
                   + __builtin_shufflevector (s2, s3, 4, 5, 6, 7, 12, 13, 14, 15);
    // Then (s0 + s4) + (s2 + s6) and (s1 + s5) + (s3 + s7) of each output, and their sum.
    const Vec8 pp = p + __builtin_shufflevector (p, p, 2, 3, 2, 3, 6, 7, 6, 7);
    const Vec8 qq = q + __builtin_shufflevector (q, q, 2, 3, 2, 3, 6, 7, 6, 7);
    const Vec8 ps = pp + __builtin_shufflevector (pp, pp, 1, 1, 1, 1, 5, 5, 5, 5);
    const Vec8 qs = qq + __builtin_shufflevector (qq, qq, 1, 1, 1, 1, 5, 5, 5, 5);
    const Vec4 sums = __builtin_shufflevector (ps, qs, 0, 4, 8, 12);
    std::memcpy (out, &sums, sizeof (sums));
}

/** One output of the direct part: the dot product of `n` reversed taps with the `n` inputs ending at the current
    sample (n a multiple of kDotLanes). */
inline float directOutput (const float* taps, const float* x, int n) noexcept
{
    Vec8 a {}, b {};
    for (int i = 0; i < n; i += kDotLanes)
    {
        a += load8 (taps + i) * load8 (x + i);
        b += load8 (taps + i + 8) * load8 (x + i + 8);
    }
    return horizontalSum (a, b);
}

/** K consecutive outputs at once (four or six), sharing the tap loads among them: twelve sums and the two tap vectors
    still fit the sixteen vector registers. Each output sees exactly the arithmetic of directOutput(), so grouping
    never changes a result. */
template <int K>
inline void directOutputs (const float* taps, const float* x, int n, float* out) noexcept
{
    static_assert (K == 4 || K == 6, "the sums are gathered four at a time");
    Vec8 a[K] {}, b[K] {};
    for (int i = 0; i < n; i += kDotLanes)
    {
        const Vec8 t0 = load8 (taps + i);
        const Vec8 t1 = load8 (taps + i + 8);
#pragma GCC unroll 6
        for (int k = 0; k < K; ++k)
        {
            a[k] += t0 * load8 (x + i + k);
            b[k] += t1 * load8 (x + i + 8 + k);
        }
    }
    horizontalSums4 (a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3], out);
    if constexpr (K == 6)
    {
        float last[4];
        horizontalSums4 (a[4] + b[4], a[5] + b[5], a[4] + b[4], a[5] + b[5], last);
        out[4] = last[0];
        out[5] = last[1];
    }
}

/** acc += x[j] * h[j] for N pairs of spectra in order, over `bins` complex bins (a multiple of 8) stored split: a
    block of real parts, then a block of imaginary parts, each `bins` long. Each bin's sums stay in registers
    across the pairs, with the additions in the same order as N single-pair calls. */
template <int N>
inline void multiplyAccumulateGroup (float* acc, const float* const* x, const float* const* h, int bins) noexcept
{
    for (int b = 0; b < bins; b += 8)
    {
        Vec8 re = load8 (acc + b), im = load8 (acc + bins + b);
        for (int j = 0; j < N; ++j)
        {
            const Vec8 xr = load8 (x[j] + b), xi = load8 (x[j] + bins + b);
            const Vec8 hr = load8 (h[j] + b), hi = load8 (h[j] + bins + b);
            re += xr * hr - xi * hi;
            im += xr * hi + xi * hr;
        }
        std::memcpy (acc + b, &re, sizeof (re));
        std::memcpy (acc + bins + b, &im, sizeof (im));
    }
}

/** Interleaved complex values (re, im, re, im ...) to a block of real parts followed, `stride` floats on, by a
    block of imaginary parts. */
inline void splitSpectrum (const float* interleaved, float* split, int bins, int stride) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        split[k] = interleaved[2 * k];
        split[stride + k] = interleaved[2 * k + 1];
    }
}

/** The reverse of splitSpectrum(). */
inline void interleaveSpectrum (const float* split, float* interleaved, int bins, int stride) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        interleaved[2 * k] = split[k];
        interleaved[2 * k + 1] = split[stride + k];
    }
}
} // namespace

PartitionedConvolver::PartitionedConvolver() = default;
PartitionedConvolver::~PartitionedConvolver() = default;

int PartitionedConvolver::automaticPartitionSize (int numTaps) noexcept
{
    // The direct part costs about B multiply-adds per sample; the frequency-domain part about 4 * taps / B
    // (a complex multiply-add per bin and partition, spread over B samples) plus two FFTs of 2B per B samples.
    // Measured at block 64 for 2k to 192k taps, the best B lies near 2 * sqrt (taps), rounded up to a power of
    // two; beyond 2048 the direct part's cost outgrows what larger partitions save.
    int b = kMinPartition;
    const double balanced = 2.0 * std::sqrt ((double) std::max (numTaps, 1));
    while (b < balanced && b < 2048)
        b *= 2;
    return b;
}

void PartitionedConvolver::prepare (const float* taps, int numTaps, float scale, int partitionSize)
{
    if (taps == nullptr || numTaps < 1)
        throw std::invalid_argument ("A convolution needs at least one tap.");
    const int b = partitionSize > 0 ? partitionSize : automaticPartitionSize (numTaps);
    if (b < kMinPartition || b > kMaxPartition || (b & (b - 1)) != 0)
        throw std::invalid_argument ("The partition size " + std::to_string (b)
                                     + " is not a power of two from 32 to 16384.");

    const int parts = (numTaps - 1) / b; // partitions after the direct one, the last possibly partial
    const int head = roundUp (std::min (numTaps, b), kDotLanes);
    const int bins = roundUp (b + 1, kBinPadding);
    const auto slot = 2 * (std::size_t) bins;

    // Build everything into locals first, so a failure leaves the previous state untouched.
    auto newHeadTaps = allocateAlignedFloats ((std::size_t) head);
    for (int k = 0; k < std::min (numTaps, head); ++k)
        newHeadTaps[(std::size_t) (head - 1 - k)] = taps[k] * scale;

    std::unique_ptr<RealFft> newFft;
    AlignedFloats newTailSpectra;
    if (parts > 0)
    {
        newFft = std::make_unique<RealFft> (2 * b);
        newTailSpectra = allocateAlignedFloats ((std::size_t) parts * slot);
        auto time = allocateAlignedFloats (2 * (std::size_t) b);
        auto complex = allocateAlignedFloats (2 * (std::size_t) (b + 1));
        // The inverse FFT is unnormalised: fold its 1 / 2B into the partition spectra with the gain.
        const float tailScale = scale / (float) (2 * b);
        for (int p = 1; p <= parts; ++p)
        {
            const int first = p * b;
            const int count = std::min (b, numTaps - first);
            std::fill (time.get(), time.get() + 2 * b, 0.0f);
            for (int k = 0; k < count; ++k)
                time[(std::size_t) k] = taps[first + k] * tailScale;
            newFft->forward (time.get(), complex.get());
            splitSpectrum (complex.get(), newTailSpectra.get() + (std::size_t) (p - 1) * slot, b + 1, bins);
        }
    }

    const int newHistorySize = head - 1 + std::max (head, kMinHistoryRoom);
    auto newHistory = allocateAlignedFloats ((std::size_t) newHistorySize);
    AlignedFloats newWindow, newInputSpectra, newPending, newSpectrum, newTimeScratch, newTailOutput;
    if (parts > 0)
    {
        newWindow = allocateAlignedFloats (2 * (std::size_t) b);
        newInputSpectra = allocateAlignedFloats ((std::size_t) parts * slot);
        newPending = allocateAlignedFloats (slot);
        newSpectrum = allocateAlignedFloats (2 * (std::size_t) (b + 1));
        newTimeScratch = allocateAlignedFloats (2 * (std::size_t) b);
        newTailOutput = allocateAlignedFloats ((std::size_t) b);
    }

    blockLength = b;
    tailParts = parts;
    headLength = head;
    historySize = newHistorySize;
    paddedBins = bins;
    headTaps = std::move (newHeadTaps);
    history = std::move (newHistory);
    window = std::move (newWindow);
    tailSpectra = std::move (newTailSpectra);
    inputSpectra = std::move (newInputSpectra);
    pending = std::move (newPending);
    spectrum = std::move (newSpectrum);
    timeScratch = std::move (newTimeScratch);
    tailOutput = std::move (newTailOutput);
    fft = std::move (newFft);
    clear();
}

void PartitionedConvolver::clear() noexcept
{
    historyFill = headLength > 0 ? headLength - 1 : 0;
    stepPos = 0;
    newest = 0;
    pendingDone = 0;
    if (headLength == 0)
        return;
    std::memset (history.get(), 0, (std::size_t) historySize * sizeof (float));
    if (tailParts > 0)
    {
        const auto slot = 2 * (std::size_t) paddedBins;
        std::memset (window.get(), 0, 2 * (std::size_t) blockLength * sizeof (float));
        std::memset (inputSpectra.get(), 0, (std::size_t) tailParts * slot * sizeof (float));
        std::memset (pending.get(), 0, slot * sizeof (float));
        std::memset (tailOutput.get(), 0, (std::size_t) blockLength * sizeof (float));
    }
}

void PartitionedConvolver::process (const float* in, float* out, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    if (headLength == 0)
    {
        std::fill (out, out + numSamples, 0.0f);
        return;
    }

    const float* const headRev = headTaps.get();
    while (numSamples > 0)
    {
        // Keep the last headLength - 1 inputs and make room behind them when the history is full.
        if (historyFill == historySize)
        {
            const int keep = headLength - 1;
            std::memmove (history.get(), history.get() + historySize - keep, (std::size_t) keep * sizeof (float));
            historyFill = keep;
        }
        int chunk = std::min (numSamples, historySize - historyFill);
        if (tailParts > 0)
            chunk = std::min (chunk, blockLength - stepPos);

        // All of the chunk's input is read before any output is written: in and out may be the same array.
        float* const fresh = history.get() + historyFill;
        for (int i = 0; i < chunk; ++i)
            fresh[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
        if (tailParts > 0)
            std::memcpy (window.get() + blockLength + stepPos, fresh, (std::size_t) chunk * sizeof (float));

        // Output i's window is the headLength inputs ending at fresh[i].
        const float* const windows = fresh - (headLength - 1);
        int i = 0;
        for (; i + 6 <= chunk; i += 6)
            directOutputs<6> (headRev, windows + i, headLength, out + i);
        for (; i + 4 <= chunk; i += 4)
            directOutputs<4> (headRev, windows + i, headLength, out + i);
        for (; i < chunk; ++i)
            out[i] = directOutput (headRev, windows + i, headLength);
        if (tailParts > 0)
        {
            const float* const tail = tailOutput.get() + stepPos;
            for (i = 0; i < chunk; ++i)
                out[i] += tail[i];
        }
        historyFill += chunk;

        in += chunk;
        out += chunk;
        numSamples -= chunk;

        if (tailParts > 0)
        {
            stepPos += chunk;
            // Keep the older partitions' share of work in step with the samples played in this block.
            const auto older = (std::int64_t) (tailParts - 1);
            accumulatePending ((int) ((older * stepPos + blockLength - 1) / blockLength));
            if (stepPos == blockLength)
            {
                stepBoundary();
                stepPos = 0;
            }
        }
    }
}

void PartitionedConvolver::accumulatePending (int target) noexcept
{
    // Partition p (2..P) meets the input spectrum p - 2 blocks older than the newest one; with the delay line
    // filled backwards that is slot newest + p - 2.
    const auto slot = 2 * (std::size_t) paddedBins;
    constexpr int kGroup = 4;
    for (int q = pendingDone; q < target; q += kGroup)
    {
        const int count = std::min (kGroup, target - q);
        const float* x[kGroup];
        const float* h[kGroup];
        for (int j = 0; j < count; ++j)
        {
            int s = newest + q + j;
            if (s >= tailParts)
                s -= tailParts;
            x[j] = inputSpectra.get() + (std::size_t) s * slot;
            h[j] = tailSpectra.get() + (std::size_t) (q + j + 1) * slot;
        }
        float* const acc = pending.get();
        switch (count)
        {
            case 4: multiplyAccumulateGroup<4> (acc, x, h, paddedBins); break;
            case 3: multiplyAccumulateGroup<3> (acc, x, h, paddedBins); break;
            case 2: multiplyAccumulateGroup<2> (acc, x, h, paddedBins); break;
            default: multiplyAccumulateGroup<1> (acc, x, h, paddedBins); break;
        }
    }
    pendingDone = std::max (pendingDone, target);
}

void PartitionedConvolver::stepBoundary() noexcept
{
    const auto b = (std::size_t) blockLength;
    const auto slot = 2 * (std::size_t) paddedBins;

    // The block just completed joins the delay line as its newest spectrum.
    newest = newest == 0 ? tailParts - 1 : newest - 1;
    fft->forward (window.get(), spectrum.get());
    float* const newestSpectrum = inputSpectra.get() + (std::size_t) newest * slot;
    splitSpectrum (spectrum.get(), newestSpectrum, blockLength + 1, paddedBins);
    std::memcpy (window.get(), window.get() + b, b * sizeof (float));

    // The next block's output: the older partitions gathered during this block, plus partition 1 with the
    // newest spectrum. Overlap-save keeps the second half of the inverse transform.
    const float* const newestOne[] { newestSpectrum };
    const float* const firstPartition[] { tailSpectra.get() };
    multiplyAccumulateGroup<1> (pending.get(), newestOne, firstPartition, paddedBins);
    interleaveSpectrum (pending.get(), spectrum.get(), blockLength + 1, paddedBins);
    fft->inverse (spectrum.get(), timeScratch.get());
    std::memcpy (tailOutput.get(), timeScratch.get() + b, b * sizeof (float));

    std::memset (pending.get(), 0, slot * sizeof (float));
    pendingDone = 0;
}

} // namespace neural::ir
