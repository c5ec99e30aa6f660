#pragma once

#include "plugins/pondrel/PondrelEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pondrel::test
{

/** Writes into `meter`'s capture the sums its band filters would measure of a guitar whose energy at the band
    centres is `levelsDb` (the filters' overlap put back in), over 1000 samples. */
inline void craftCapture(BandMeter& meter, const std::array<double, kBands>& levelsDb)
{
    for (int k = 0; k < kBands; ++k)
    {
        double sum = 0.0;
        for (int j = 0; j < kBands; ++j)
        {
            const double w = 2.0 * std::numbers::pi * kCentres[static_cast<std::size_t>(j)] / meter.fs;
            sum += std::max(powerResponse(meter.filters[static_cast<std::size_t>(k)], w), 1e-30) *
                   std::pow(10.0, levelsDb[static_cast<std::size_t>(j)] / 10.0);
        }
        meter.captureSum[static_cast<std::size_t>(k)] = sum * 1000.0;
    }
    meter.captureCount = 1000;
}

/** Guitar 1 level in every band, and guitar 2 the same but band 4 (800 Hz) 3 dB higher: the match is -2.6 dB
    on band 4 and +0.4 dB on the others. */
inline constexpr std::array<double, kBands> kEvenGuitar{-20, -20, -20, -20, -20, -20, -20};
inline constexpr std::array<double, kBands> kMidGuitar{-30, -30, -30, -27, -30, -30, -30};

} // namespace pondrel::test
