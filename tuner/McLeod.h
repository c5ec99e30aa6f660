#pragma once

#include "tuner/RealAcf.h"
#include "tuner/Ring.h"

#include <vector>

namespace tolvane::tuner::detail
{

/** One McLeod pitch analyser: the normalised square difference function (NSDF) of the newest window of a ring,
    its key maxima with parabolic peaks, a first-peak threshold and an octave check.

    prepare() allocates; run() and pick() use only the analyser's own vectors and belong to the audio thread. */
struct McLeod
{
    /** What run() finds: the period as a fractional lag in samples of the ring, and its clarity (0 ... 1). */
    struct Result
    {
        bool found = false;
        double period = 0.0;
        double clarity = 0.0;
    };

    /** Ring samples analysed. */
    int window = 0;
    /** Largest lag examined. */
    int maxLag = 0;
    RealAcf acf;
    /** Autocorrelation, maxLag + 2 values. */
    std::vector<float> r;
    /** The analysed samples, `window` of them. */
    std::vector<float> frame;
    /** NSDF, maxLag + 2 values. */
    std::vector<float> nsdf;

    /** Sets the window and the largest lag (kept below the window) and sizes the workspace. Allocates. */
    void prepare (int windowSize, int largestLag);

    /** Analyses the newest `window` samples of `ring`. Peaks below `minLag` - 1 are not considered; the first
        peak at or above `peakThreshold` times the highest one is chosen, and replaced by a peak near twice its lag
        when that one is higher by more than `octaveMargin` and at least `octaveMinClarity`. */
    Result run (const Ring& ring, int minLag, double peakThreshold, double octaveMargin,
                double octaveMinClarity) noexcept;

    /** The peak picking of run() on the NSDF already in `nsdf` (lags 0 ... maxLag). */
    Result pick (int minLag, double peakThreshold, double octaveMargin, double octaveMinClarity) const noexcept;

    /** Key maxima recorded at most per window. */
    static constexpr int maxPeaks = 96;
};

} // namespace tolvane::tuner::detail
