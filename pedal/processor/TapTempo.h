#pragma once

#include <algorithm>
#include <optional>

namespace tolvane::pedal
{

/** A tempo tapped on a foot switch. The first tap, and any tap more than `restartMs` (or less than `shortestMs`)
    after the one before, starts a new run and sets nothing; every further tap weighs its interval by `newWeight`
    against the run's smoothed interval (by 1 - `newWeight`; half and half unless told otherwise) and gives the
    tempo that interval makes, limited to `lowestBpm`..`highestBpm`. Times are any steady millisecond clock's.
    Message thread (whoever owns it). */
class TapTempo
{
public:
    explicit TapTempo(double lowestBpm = 40.0,
                      double highestBpm = 240.0,
                      double restartMs = 2000.0,
                      double shortestMs = 0.0,
                      double newWeight = 0.5) noexcept
        : lowest(lowestBpm), highest(highestBpm), restart(restartMs), shortest(shortestMs), fresh(newWeight),
          kept(1.0 - newWeight)
    {
    }

    /** A tap at `nowMs`: the new tempo in beats per minute, or nothing when the tap starts a run. */
    std::optional<double> tap(double nowMs) noexcept
    {
        const double interval = nowMs - lastMs;
        lastMs = nowMs;
        if (count == 0 || interval > restart || interval < shortest || !(interval > 0.0))
        {
            count = 1;
            smoothedMs = 0.0;
            return std::nullopt;
        }
        smoothedMs = smoothedMs > 0.0 ? kept * smoothedMs + fresh * interval : interval;
        ++count;
        return std::clamp(60000.0 / smoothedMs, lowest, highest);
    }

    /** Forgets the run. */
    void reset() noexcept { count = 0, smoothedMs = 0.0, lastMs = 0.0; }

    int taps() const noexcept { return count; }
    double intervalMs() const noexcept { return smoothedMs; }

private:
    double lowest, highest, restart, shortest, fresh, kept;
    double lastMs = 0.0;
    double smoothedMs = 0.0;
    int count = 0;
};

} // namespace tolvane::pedal
