#include "tuner/McLeod.h"

#include <algorithm>
#include <cmath>

namespace tolvane::tuner::detail
{

namespace
{
constexpr double silentEnergy = 1e-20;
constexpr double flatCurvature = 1e-18;
} // namespace

void McLeod::prepare (int windowSize, int largestLag)
{
    window = std::max (1, windowSize);
    // The running NSDF denominator reads frame[window - lag]: lags stay inside the window.
    maxLag = std::clamp (largestLag, 0, window - 1);
    int size = 4;
    while (size <= window + maxLag)
        size *= 2;
    acf.init (size);
    r.assign ((std::size_t) maxLag + 2, 0.0f);
    frame.assign ((std::size_t) window, 0.0f);
    nsdf.assign ((std::size_t) maxLag + 2, 0.0f);
}

McLeod::Result McLeod::run (const Ring& ring, int minLag, double peakThreshold, double octaveMargin,
                            double octaveMinClarity) noexcept
{
    const int count = window;
    if (count <= 0 || (int) frame.size() < count || ring.size() < count)
        return {};

    ring.copyLast (frame.data(), count);
    double energy = 0.0;
    for (int i = 0; i < count; ++i)
        energy += (double) frame[(std::size_t) i] * frame[(std::size_t) i];
    if (energy < silentEnergy)
        return {};

    acf.autocorrelate (frame.data(), count, r.data(), maxLag);

    double m = 2.0 * energy;
    nsdf[0] = m > silentEnergy ? (float) (2.0 * r[0] / m) : 0.0f;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        const double early = frame[(std::size_t) (tau - 1)];
        const double late = frame[(std::size_t) (count - tau)];
        m -= early * early + late * late;
        nsdf[(std::size_t) tau] = m > silentEnergy ? (float) (2.0 * r[(std::size_t) tau] / m) : 0.0f;
    }
    nsdf[(std::size_t) maxLag + 1] = 0.0f;

    return pick (minLag, peakThreshold, octaveMargin, octaveMinClarity);
}

McLeod::Result McLeod::pick (int minLag, double peakThreshold, double octaveMargin,
                             double octaveMinClarity) const noexcept
{
    const auto at = [this] (int tau) { return (double) nsdf[(std::size_t) tau]; };

    // Skip the lobe around lag 0: key maxima start after the first non-positive value.
    int start = 1;
    if (maxLag > 0)
    {
        start = maxLag + 1;
        for (int tau = 1; tau <= maxLag; ++tau)
            if (at (tau) <= 0.0)
            {
                start = tau;
                break;
            }
    }

    double lags[maxPeaks];
    double values[maxPeaks];
    int peaks = 0;
    int pos = start;
    while (peaks < maxPeaks)
    {
        int first = pos;
        while (first <= maxLag && at (first) <= 0.0)
            ++first;
        if (first > maxLag)
            break;

        int best = first;
        int end = first;
        while (end <= maxLag && at (end) > 0.0)
        {
            if (at (end) > at (best))
                best = end;
            ++end;
        }
        // A lobe still rising at the end of the lag range has no peak we can place.
        if (best >= maxLag - 1)
            break;
        if (best >= minLag - 1)
        {
            const double a = at (best - 1), b = at (best), c = at (best + 1);
            const double curvature = a - 2.0 * b + c;
            const double delta =
                std::abs (curvature) < flatCurvature ? 0.0 : std::clamp (0.5 * (a - c) / curvature, -0.5, 0.5);
            lags[peaks] = best + delta;
            values[peaks] = b - 0.25 * (a - c) * delta;
            ++peaks;
        }
        if (end > maxLag)
            break;
        pos = end;
    }

    if (peaks == 0)
        return {};

    double highest = 0.0;
    for (int i = 0; i < peaks; ++i)
        highest = std::max (highest, values[i]);
    const double threshold = peakThreshold * highest;
    int chosen = 0;
    while (chosen < peaks - 1 && values[chosen] < threshold)
        ++chosen;

    // A much clearer peak at twice the lag means the chosen one was a strong second harmonic.
    for (int i = chosen + 1; i < peaks; ++i)
    {
        const double ratio = lags[i] / lags[chosen];
        if (ratio <= 1.94)
            continue;
        if (ratio >= 2.06)
            break;
        if (values[i] > values[chosen] + octaveMargin && values[i] >= octaveMinClarity)
            chosen = i;
        break;
    }

    return { true, lags[chosen], std::clamp (values[chosen], 0.0, 1.0) };
}

} // namespace tolvane::tuner::detail
