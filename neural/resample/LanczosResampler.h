#pragma once

#include <vector>

namespace neural::resample
{

/** One direction of a streaming Lanczos (a = 12) sample-rate converter.

    Samples go in with push() at the input rate and come out with pull() at the output rate. Output sample j
    is the input interpolated at time j * step() - 1, counted in input samples from the first sample pushed
    since reset(); the input before that first sample counts as silence. With the kernel
    L(u) = sinc(u) * sinc(u / 12) for |u| < 12 (0 elsewhere) the output is

        y[j] = sum_n x[n] * L(t_j - n),   t_j = j * step() - 1,

    over the 24 input samples around t_j. An output is ready once more than 13 input samples lie beyond its
    time (12 for the kernel and one of margin), so the stream is the same however it is cut into blocks.
    There is no anti-alias filtering: going down in rate keeps whatever lies above the new Nyquist
    frequency (callers filter first when that matters).

    Threading: prepare() allocates (message or worker thread); reset(), push(), pull() and available()
    allocate nothing, take no lock and never throw (the audio thread). */
class LanczosResampler
{
public:
    /** The kernel's half width a, in input samples. */
    static constexpr int kernelRadius = 12;

    /** Sizes the buffer for pushes of up to `maxPush` samples at once and clears the state. `step` is input
        samples per output sample (input rate / output rate) and must be above 0. */
    void prepare(double step, int maxPush);

    /** Forgets every sample pushed: the history is silence again and the output time starts at 0. */
    void reset() noexcept;

    /** Appends `count` input samples (at most the `maxPush` of prepare()). Non-finite samples count as 0. */
    void push(const float* input, int count) noexcept;

    /** Appends `count` zeros (at most the `maxPush` of prepare()). */
    void pushSilence(int count) noexcept;

    /** Writes up to `maxCount` ready output samples to `output`; returns how many. */
    int pull(float* output, int maxCount) noexcept;

    /** Moves past up to `maxCount` ready output samples without computing them; returns how many. */
    int skip(int maxCount) noexcept;

    /** How many output samples pull() could give right now. */
    int available() const noexcept;

    /** Input samples per output sample. */
    double step() const noexcept { return increment; }

    /** Input samples that must be pushed into a fresh resampler before output number `outputIndex`
        (counted from 0) is ready. */
    static int inputsNeeded(int outputIndex, double step) noexcept;

private:
    /** Makes room for `count` more input samples by dropping history no output needs any more. */
    void makeRoom(int count) noexcept;

    float interpolate(double time) const noexcept;

    std::vector<float> buffer;
    const float* table = nullptr; // the shared kernel table, (4096 + 1) rows of 24 weights
    int filled = 0;               // samples in buffer, history included
    double outputTime = 0.0;      // the next output's time plus one, as a buffer index
    double increment = 1.0;
};

} // namespace neural::resample
