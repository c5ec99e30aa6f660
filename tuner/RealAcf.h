#pragma once

#include <vector>

namespace tolvane::tuner::detail
{

/** The workspace of one FFT autocorrelation of size n (a power of two), in single precision.

    A real window is packed two samples to a complex value and transformed with a radix-2 FFT of n/2 points; the
    power spectrum goes back through the same forward transform (the conjugate trick), so one butterfly routine
    serves both directions. With n greater than the window plus the largest lag, the circular result equals the
    linear autocorrelation up to rounding. init() allocates; autocorrelate() does not. */
struct RealAcf
{
    int n = 0;
    int half = 0;
    /** The smallest b >= 0 with 2^b >= half. */
    int bits = 0;
    /** Twiddles of every butterfly stage, packed: span s holds cos(pi k/s) and -sin(pi k/s) at s-1 ... 2s-2. */
    std::vector<float> stageCos, stageSin;
    /** cos(2 pi k/n) and -sin(2 pi k/n), k = 0 ... half: splitting the packed spectrum into the real one. */
    std::vector<float> postCos, postSin;
    std::vector<int> bitrev;
    std::vector<float> re, im, power;

    /** Sizes and fills the workspace for transforms of `size` points (rounded up to a power of two, at least 4).
        Allocates; may be called again with another size. */
    void init (int size);

    /** r[tau] = sum_j frame[j] * frame[j + tau] over the `count` samples of `frame`, for tau = 0 ... maxLag.
        Needs count + maxLag < n and count <= n. Real-time safe. */
    void autocorrelate (const float* frame, int count, float* r, int maxLag) noexcept;

private:
    void transform() noexcept;
};

} // namespace tolvane::tuner::detail
