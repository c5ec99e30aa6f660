#include "plugins/tresk/TreskTracker.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace tolvane::tresk
{
namespace
{
float onePole(double seconds, double rate)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
}
} // namespace

PitchTracker::PitchTracker()
{
    cmnd.fill(1.0f);
}

void PitchTracker::prepare(double sampleRate) noexcept
{
    const double fs = tolvane::dsp::usableRate(sampleRate);
    decimation = std::clamp(static_cast<int>(std::lround(fs / 12000.0)), 1, 16);
    decimatedRate = static_cast<float>(fs / decimation);
    minLag = std::max(4, static_cast<int>(std::floor(decimatedRate / 700.0f)));
    maxLag = std::min(210, static_cast<int>(std::floor(decimatedRate / 58.0f)));
    attackCoef = onePole(0.002, fs);
    releaseCoef = onePole(0.06, fs);
    slowCoef = onePole(0.17, fs);
    levelCoef = onePole(0.02, fs);
    holdoffLength = static_cast<int>(std::floor(0.09 * fs));

    accumulator = 0.0f;
    accumulated = 0;
    ringWrite = hopCount = 0;
    ring.fill(0.0f);
    frame.fill(0.0f);
    cmnd.fill(1.0f);
    pitchMidi = 52.0f;
    fastEnv = slowEnv = 0.0f;
    inputLevel.store(0.0f, std::memory_order_relaxed);
    holdoff = 0;
    peak = 0.0f;
    armed = true;
    noteOn = released = false;
    noteTime = 0.0f;
}

bool PitchTracker::follow(float x) noexcept
{
    const float r = std::fabs(x);
    dsp::followEnvelope(fastEnv, r, attackCoef, releaseCoef);
    dsp::glide(slowEnv, r, slowCoef);
    float level = inputLevel.load(std::memory_order_relaxed);
    dsp::glide(level, r, levelCoef);
    inputLevel.store(level, std::memory_order_relaxed);

    bool allowed = true;
    if (holdoff > 0)
    {
        --holdoff;
        allowed = holdoff == 0;
    }

    if (!armed && (fastEnv < 1.6f * slowEnv || fastEnv < 0.3f * peak))
        armed = true;
    if (armed && allowed && fastEnv > 2.2f * slowEnv + 0.004f)
    {
        armed = false;
        noteOn = true;
        released = false;
        holdoff = holdoffLength;
        peak = fastEnv;
        noteTime = 0.0f;
        return true;
    }
    return false;
}

void PitchTracker::feedPitch(float x) noexcept
{
    accumulator += x;
    if (++accumulated < decimation)
        return;
    ring[static_cast<std::size_t>(ringWrite)] = accumulator / static_cast<float>(decimation);
    ringWrite = (ringWrite + 1) & (kRing - 1);
    accumulator = 0.0f;
    accumulated = 0;
    if (hopCount >= 127)
    {
        hopCount = 0;
        analyse();
    }
    else
        ++hopCount;
}

void PitchTracker::analyse() noexcept
{
    const int n = maxLag + kWindow + 1;
    for (int j = 0; j < n; ++j)
        frame[static_cast<std::size_t>(j)] = ring[static_cast<std::size_t>((ringWrite - n + j) & (kRing - 1))];

    const float* f = frame.data();
    float energy = 0.0f;
    for (int j = 0; j < kWindow; ++j)
        energy += f[j] * f[j];
    if (energy < 0.000288f)
        return;

    // The difference sums are the hot loop: eight partial sums let the compiler use vector lanes.
    float running = 1e-9f;
    float best = 1.0f;
    int bestLag = -1;
    cmnd[0] = 1.0f;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        float part[8] = {};
        const float* g = f + tau;
        for (int j = 0; j < kWindow; j += 8)
            for (int k = 0; k < 8; ++k)
            {
                const float diff = f[j + k] - g[j + k];
                part[k] += diff * diff;
            }
        const float d = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
        running += d;
        const float value = static_cast<float>(tau) * d / running;
        cmnd[static_cast<std::size_t>(tau)] = value;
        if (tau >= minLag && value < best)
        {
            best = value;
            bestLag = tau;
        }
    }

    int lag = bestLag;
    for (int tau = minLag + 1; tau <= maxLag - 1; ++tau)
    {
        const auto t = static_cast<std::size_t>(tau);
        if (cmnd[t] < 0.18f && cmnd[t] <= cmnd[t - 1] && cmnd[t] <= cmnd[t + 1])
        {
            lag = tau;
            break;
        }
    }
    if (lag <= minLag || lag >= maxLag)
        return;
    const auto t = static_cast<std::size_t>(lag);
    if (!(1.0f - cmnd[t] > 0.45f))
        return;

    float refined = static_cast<float>(lag);
    const float a = cmnd[t - 1], b = cmnd[t], c = cmnd[t + 1];
    const float den = a - 2.0f * b + c;
    if (std::fabs(den) > 1e-9f)
    {
        const float shift = (a - c) * 0.5f / den;
        if (std::fabs(shift) < 1.0f)
            refined += shift;
    }
    const float midi = 69.0f + 12.0f * std::log2(decimatedRate / (refined * 440.0f));
    dsp::glide(pitchMidi, midi, 0.6f);
}

} // namespace tolvane::tresk
