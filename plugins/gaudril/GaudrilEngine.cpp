#include "plugins/gaudril/GaudrilEngine.h"

#include "dsp/OnePole.h"
#include "dsp/Random.h"
#include "dsp/Smoother.h"

#include <algorithm>
#include <cmath>

namespace gaudril
{
namespace
{
constexpr std::array<int, 4> kCombBase{1557, 1617, 1491, 1422};
constexpr std::array<int, 2> kAllPassBase{556, 441};
constexpr std::array<int, 2> kSpread{0, 23};            // the right channel's lines are longer by this
constexpr std::array<std::uint32_t, 2> kVoidSeed{0x1234ABCDu, 0x9E3779B9u};
constexpr std::array<float, 2> kTapHold{1500.0f, 1800.0f};  // samples a tap keeps its target at least...
constexpr std::array<float, 2> kTapRange{6000.0f, 7000.0f}; // ...plus up to this many more

float clamp01(float v) noexcept
{
    return std::clamp(v, 0.0f, 1.0f);
}

float flush(float v) noexcept
{
    return std::fabs(v) < 1.0e-18f ? 0.0f : v;
}

/** A scaled filter length: nearest integer, halves away from zero, 8 at least. */
int scaledLength(int base, float scale) noexcept
{
    const long n = std::lround(static_cast<float>(base) * scale);
    return static_cast<int>(std::clamp(n, 8L, 1L << 24));
}

/** A rational soft clip that reaches +-1 at +-3 and stays there. */
float softLimit(float y) noexcept
{
    if (y > 3.0f)
        return 1.0f;
    if (y < -3.0f)
        return -1.0f;
    return y * (27.0f + y * y) / (27.0f + 9.0f * y * y);
}

/** Two steps of the 32-bit LCG, as two numbers in 0..1. */
void draw(std::uint32_t& seed, float& r1, float& r2) noexcept
{
    const std::uint32_t s1 = tolvane::dsp::lcg32(seed);
    const std::uint32_t s2 = tolvane::dsp::lcg32(s1);
    r1 = static_cast<float>(s1 >> 9) * (1.0f / 8388608.0f);
    r2 = static_cast<float>(s2 >> 9) * (1.0f / 8388608.0f);
    seed = s2;
}
} // namespace

float GaudrilEngine::loopGainFor(float decayKnob) noexcept
{
    const float d = clamp01(decayKnob);
    return 0.78f + 0.2185f * d * (0.55f + 0.45f * d);
}

void GaudrilEngine::prepare(double sampleRate, int maxBlock)
{
    (void)maxBlock; // the reverb needs no per-block memory
    const double rate = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
    fs = static_cast<float>(rate);
    const float scale = fs / 44100.0f;
    for (std::size_t c = 0; c < 2; ++c)
    {
        for (std::size_t k = 0; k < 4; ++k)
            combs[c][k].line.resize(scaledLength(kCombBase[k] + kSpread[c], scale));
        for (std::size_t k = 0; k < 2; ++k)
            allpasses[c][k].resize(scaledLength(kAllPassBase[k] + kSpread[c], scale));
        voids[c].line.resize(static_cast<int>(0.06 * rate) + 8);
    }
    // At a rate of 0 the 30 ms glide has no samples to take: the freeze acts at once.
    freezeCoeff = rate > 0.0 ? static_cast<float>(1.0 - std::exp(-1.0 / (rate * 0.03))) : 1.0f;
    const double t = rate > 0.0 ? 0.02 * rate : 960.0;
    rampLength = static_cast<float>(t);
    rampCoeff = static_cast<float>(1.0 - std::exp(-1.0 / t));
    rampStep = static_cast<float>(1.0 / t);
    reset();
}

void GaudrilEngine::clearTail() noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        for (auto& comb : combs[c])
        {
            comb.line.reset();
            comb.store = 0.0f;
        }
        for (auto& ap : allpasses[c])
            ap.reset();
        toneState[c] = 0.0f;
        voids[c].line.reset();
    }
    wetWatch = {};
}

