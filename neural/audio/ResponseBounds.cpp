#include "neural/audio/ResponseBounds.h"

#include <cmath>

namespace neural
{

ResponseHeaderCheck checkResponseHeader(double sampleRate, std::uint64_t frames, double maxSeconds) noexcept
{
    if (!(sampleRate >= kLowestResponseRate && sampleRate <= kHighestResponseRate))
        return ResponseHeaderCheck::rateOutOfRange;
    if (frames == 0)
        return ResponseHeaderCheck::empty;
    // In seconds, the way the length is shown to the player; exactly the cap is accepted.
    if ((double)frames / sampleRate > maxSeconds)
        return ResponseHeaderCheck::tooLong;
    return ResponseHeaderCheck::accepted;
}

std::size_t responseFrameCap(double sampleRate, double maxSeconds) noexcept
{
    if (!(sampleRate >= kLowestResponseRate && sampleRate <= kHighestResponseRate) || !(maxSeconds > 0.0))
        return 0;
    return (std::size_t)std::floor(maxSeconds * sampleRate);
}

} // namespace neural
