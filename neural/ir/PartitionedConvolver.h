#pragma once

#include "neural/ir/RealFft.h"

#include <cstdint>
#include <memory>

namespace neural::ir
{

/** Zero-latency convolution of a mono stream with a fixed set of taps.

    The taps are cut into partitions of B samples. The first partition is convolved directly in the time
    domain, sample by sample, so nothing is delayed; the others are convolved in the frequency domain
    (overlap-save with FFTs of 2B), where each partition p only needs input that is at least p blocks old. The
    FFT part therefore never waits for input, and its work is spread evenly over each block of B samples: at a
    block boundary only the newest input spectrum and one partition are combined; the other partitions are
    accumulated a few at a time while the next block plays. Every sample is computed with the same arithmetic
    in the same order whatever the caller's block sizes, so the output is bit-identical for any way of cutting
    the input into blocks.

    prepare() allocates and belongs on the message or a worker thread; clear() and process() allocate nothing,
    take no lock and throw nothing. */
class PartitionedConvolver
{
public:
    PartitionedConvolver();
    ~PartitionedConvolver();

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** Sizes everything for `numTaps` taps multiplied by `scale`, and clears the state. `partitionSize` is the
        partition length B (a power of two from 32 to 16384), or 0 to choose one from the number of taps.
        Throws std::bad_alloc, or std::invalid_argument for no taps or a partition size out of range. */
    void prepare (const float* taps, int numTaps, float scale, int partitionSize = 0);

    /** Forgets all past input (silence from here on), keeping the taps. */
    void clear() noexcept;

    /** Convolves `numSamples` samples of any count. `in` and `out` may be the same array (in place) or two
        arrays that do not overlap; partly overlapping arrays are not supported. Non-finite input samples are
        taken as 0. Output is 0 before the first prepare(). */
    void process (const float* in, float* out, int numSamples) noexcept;

    /** The partition length B in use (0 before prepare). */
    int partitionSize() const noexcept { return blockLength; }

    /** The partition length prepare() picks for `numTaps` taps when none is given. */
    static int automaticPartitionSize (int numTaps) noexcept;

private:
    void stepBoundary() noexcept;
    void accumulatePending (int target) noexcept;

    int blockLength = 0;  // B
    int tailParts = 0;    // frequency-domain partitions P (taps B.. onward)
    int headLength = 0;   // direct taps, a multiple of the dot-product width
    int paddedBins = 0;   // B + 1 complex bins, padded to a multiple of the vector width
    int historySize = 0;  // floats in `history`
    int historyFill = 0;  // where the next input sample goes in `history`
    int stepPos = 0;      // samples of the current block already played
    int newest = 0;       // FDL slot of the newest input spectrum
    int pendingDone = 0;  // partitions 2..P already accumulated into `pending` for the next boundary

    AlignedFloats headTaps;     // the first taps, reversed, so a dot product with the history gives the output
    AlignedFloats history;      // past inputs, oldest first, with room for new ones behind them
    AlignedFloats window;       // the previous and the current input block (2B), the FFT's input
    AlignedFloats tailSpectra;  // P spectra of partitions 1..P, split re/im, scaled by 1/(2B)
    AlignedFloats inputSpectra; // frequency-domain delay line: P input spectra, split re/im
    AlignedFloats pending;      // sum of partitions 2..P for the next block, split re/im
    AlignedFloats spectrum;     // interleaved complex scratch for the FFT
    AlignedFloats timeScratch;  // 2B samples of inverse-FFT output
    AlignedFloats tailOutput;   // the frequency-domain part of the current block's output (B)
    std::unique_ptr<RealFft> fft;
};

} // namespace neural::ir
