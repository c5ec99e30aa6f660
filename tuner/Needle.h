#pragma once

#include <algorithm>

namespace tolvane::tuner::needle
{

// The tuner needles' spring, shared by Stennor's face and the board's tuner sheet: critically damped while
// following a note; four times stiffer and a little underdamped while locked, so a lock snaps the needle to the
// centre with a small overshoot.

/** Angular frequency (1/s) and damping (1/s) while following a note. */
inline constexpr double kOmegaFree = 17.453292519943297;
inline constexpr double kDampingFree = 34.906585039886593;
/** Angular frequency and damping while the string is locked. */
inline constexpr double kOmegaLocked = 69.813170079773187;
inline constexpr double kDampingLocked = 76.794487087750511;
/** The integration sub-step (s). */
inline constexpr double kSubStep = 1.0 / 240.0;
/** The step taken for a tick that comes later than `kLongestStep` (s). */
inline constexpr double kNominalTick = 1.0 / 60.0;
inline constexpr double kLongestStep = 0.25;
/** A new pitch holds the needle still this long, so the attack of a pluck does not throw it (s). */
inline constexpr double kSettleSeconds = 0.1;
/** Without a pitch the needle's speed decays by this factor a tick. */
inline constexpr double kRateDecay = 0.8;

/** Moves `position` (with its `rate`) towards `target` over `seconds` in sub-steps of at most `kSubStep`. */
inline void spring(double& position, double& rate, double target, double omega, double damping,
                   double seconds) noexcept
{
    for (double remaining = seconds; remaining > 0.0;)
    {
        const double step = std::min(kSubStep, remaining);
        rate += (-omega * omega * (position - target) - damping * rate) * step;
        position += rate * step;
        remaining -= step;
    }
}

} // namespace tolvane::tuner::needle
