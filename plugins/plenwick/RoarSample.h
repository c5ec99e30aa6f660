#pragma once

#include <vector>

namespace tolvane::plenwick
{

/** The rate the roar network reads its user sample at. */
constexpr double kRoarRate = 24000.0;
/** The peak a roar sample is brought to. */
constexpr float kRoarPeak = 0.891f;

/** Makes the roar sample the engine plays from a recording of `count` samples at `rate` (at or below 0: 48000):
    its first six seconds, resampled to 24000 Hz by linear interpolation (floor(kept x 24000 / rate) samples),
    with non-finite samples written as 0 first (one would silence the roar network for good) and the peak brought
    to 0.891 unless the recording is silent (peak at most 1e-6). Empty when `samples` is null, `count` is 8 or
    less, or fewer than 9 samples would remain. Message thread: it allocates. */
std::vector<float> makeRoarSample(const float* samples, int count, double rate);

} // namespace tolvane::plenwick
