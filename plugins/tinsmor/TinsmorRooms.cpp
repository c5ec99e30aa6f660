#include "plugins/tinsmor/TinsmorRooms.h"

#include "dsp/Engine.h"
#include "dsp/Lanes.h"
#include "dsp/OnePole.h"
#include "dsp/Phasor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <numbers>

namespace tinsmor::tinsmod
{
namespace
{
constexpr double kPi = std::numbers::pi;

using tolvane::dsp::Doubles4;
using tolvane::dsp::Floats8;
using tolvane::dsp::Ints8;

// Diffuser delays in seconds (left; the right ones are 1.07 times longer) and coefficients.
constexpr std::array<std::array<float, 2>, 4> kDiffuserSeconds{
    {{0.00477f, 0.0051039006f}, {0.00359f, 0.0038413003f}, {0.012730001f, 0.013621101f}, {0.009310001f, 0.009961702f}}};
constexpr std::array<float, 4> kDiffuserCoef{0.75f, 0.75f, 0.625f, 0.625f};

float finiteOrZero(float v) noexcept
{
    return std::isfinite(v) ? v : 0.0f;
}

/** The library's cosine, for the swell's and the mix law's. */
float cosine(float x) noexcept
{
    return std::cos(x);
}

/** One stage of the Hadamard butterflies on eight lanes: each pair `Half` apart becomes its sum (in the lower lane)
    and its difference, lower minus upper (in the upper one). The partner lanes are swapped in, so every lane makes
    the one sum or difference the pair needs. */
template <int Half>
Floats8 butterflies(Floats8 y) noexcept
{
    static_assert(Half == 1 || Half == 2 || Half == 4);
    const Floats8 partner = Half == 4   ? __builtin_shufflevector(y, y, 4, 5, 6, 7, 0, 1, 2, 3)
                            : Half == 2 ? __builtin_shufflevector(y, y, 2, 3, 0, 1, 6, 7, 4, 5)
                                        : __builtin_shufflevector(y, y, 1, 0, 3, 2, 5, 4, 7, 6);
    const Ints8 upper = (Ints8{0, 1, 2, 3, 4, 5, 6, 7} & Half) != 0;
    return upper ? partner - y : y + partner;
}

float softLimit(float w) noexcept
{
    const float a = std::fabs(w);
    return a > 1.0f ? std::copysign(1.0f + std::tanh(a - 1.0f), w) : w;
}
} // namespace

void Ring::resize(int samples)
{
    buffer.resize(samples);
    write = 0;
}

void Ring::reset() noexcept
{
    buffer.clear();
    write = 0;
}

void FrameRing::resize(int frames)
{
    const auto n = std::bit_ceil(static_cast<unsigned>(std::max(1, frames)));
    samples.assign(static_cast<std::size_t>(n) * kLines, 0.0f);
    frameMask = static_cast<int>(n) - 1;
    write = 0;
}

void FrameRing::reset() noexcept
{
    std::fill(samples.begin(), samples.end(), 0.0f);
    write = 0;
}

void Tank::clear() noexcept
{
    lines.reset();
    damp = {};
    lastSize = lastDecay = -1.0f;
    started = pending = false;
    xfadePos = xfadeLen;
}

void ModFx::prepare(double sampleRate)
{
    fs = tolvane::dsp::usableRate(sampleRate);
    tank.fs = fs;
    // The ring is as long as the longest line needs; a shorter line reads its samples where its own ring would.
    int frames = 0;
    for (const float ms : Tank::kBaseMs)
    {
        const double seconds = static_cast<double>(ms * Tank::kLargestSize) * 0.001;
        frames = std::max(frames, static_cast<int>(std::ceil(fs * seconds)) + 72);
    }
    tank.lines.resize(frames);
    tank.xfadeLen = std::max(1, static_cast<int>(std::lround(0.015 * fs)));
    tank.dampCoef = 1.0f - std::exp(-2.0f * static_cast<float>(kPi) * 6000.0f / static_cast<float>(fs));
    tank.modDepth = 0.00025f * static_cast<float>(fs);
    tank.phaseInc = static_cast<double>(0.6f) / fs;
    tank.clear();

    diffuserLines.resize(static_cast<int>(0.02 * fs) + 8);
    for (int c = 0; c < 2; ++c)
    {
        bloomLine[c].resize(static_cast<int>(std::ceil(0.32 * fs)) + 16);
        for (std::size_t s = 0; s < 4; ++s)
        {
            AllpassStage& stage = diffusers[c][s];
            stage.length = kDiffuserSeconds[s][static_cast<std::size_t>(c)] * static_cast<float>(fs);
            stage.coef = kDiffuserCoef[s];
            stage.whole = static_cast<int>(stage.length);
            stage.fraction = stage.length - static_cast<float>(stage.whole);
            diffuserWhole[4 * static_cast<std::size_t>(c) + s] = stage.whole;
            diffuserFraction[4 * static_cast<std::size_t>(c) + s] = stage.fraction;
        }
    }
    const auto follower = [this](double k) { return static_cast<float>(1.0 - std::exp(-k / fs)); };
    fastAttack = follower(1000.0008446645785);
    fastRelease = follower(33.333361488819286);
    slowAttack = follower(12.500010558307233);
    slowRelease = follower(3.333336148881929);
    bloomCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.025 * fs)));
    bloomXfadeLen = std::max(1, static_cast<int>(std::lround(0.015 * fs)));
    duckCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.004 * fs)));
    reset();
}