void GaudrilEngine::reset() noexcept
{
    clearTail();
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& v = voids[c];
        v.baseDelay = fs * 0.018f;
        v.depth = fs * 0.012f;
        v.delay = {v.baseDelay, v.baseDelay};
        v.target = v.delay;
        v.countdown = {0.0f, 0.0f};
        v.seed = kVoidSeed[c];
    }
    bloomGain = 1.0f;
    freezeAmt = 0.0f;
    envFast = envSlow = envLong = 0.0f;
    transientLatched = false;
    latchedLevel = surge = touchLvl = touchSmooth = heldLevel = 0.0f;
    smoothingPrimed = false;
    rampsPrimed = false;
    lastDuck = 1.0f;
}

void GaudrilEngine::updateGains() noexcept
{
    dryG = 1.0f - killCurrent;
    wetG = mixCurrent * (1.0f + 0.146f * killCurrent);
}

void GaudrilEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (combs[0][0].line.size() == 0)
        return;
    const std::array<float, 5> targets{knobs.decay, knobs.damp, knobs.bloom, knobs.diffusion, knobs.tone};
    if (!smoothingPrimed)
    {
        smoothed = targets;
        smoothingPrimed = true;
    }
    const float mixTarget = clamp01(knobs.mix);
    const float killTarget = knobs.killDry ? 1.0f : 0.0f;
    if (!rampsPrimed)
    {
        mixCurrent = mixTarget;
        killCurrent = killTarget;
        rampsPrimed = true;
        updateGains();
    }
    const bool surgeMode = knobs.touchMode == touchSurge;
    const bool holding = knobs.freeze && knobs.holdMode != holdFade; // Freeze and Inf: unity loop, no damping
    const bool inputMuted = knobs.freeze && knobs.holdMode != holdInf;
    float voidAmount = knobs.voidMode == voidFull ? 0.9f : (knobs.voidMode == voidHint ? 0.45f : 0.0f);
    const float voidDepth = knobs.voidMode == voidFull ? 1.0f : (knobs.voidMode == voidHint ? 0.4f : 0.0f);

    for (int i = 0; i < n; ++i)
    {
        const float x = inL[i];
        const float xr = inR[i];

        for (std::size_t p = 0; p < smoothed.size(); ++p)
            tolvane::dsp::glide(smoothed[p], targets[p], 0.0025f);

        float g = loopGainFor(smoothed[0]);
        if (surgeMode)
            tolvane::dsp::glide(g, 1.04f, surge);
        if (knobs.freeze)
            g = knobs.holdMode == holdFade ? 0.965f : 1.0f;
        lastG = g;

        tolvane::dsp::glide(freezeAmt, (holding ? 1.0f : 0.0f), freezeCoeff);
        if (freezeAmt < 1.0e-6f)
            freezeAmt = 0.0f;
        const float e = (0.05f + 0.85f * clamp01(smoothed[1])) * (1.0f - freezeAmt);
        const float a = 0.1f + 0.74f * clamp01(smoothed[3]);

        // Level followers: fast, slow, and a long-term level the fast one is compared against.
        const float mag = std::fabs(x);
        tolvane::dsp::followEnvelope(envFast, mag, 0.01f, 0.0008f);
        tolvane::dsp::glide(envSlow, envFast, 0.0006f);
        tolvane::dsp::followEnvelope(envLong, envFast, 0.00008f, 0.000015f);
        const float level = clamp01((envFast / std::max(0.0003f, envLong) - 0.7f) * 0.6f);
        tolvane::dsp::glide(touchLvl, level, 0.03f);
        const bool onset = envFast > 1.5f * envSlow && envFast > 0.02f;
        if (onset)
            heldLevel = touchLvl;
        tolvane::dsp::glide(touchSmooth, heldLevel, 0.01f);

        const float f = 0.95f - 0.9f * clamp01(smoothed[4]);

        float b = clamp01(smoothed[2]);
        if (b < 0.02f && !surgeMode)
            bloomGain = 1.0f;
        else
        {
            if (onset && !transientLatched)
            {
                latchedLevel = touchLvl;
                if (surgeMode)
                    surge = touchLvl;
                bloomGain = 0.0f;
                transientLatched = true;
            }
            if (envFast < 0.01f)
                transientLatched = false;
            if (surgeMode)
                b = clamp01((b + 0.35f) * (0.6f + 1.6f * latchedLevel));
            const float seconds = std::max(0.00001f, 0.025f + 2.475f * b * b);
            tolvane::dsp::glide(bloomGain, 1.0f, 1.0f - std::exp(-1.0f / (seconds * fs)));
        }
        surge *= 0.99985f;
        if (surge < 1.0e-6f)
            surge = 0.0f;

        float duck = 1.0f;
        if (knobs.touchMode == touchDuck)
        {
            const float u = clamp01(1.0f - 0.95f * touchLvl);
            duck = u + (1.0f - u) * freezeAmt;
        }
        lastDuck = duck;

        float amount = voidAmount;
        const float t = clamp01(1.4f * touchSmooth);
        if (surgeMode)
            amount *= t;
        else if (knobs.touchMode == touchDuck)
            amount *= 1.0f - t;

        const float v = inputMuted ? 0.0f : x * bloomGain;

        std::array<float, 2> wet{};
        for (std::size_t c = 0; c < 2; ++c)
        {
            float sum = 0.0f;
            for (auto& comb : combs[c])
            {
                const float out = comb.line.oldest();
                comb.store = flush(out * (1.0f - e) + comb.store * e);
                comb.line.push(flush(softLimit(comb.store * g) + v));
                sum += out;
            }
            float s = sum * 0.25f;
            for (auto& ap : allpasses[c])
            {
                const float held = ap.oldest();
                ap.push(flush(held * a + s));
                s = held - s;
            }
            tolvane::dsp::glide(toneState[c], s, f);
            float w = toneState[c];
            if (knobs.voidMode != voidFlat)
            {
                auto& line = voids[c];
                line.line.push(w);
                float taps = 0.0f;
                for (std::size_t j = 0; j < 2; ++j)
                {
                    line.countdown[j] -= 1.0f;
                    if (line.countdown[j] <= 0.0f)
                    {
                        float r1 = 0.0f, r2 = 0.0f;
                        draw(line.seed, r1, r2);
                        line.countdown[j] = kTapHold[j] + kTapRange[j] * r1;
                        line.target[j] = line.baseDelay + (2.0f * r2 - 1.0f) * line.depth * voidDepth;
                    }
                    tolvane::dsp::glide(line.delay[j], line.target[j], 0.0009f);
                    // A delay of 0 is the sample just written, which the line counts as 1 back.
                    taps += line.line.read(static_cast<double>(line.delay[j]) + 1.0);
                }
                w = w * (1.0f - amount) + flush(taps * 0.5f) * amount;
            }
            wet[c] = flush(w * duck);
        }

        // The output ramps: mix glides over 20 ms, kill dry moves linearly across 20 ms.
        bool moved = false;
        if (mixCurrent != mixTarget)
        {
            tolvane::dsp::glideAndLand(mixCurrent, mixTarget, rampCoeff, 0.0001f);
            moved = true;
        }
        if (killCurrent != killTarget)
        {
            killCurrent = killTarget > killCurrent ? std::min(killTarget, killCurrent + rampStep)
                                                   : std::max(killTarget, killCurrent - rampStep);
            moved = true;
        }
        if (moved)
            updateGains();

        wetWatch.see(wet[0]);
        wetWatch.see(wet[1]);
        outL[i] = wet[0] * wetG + x * dryG;
        outR[i] = wet[1] * wetG + xr * dryG;
    }
    // A stage that ran away would ring or hold a NaN for ever: the tail starts again from silence, the
    // followers from rest.
    if (wetWatch.tripped(tolvane::dsp::kRunawayLevel))
        clearTail();
    if (tolvane::dsp::anyBeyond({envFast, envSlow, envLong, touchLvl, touchSmooth, heldLevel, latchedLevel, surge}))
    {
        envFast = envSlow = envLong = 0.0f;
        latchedLevel = surge = touchLvl = touchSmooth = heldLevel = 0.0f;
    }
}

} // namespace gaudril
