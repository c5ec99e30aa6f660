#pragma once

#include "dsp/PowerOfTwoLine.h"

#include <algorithm>
#include <cmath>

namespace tolvane::boardstage
{

/** A stereo delay of 0 to 8190 samples that crossfades from the old delay to the new one over `crossfadeLength`
    samples when the delay changes, so a change of the amp's latency never clicks. Audio thread; no allocation
    (the rings live inside the record). */
struct LatencyDelay
{
    static constexpr int kRingSize = 8192;
    static constexpr int kMaxDelay = 8190;

    tolvane::dsp::PowerOfTwoLine<kRingSize> left;
    tolvane::dsp::PowerOfTwoLine<kRingSize> right;
    int writeIndex = 0;
    int delay = 0;
    int previousDelay = 0;
    int crossfadeLeft = 0;
    int crossfadeLength = 240;

    /** Empties the rings and starts at `latency` (clamped) with no crossfade running. */
    void start(double rate, int latency) noexcept
    {
        left.clear();
        right.clear();
        writeIndex = 0;
        crossfadeLength = std::max(1, static_cast<int>(std::lround(0.005 * rate)));
        delay = previousDelay = std::clamp(latency, 0, kMaxDelay);
        crossfadeLeft = 0;
    }

    /** Takes a new latency; a change starts a crossfade from the delay in force. */
    void update(int latency) noexcept
    {
        const int d = std::clamp(latency, 0, kMaxDelay);
        if (d != delay)
        {
            previousDelay = delay;
            delay = d;
            crossfadeLeft = crossfadeLength;
        }
    }

    /** Delays `n` samples of both channels in place. */
    void run(float* l, float* r, int n) noexcept
    {
        for (int j = 0; j < n; ++j)
        {
            left[writeIndex] = l[j];
            right[writeIndex] = r[j];
            float outL = left[writeIndex - delay];
            float outR = right[writeIndex - delay];
            if (crossfadeLeft > 0)
            {
                const float w = 1.0f - static_cast<float>(crossfadeLeft) / static_cast<float>(crossfadeLength);
                --crossfadeLeft;
                const int old = writeIndex - previousDelay;
                outL = left[old] + (outL - left[old]) * w;
                outR = right[old] + (outR - right[old]) * w;
            }
            l[j] = outL;
            r[j] = outR;
            writeIndex = static_cast<int>(left.wrap(writeIndex + 1));
        }
    }
};

} // namespace tolvane::boardstage