void ModFx::reset() noexcept
{
    for (std::size_t i = 0; i < tank.phase.size(); ++i)
        tank.phase[i] = 0.137 * static_cast<double>(i);
    clear();
}

void ModFx::clear() noexcept
{
    tank.clear();
    for (int c = 0; c < 2; ++c)
        bloomLine[c].reset();
    diffuserLines.reset();
    envFast = envSlow = 0.0f;
    swell = swellRamp = 1.0f;
    sinceOnset = 1e9f;
    duck = 1.0f;
    armed = true;
    gateFrom = 1.0f;
    holdCount = 0.0f;
    gate = 1.0f;
    onset = false;
    bloomDelay = -1.0f;
    bloomXfadePos = bloomXfadeLen;
}

void ModFx::recoverIfRanAway() noexcept
{
    const bool fedRanAway = ranAway.tripped(tolvane::dsp::kRunawayLevel);
    if (fedRanAway || tolvane::dsp::anyBeyond({envFast, envSlow, duck, bloomLevel}))
    {
        clear();
        bloomLevel = 0.0f;
    }
}

void ModFx::takeDynamicsFrom(const ModFx& other) noexcept
{
    envFast = other.envFast;
    envSlow = other.envSlow;
    armed = other.armed;
    onset = other.onset;
    sinceOnset = other.sinceOnset;
    swell = other.swell;
    swellRamp = other.swellRamp;
    gate = other.gate;
    gateFrom = other.gateFrom;
    holdCount = other.holdCount;
    duck = other.duck;
    bloomLevel = other.bloomLevel;
}

[[gnu::always_inline]] inline void
ModFx::diffuse(int channel, float& x, const std::array<float, FrameRing::kLines>& reads) noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    for (std::size_t s = 0; s < 4; ++s)
    {
        const AllpassStage& stage = diffusers[c][s];
        const std::size_t line = 4 * c + s;
        const float v = reads[line];
        const float w = x + stage.coef * v;
        diffuserLines.next(line) = w;
        x = v - stage.coef * w;
    }
}

ModFx::MixLaw ModFx::mixLaw(float mix, float space) noexcept
{
    const float m = std::clamp(mix, 0.0f, 1.0f);
    const float k = std::min(1.0f, space / 0.08f);
    float r = 0.97f;
    if (space > 0.6f)
    {
        const float t = (std::min(space, 1.0f) - 0.6f) / 0.049999997f;
        float trim;
        if (t <= 0.0f)
            trim = kLoudnessTrim[0];
        else if (t >= 8.0f)
            trim = kLoudnessTrim[8];
        else
        {
            const auto i = static_cast<std::size_t>(t);
            const float f = t - static_cast<float>(i);
            trim = kLoudnessTrim[i] + f * (kLoudnessTrim[i + 1] - kLoudnessTrim[i]);
        }
        r = 1.97f * trim - 1.0f;
    }
    const float wet = 0.45f * k * (m <= 0.5f ? 2.0f * m : 1.0f + r * std::min(1.0f, 2.0f * m - 1.0f));
    const float shape =
        m <= 0.5f ? 1.0f : (m < 1.0f ? mixCosine((2.0f * m - 1.0f) * static_cast<float>(kPi) * 0.5f, cosine) : 0.0f);
    return {mix, space, k, wet, shape};
}

