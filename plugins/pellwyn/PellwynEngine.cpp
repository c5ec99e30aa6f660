#include "plugins/pellwyn/PellwynEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellwyn
{
namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSqrt2 = std::numbers::sqrt2_v<float>;

/** A filter state that went non-finite or sank into the denormal range starts again from 0. */
float cleaned(float state) noexcept
{
    return std::isfinite(state) && std::fabs(state) >= 1.0e-20f ? state : 0.0f;
}
} // namespace

void PellwynEngine::prepare(double sampleRate, int)
{
    rate = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    reset();
}

void PellwynEngine::reset() noexcept
{
    lfo.phase = 0.0f;
    cycleIndex = 0;
    level.state = 0.0f;
    seeded = false;
    ic1 = ic2 = 0.0f;
    for (auto& c : controls)
        c.glide.value = -1.0f;
}

void PellwynEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    using tolvane::dsp::knob;
    const Params& p = params;

    // Once per block: the controls glide, then everything that does not move with the oscillator.
    const float sRate = controls[0].follow(knob(p.rate));
    const float sDepth = controls[1].follow(knob(p.depth));
    const float sBlend = controls[2].follow(knob(p.blend));
    const float sCross = controls[3].follow(knob(p.crossover));
    const float sStereo = controls[4].follow(knob(p.stereo));
    const float sMix = controls[5].follow(knob(p.mix));

    rateHz = p.syncedRate > 0.0f && std::isfinite(p.syncedRate) ? p.syncedRate
                                                                : 0.35f * std::pow(46.0f, std::min(sRate, 1.0f));
    const float baseCrossover = 150.0f * std::pow(20.0f, std::min(sCross, 1.0f));

    const int wave = std::clamp(p.wave, 0, 2);
    const auto width = static_cast<std::size_t>(std::clamp(p.width, 0, 2));
    const auto rhythm = static_cast<std::size_t>(std::clamp(p.rhythm, 0, 2));
    const bool smoothEdges = p.wave >= 2 || p.rhythm > 0;

    if (p.hostPhase >= 0.0f && std::isfinite(p.hostPhase))
        lfo.phase = p.hostPhase - std::floor(p.hostPhase);
    if (p.hostCycle >= 0)
        cycleIndex = p.hostCycle & 3;
    // The host's position belongs to the block's start: a longer block's later pieces run on from there.
    params.hostPhase = -1.0f;
    params.hostCycle = -1;

    edgeSeconds = std::clamp(0.03f / std::max(rateHz, 0.01f), 0.0015f, 0.006f);
    level.coefficient = smoothEdges ? 1.0f - std::exp(-1.0f / (edgeSeconds * rate)) : 1.0f;

    const float d = sDepth, b = sBlend, m = sMix, s = sStereo;
    lfo.increment = rateHz / rate;
    const int pattern = kPattern[rhythm];
    const float duty = kDuty[width];
    const float swingOctaves = 2.4f * d * d * d;
    const float k = 1.0f / (4.35f * d * d + 0.85f);
    const float bandSwing = (3.2f * d + 1.0f) * d;
    const float v = 10.0f * d;
    const int ti = std::min(static_cast<int>(v), 9);
    const float trimDb = kHarmTrimDb[static_cast<std::size_t>(ti)] +
                         (kHarmTrimDb[static_cast<std::size_t>(ti) + 1] - kHarmTrimDb[static_cast<std::size_t>(ti)]) *
                             (v - static_cast<float>(ti));
    const float trim = std::pow(10.0f, -trimDb / 20.0f);
    const float nyquistCap = 0.45f * rate;
    const float firstHalf = 0.5f / duty, secondHalf = 0.5f / (1.0f - duty);

    for (int i = 0; i < n; ++i)
    {
        const float xl = inL[i];
        const float xr = inR[i];
        const float mid = (xl + xr) * 0.5f;

        const float ph = lfo.phase;
        const float q = ph < duty ? ph * firstHalf : (ph - duty) * secondHalf + 0.5f;

        float pulse = 0.0f;
        if ((pattern >> (3 - cycleIndex)) & 1)
        {
            if (wave == 0)
                pulse = 0.5f + 0.5f * tolvane::dsp::Phasor::sine(q);
            else if (wave == 1)
                pulse = q < 0.75f ? 1.0f - 2.0f * std::fabs(q - 0.25f) : 2.0f * (q - 0.75f);
            else
                pulse = q < 0.5f ? 1.0f : 0.0f;
        }

        float lv = 1.0f - pulse;
        if (!seeded)
        {
            level.state = lv;
            seeded = true;
        }
        lv = level.process(lv);
        const float bipolar = 2.0f * lv - 1.0f;

        // The crossover moves with the level, so its coefficient is worked out every sample.
        const float fc = std::min(nyquistCap, std::exp2(swingOctaves * bipolar) * baseCrossover);
        const float g = std::tan(kPi * fc / rate);
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        const float e = mid - ic2;
        const float band = a1 * ic1 + a2 * e;
        const float low = ic2 + a2 * ic1 + a3 * e;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        const float high = mid - k * band - low;

        const float harmonic =
            1.3f * std::tanh(0.8f * (low * (1.0f + bandSwing * bipolar) + high * (1.0f - bandSwing * bipolar)));
        const float amplitude = mid * (1.0f - d * lv);
        const float y = amplitude + b * (harmonic * trim - amplitude);

        const float c = std::cos(2.0f * kPi * q);
        const float gainL = kSqrt2 * std::sqrt((1.0f + s * c) * 0.5f);
        const float gainR = kSqrt2 * std::sqrt((1.0f - s * c) * 0.5f);

        outL[i] = xl + m * (gainL * y - xl);
        outR[i] = xr + m * (gainR * y - xr);

        lfo.next();
        if (lfo.phase < ph)
            cycleIndex = (cycleIndex + 1) & 3;
    }

    ic1 = cleaned(ic1);
    ic2 = cleaned(ic2);
}

} // namespace pellwyn
