#pragma once

#include "amp/engine/core/Model.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vantrel
{

/** Knob state of a knob capture, embedded in every knob-capable model.

    The model's constructor (`initialise`) and `reset` (`prepare`) write all of it off the audio thread.
    While the model plays, the message thread only writes `target` and `generation` (through `set`), and
    the audio thread smooths `current` toward the targets once per network sample (`smooth`) and compares
    `generation` with the value it saw last to notice knob changes. */
struct KnobBank
{
    /** Most knobs a model plays; further specs stay in the model's information unplayed. */
    static constexpr int kMaxKnobs = 9;

    /** Smoothing coefficient for 48 kHz, used when the network rate is unknown. */
    static constexpr float kDefaultCoefficient = 1.0416124150780526e-4f;

    KnobBank() = default;
    KnobBank(const KnobBank&) = delete;
    KnobBank& operator=(const KnobBank&) = delete;

    /** Knobs played: min(number of specs, 9). */
    std::int32_t count = 0;

    /** One-pole smoothing coefficient per network sample (200 ms time constant). */
    float coefficient = kDefaultCoefficient;

    /** Normalised values span -1 to 1 instead of 0 to 1. */
    bool bipolar = false;

    /** Copies of the first `count` specs. */
    std::array<KnobSpec, kMaxKnobs> specs{};

    /** Normalised values the knobs glide to; written by the message thread. */
    std::array<std::atomic<float>, kMaxKnobs> target{};

    /** Smoothed normalised values the network is fed; audio thread once the model plays. */
    std::array<float, kMaxKnobs> current{};

    /** Incremented each time a target changes value. */
    std::atomic<std::int32_t> generation{0};

    /** Maps `value` in its `KnobSpec`'s units to 0..1 (or -1..1 when `bipolarRange`); a `KnobSpec` with min == max and
       a NaN value give the lowest value. Any thread. */
    static float normalise(const KnobSpec& spec, float value, bool bipolarRange) noexcept;

    /** Takes the first nine of `allSpecs` and starts every knob at its default. Model constructor. */
    void initialise(const std::vector<KnobSpec>& allSpecs, bool bipolarRange);

    /** Jumps every knob to its target and sets the smoothing for a network running at `networkRate` Hz
        (48 kHz when not above 0). Model `reset`, off the audio thread. */
    void prepare(double networkRate) noexcept;

    /** Sets knob `index` to `value` in its `KnobSpec`'s units; out-of-range indices and NaN values are ignored.
        Returns true when the target changed. `snap` also jumps the smoothed value (only while the model is
        not playing or under the processor's callback lock). Message thread. */
    bool set(int index, float value, bool snap) noexcept;

    /** Moves every smoothed value one network sample toward its target. Audio thread. */
    void smooth() noexcept;
};

} // namespace vantrel