void ModFx::tick(
    float& left, float& right, float space, float mix, float inputGain, bool bloom, float* taps, float size) noexcept
{
    if (!(space > 0.0f) || tank.lines.empty()) // no room, or not prepared
    {
        if (taps != nullptr)
        {
            taps[0] = left;
            taps[1] = right;
            taps[2] = taps[3] = 0.0f;
        }
        return;
    }
    if (size < 0.0f)
        size = space;
    const float sL = finiteOrZero(left);
    const float sR = finiteOrZero(right);
    const float rate = static_cast<float>(fs);

    const float a = std::fabs(sL) + std::fabs(sR);
    tolvane::dsp::followEnvelope(envFast, a, fastAttack, fastRelease);
    tolvane::dsp::followEnvelope(envSlow, a, slowAttack, slowRelease);

    if (armed && envFast > 2.0f * envSlow + 0.0001f)
    {
        swellRamp = 0.0f;
        sinceOnset = 0.0f;
        onset = true;
        armed = false;
    }
    if (!armed && 1.2f * envSlow > envFast)
        armed = true;

    const float p = std::min(1.0f, size);
    if (p != sizeSeen)
    {
        sizeSeen = p;
        swellSeconds = 0.05f * std::pow(30.0f, p);
        decaySeen = 1.5f * std::exp2(3.0f * p);
    }
    const float a0 = swellSeconds;
    if (swellRamp < 1.0f) // once at 1 it stays there: the step is positive
        swellRamp = std::min(1.0f, swellRamp + 1.0f / (a0 * rate));
    swell = 0.5f - 0.5f * swellCosine(static_cast<float>(kPi) * swellRamp, cosine);

    float target = std::max(1.0f, (290.0f * p + 10.0f) * 0.001f * rate);
    if (bloomDelay < 0.0f)
    {
        bloomDelay = target;
        bloomXfadePos = bloomXfadeLen;
    }
    else if (bloomXfadePos >= bloomXfadeLen && target != bloomDelay)
    {
        bloomDelayOld = bloomDelay;
        bloomDelay = target;
        bloomXfadePos = 0;
    }
    const float d = bloomDelay;
    const bool preFading = bloomXfadePos < bloomXfadeLen;
    float h = 1.0f;
    if (preFading)
    {
        h = 0.5f - 0.5f * std::cos(static_cast<float>(kPi) * static_cast<float>(bloomXfadePos) /
                                   static_cast<float>(bloomXfadeLen));
        ++bloomXfadePos;
    }

    if (onset)
    {
        gateFrom = gate;
        holdCount = preFading ? std::max(bloomDelayOld, d) : d;
        onset = false;
    }
    if (holdCount > 0.0f)
    {
        const float steps = std::max(8.0f, std::min(0.5f * d, 0.005f * rate));
        gateFrom = std::max(0.0f, gateFrom - 1.0f / steps);
        holdCount -= 1.0f;
        swellRamp = 0.0f;
        gate = gateFrom;
    }
    else
        gate = swell;

    bloomLine[0].push(sL);
    bloomLine[1].push(sR);

    const float bloomTarget = bloom ? 1.0f : 0.0f;
    const float movedBloom = bloomLevel + (bloomTarget - bloomLevel) * bloomCoef;
    bloomLevel = (movedBloom == bloomLevel || std::fabs(bloomTarget - movedBloom) < 0.0001f) ? bloomTarget : movedBloom;

    sinceOnset = std::min(1e9f, sinceOnset + 1.0f);
    const float dEff = preFading ? bloomDelayOld + h * (d - bloomDelayOld) : d;
    float angle = 0.0f;
    if (sinceOnset > dEff)
        angle = static_cast<float>(kPi) * std::clamp((sinceOnset - dEff) / (a0 * rate), 0.0f, 1.0f);
    const float duckTarget = 1.0f - 0.6f * bloomLevel * (0.5f - 0.5f * std::cos(angle));
    if (duckTarget <= duck)
        duck = duckTarget;
    else
    {
        tolvane::dsp::glide(duck, duckTarget, duckCoef);
        if (std::fabs(duckTarget - duck) < 0.00001f)
            duck = duckTarget;
    }

    float inL = sL, inR = sR;
    if (bloomLevel != 0.0f) // the pre-delayed input is read only when some of it is heard
    {
        float dL = bloomLine[0].read(d);
        float dR = bloomLine[1].read(d);
        if (preFading)
        {
            const float oL = bloomLine[0].read(bloomDelayOld);
            const float oR = bloomLine[1].read(bloomDelayOld);
            dL = oL + (dL - oL) * h;
            dR = oR + (dR - oR) * h;
        }
        inL = sL + bloomLevel * (gate * dL - sL);
        inR = sR + bloomLevel * (gate * dR - sR);
    }
    if (inputGain != 1.0f)
    {
        inL *= inputGain;
        inR *= inputGain;
    }

    const float sizeFactor = 0.8f + 0.6f * size;
    const float t60 = decaySeen;
    if (sizeFactor != tank.lastSize || t60 != tank.lastDecay)
    {
        for (std::size_t i = 0; i < 8; ++i)
        {
            tank.newLen[i] = Tank::kBaseMs[i] * sizeFactor * 0.001f * rate;
            tank.gain[i] = std::pow(10.0f, -3.0f * tank.newLen[i] / (std::max(t60, 0.05f) * rate));
        }
        tank.lastSize = sizeFactor;
        tank.lastDecay = t60;
        if (tank.started)
            tank.pending = true;
        else
        {
            tank.len = tank.newLen;
            tank.started = true;
        }
    }
    const std::array<float, FrameRing::kLines> diffuserReads = diffuserLines.readAll(diffuserWhole, diffuserFraction);
    diffuse(0, inL, diffuserReads);
    diffuse(1, inR, diffuserReads);
    diffuserLines.advance();

    if (tank.pending && tank.xfadePos >= tank.xfadeLen)
    {
        bool changed = false;
        for (std::size_t i = 0; i < 8; ++i)
        {
            tank.oldLen[i] = tank.len[i];
            changed = changed || tank.len[i] != tank.newLen[i];
            tank.len[i] = tank.newLen[i];
        }
        tank.pending = false;
        if (changed)
            tank.xfadePos = 0;
    }

    const bool lenFading = tank.xfadePos < tank.xfadeLen;
    const float hx = lenFading ? 0.5f - 0.5f * std::cos(static_cast<float>(kPi) * static_cast<float>(tank.xfadePos) /
                                                        static_cast<float>(tank.xfadeLen))
                               : 1.0f;
    // The eight lines run side by side, stage by stage: each stage is the same arithmetic on every line, so it runs
    // as vector lanes (the modulation's sine is the branch-free polynomial for that); only the reads from the lines'
    // storage go one line at a time, and the eight new samples are written as one frame.
    // Line i's phase steps 1 + 0.11 i times the first one's, four lines to a vector of doubles.
    for (std::size_t half = 0; half < 2; ++half)
    {
        const Doubles4 speed = half == 0
                                   ? Doubles4{1.0, 1.0 + 0.11, 1.0 + 0.11 * 2.0, 1.0 + 0.11 * 3.0}
                                   : Doubles4{1.0 + 0.11 * 4.0, 1.0 + 0.11 * 5.0, 1.0 + 0.11 * 6.0, 1.0 + 0.11 * 7.0};
        double* at = tank.phase.data() + 4 * half;
        Doubles4 ph;
        std::memcpy(&ph, at, sizeof(ph));
        ph = _mm256_fmadd_pd(speed, Doubles4{} + tank.phaseInc, ph);
        // Below 2, so this takes off exactly the one turn it passed, without a branch.
        ph -= _mm256_round_pd(ph, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        std::memcpy(at, &ph, sizeof(ph));
    }
    std::array<float, 8> turns, mod;
    for (std::size_t i = 0; i < 8; ++i)
        turns[i] = static_cast<float>(tank.phase[i]);
    for (std::size_t i = 0; i < 8; ++i)
        mod[i] = tank.modDepth * tolvane::dsp::Phasor::fastSine(turns[i]);
    // Each read's split into whole samples and a fraction is made for all the lines at once.
    const auto readLines = [this](const std::array<float, 8>& length, const std::array<float, 8>& swing) noexcept
    {
        const Floats8 sum = tolvane::dsp::loadFloats8(length.data()) + tolvane::dsp::loadFloats8(swing.data());
        const Floats8 d = 2.0f < sum ? sum : 2.0f; // std::max(2, sum) in every lane
        const Ints8 wholeLanes = __builtin_convertvector(d, Ints8);
        std::array<int, 8> whole;
        std::array<float, 8> fraction;
        std::memcpy(whole.data(), &wholeLanes, sizeof(wholeLanes));
        tolvane::dsp::storeFloats8(fraction.data(), d - __builtin_convertvector(wholeLanes, Floats8));
        return tank.lines.readAll(whole, fraction);
    };
    std::array<float, 8> value = readLines(tank.len, mod);
    if (lenFading)
    {
        const std::array<float, 8> old = readLines(tank.oldLen, mod);
        for (std::size_t i = 0; i < 8; ++i)
            value[i] = old[i] + (value[i] - old[i]) * hx;
    }
    for (std::size_t i = 0; i < 8; ++i)
        tolvane::dsp::glide(tank.damp[i], value[i], tank.dampCoef);
    const std::array<float, 8> s = tank.damp;
    if (tank.xfadePos < tank.xfadeLen)
        ++tank.xfadePos;

    // The Hadamard mix in three butterfly stages (natural order), scaled by 1 / sqrt(8).
    const Floats8 y = butterflies<4>(butterflies<2>(butterflies<1>(tolvane::dsp::loadFloats8(s.data()))));
    const Floats8 input{inL, inR, inL, inR, inL, inR, inL, inR};
    // Each line's feed is its scaled mix times its gain, fused with half the input.
    std::array<float, 8> fed;
    tolvane::dsp::storeFloats8(
        fed.data(), _mm256_fmadd_ps(y * 0.35355338f, tolvane::dsp::loadFloats8(tank.gain.data()), 0.5f * input));
    for (const float f : fed)
        ranAway.see(f);
    // min of max is the clamp's value for every finite input, with one comparison each (no branch in the lanes).
    for (float& f : fed)
        f = std::isfinite(f) ? std::min(std::max(f, -4.0f), 4.0f) : 0.0f;
    tank.lines.push(fed);

    const float wL = softLimit(0.5f * (s[0] + s[2] + s[4] + s[6]));
    const float wR = softLimit(0.5f * (s[1] + s[3] + s[5] + s[7]));

    // The mix law follows the mix and the room amount only, which rest far more often than not.
    if (std::bit_cast<std::uint32_t>(mix) != std::bit_cast<std::uint32_t>(law.mix) ||
        std::bit_cast<std::uint32_t>(space) != std::bit_cast<std::uint32_t>(law.space))
        law = mixLaw(mix, space);
    const float k = law.k, wet = law.wet, shape = law.shape;
    const float dry = (1.0f - k * (1.0f - shape)) * (1.0f - k * (1.0f - duck));

    const float outWetL = std::clamp(finiteOrZero(wet * wL), -4.0f, 4.0f);
    const float outWetR = std::clamp(finiteOrZero(wet * wR), -4.0f, 4.0f);
    left = std::clamp(finiteOrZero(dry * sL + wet * wL), -4.0f, 4.0f);
    right = std::clamp(finiteOrZero(dry * sR + wet * wR), -4.0f, 4.0f);
    if (taps != nullptr)
    {
        taps[0] = dry * sL;
        taps[1] = dry * sR;
        taps[2] = outWetL;
        taps[3] = outWetR;
    }
}

} // namespace tinsmor::tinsmod
