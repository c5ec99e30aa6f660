#include "effects/MediaWear.h"

#include "dsp/Hermite.h"
#include "dsp/OnePole.h"
#include "dsp/ParabolaSine.h"
#include "dsp/Random.h"
#include "dsp/Tanh.h"

#include <algorithm>
#include <cmath>

namespace tolvane::effects
{
namespace
{
float smoothstep(float x) noexcept
{
    const float c = std::clamp(x, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}

/** Power response of one first-order section, low and high. */
double lowPower(double f, double c) noexcept
{
    const double r = (f / c) * (f / c);
    return 1.0 / (1.0 + r);
}

double highPower(double f, double c) noexcept
{
    const double r = (f / c) * (f / c);
    return r / (1.0 + r);
}

float onePoleCoefficient(double hz, double fs) noexcept
{
    if (hz / fs >= 0.45)
        return 0.0f;
    return static_cast<float>(std::exp(-2.0 * 3.14159265358979323846 * hz / fs));
}

constexpr std::array<float, 6> kRatesHz{0.371f, 0.5247f, 0.6426f, 6.83f, 9.6592f, 11.8299f};
constexpr std::array<std::array<float, 3>, 2> kOffsets{{{0.0f, 0.0f, 0.0f}, {0.37f, 0.61f, 0.13f}}};

} // namespace

float Wear::fastSine(float phaseCycles) noexcept
{
    return dsp::parabolaSine(phaseCycles);
}

void Wear::update(float amount, float second, double sampleRate) noexcept
{
    const float amountNow = std::clamp(amount, 0.0f, 1.0f);
    const float secondNow = std::clamp(second, 0.0f, 1.0f);
    const double rate = sampleRate > 1.0 ? sampleRate : 48000.0;
    // The owner passes the same values block after block: then every figure below would come out as it stands
    // (the low-pass is back on its normal coefficient whenever no drop bends it, and `gliding` already says
    // whether the shaped values are on their targets), unless a snap is due.
    if (!snap && amountNow == amountA && secondNow == secondB && rate == fs)
        return;
    amountA = amountNow;
    secondB = secondNow;
    fs = rate;

    if (amountA < 1e-5f)
    {
        isBypassed = secondB < 1e-5f;
        if (isBypassed)
        {
            snap = true;
            return;
        }
    }
    else
        isBypassed = false;

    const float a = amountA;
    const float p = smoothstep(a / 0.55f);
    wowG = smoothstep((a - 0.18f) / 0.54f);
    dropF = smoothstep((a - 0.42f) / 0.46f);
    const float k = smoothstep((a - 0.58f) / 0.42f);

    const double top = 0.45 * fs;
    const double lpMax = std::min(top, 18000.0);
    lpHz = std::min(top, lpMax * std::pow(1600.0 / lpMax, static_cast<double>(p)));
    const double hpTop = std::clamp(std::min(top, 1600.0) / 8.0, 45.0, 180.0);
    hpHz = 20.0 * std::pow(hpTop / 20.0, static_cast<double>(p));

    cNormal = onePoleCoefficient(lpHz, fs);
    const float cHigh = onePoleCoefficient(hpHz, fs);
    cDark = onePoleCoefficient(0.4 * lpHz, fs);
    if (!bent)
        lpCoef = {cNormal, cNormal};
    hpCoef = {cHigh, cHigh};

    gainComp = 1.0f;
    if (top > 21.0)
    {
        const double lambda = std::pow(top / 20.0, 1.0 / 39.0);
        double h0 = 0.0, h1 = 0.0, f = 20.0;
        for (int j = 0; j < 40; ++j, f *= lambda)
        {
            const double ref = lowPower(f, lpMax) * highPower(f, 20.0);
            const double now = lowPower(f, lpHz) * highPower(f, hpHz);
            h0 += ref * ref;
            h1 += now * now;
        }
        const double g = h1 > 1e-12 ? std::sqrt(h0 / h1) : 16.0;
        gainComp = static_cast<float>(std::clamp(g, 0.25, 16.0));
    }

    c20 = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * fs)));
    c350 = static_cast<float>(1.0 - std::exp(-1.0 / (0.35 * fs)));
    for (std::size_t i = 0; i < kRatesHz.size(); ++i)
        increment[i] = static_cast<float>(kRatesHz[i] / fs);

    target[kWowDepth] = 6.5f * wowG;
    target[kFlutterDepth] = 0.09f * wowG;
    target[kBase] = 1.3f * (6.5f * wowG) + 0.02f;
    target[kSatK] = k;
    target[kSatDrive] = 4.0f * k + 1.0f;
    target[kSatBias] = 0.18f * k;
    // The curve's anchors take the same tanh as each sample does, so that 0.22 still passes through unchanged.
    target[kSatOffset] = dsp::fastTanh(target[kSatBias]);
    target[kSatScale] =
        0.22f / std::max(dsp::fastTanh(0.22f * target[kSatDrive] + target[kSatBias]) - target[kSatOffset], 1e-4f);
    dropJ = 2.05f * dropF + 0.15f;
    dropD = 0.85f * dropF;

    makeupGoal = gainComp / std::max(1.0f + dropD * 0.675f * 0.5f * (-0.0495f * dropJ), 0.2f);

    if (snap)
    {
        current = target;
        snap = false;
    }
    gliding = current != target;
}

void Wear::reset() noexcept
{
    for (auto& ch : lpState)
        ch.fill(0.0f);
    for (auto& ch : hpState)
        ch.fill(0.0f);
    for (auto& ch : ring)
        ch.clear();
    writeIndex = 0;
    phase.fill(0.0f);
    countdown = 1;
    dropPos = dropLen = dropCounter = 0;
    dropDepth = 0.0f;
    makeupNow = 1.0f;
    powerIn = powerOut = 0.0f;
    followGain = 1.0f;
    if (bent)
        lpCoef = {cNormal, cNormal};
    bent = false;
    snap = true;
}

float Wear::saturate(float y) const noexcept
{
    return saturated(y);
}

// Inlined into each sample's two calls.
[[gnu::always_inline]] inline float Wear::saturated(float y) const noexcept
{
    const float k = current[kSatK];
    if (k <= 1e-5f)
        return y;
    // The polynomial and exponential tanh: the library's goes through expm1 and was a fifth of the filter's cost.
    return y +
           k * (current[kSatScale] * (dsp::fastTanh(current[kSatDrive] * y + current[kSatBias]) - current[kSatOffset]) -
                y);
}

// Inlined into both callers below.
[[gnu::always_inline]] inline void Wear::step(float& left, float& right) noexcept
{
    const float inL = left, inR = right;

    if (gliding)
    {
        bool still = false;
        for (int i = 0; i < kShaped; ++i)
        {
            const float before = current[i];
            dsp::glide(current[i], target[i], c20);
            if (current[i] == before || std::fabs(target[i] - current[i]) < 1e-6f)
                current[i] = target[i];
            still = still || current[i] != target[i];
        }
        gliding = still;
    }

    // Drop-outs: a scheduled raised-cosine dip that also darkens the low-pass.
    float envelope = 0.0f;
    dropActing = false;
    if (dropF > 1e-5f)
    {
        const int before = countdown;
        countdown -= 1;
        if (before <= 1)
        {
            dropCounter += 1;
            const std::uint32_t x = static_cast<std::uint32_t>(dropCounter) * dsp::kHashStep;
            dropDepth = (0.35f + 0.65f * dsp::uniformHash(x + 0x2c4e10b7u)) * dropD;
            dropLen = std::max(8, static_cast<int>((0.012 + 0.075 * dsp::uniformHash(x + 0x9c1b3e57u)) * fs));
            countdown = std::max(dropLen + 8,
                                 static_cast<int>(((0.45 + 1.1 * dsp::uniformHash(x + 0x51ed2701u)) / std::max(dropJ, 0.05f)) * fs));
            dropPos = 0;
        }
        if (dropPos < dropLen)
        {
            envelope = 0.5f - 0.5f * fastSine(static_cast<float>(dropPos) / static_cast<float>(dropLen) + 0.25f);
            dropPos += 1;
            dropActing = envelope > 0.0f;
        }
    }
    if (dropActing)
    {
        const float c = cNormal + (cDark - cNormal) * envelope;
        lpCoef = {c, c};
        bent = true;
    }
    else if (bent)
    {
        lpCoef = {cNormal, cNormal};
        bent = false;
    }

    float y[2] = {inL, inR};
    for (int ch = 0; ch < 2; ++ch)
    {
        float x = y[ch];
        for (int s = 0; s < 2; ++s)
        {
            float& st = lpState[ch][s];
            st = x + lpCoef[s] * (st - x);
            x = st;
        }
        for (int s = 0; s < 2; ++s)
        {
            float& st = hpState[ch][s];
            st = x + hpCoef[s] * (st - x);
            x = x - st;
        }
        y[ch] = x;
    }

    const dsp::Floats8 advanced = dsp::loadFloats8(phase.data()) + dsp::loadFloats8(increment.data());
    const dsp::Floats8 phases = advanced >= 1.0f ? advanced - 1.0f : advanced;
    dsp::storeFloats8(phase.data(), phases);

    ring[0][writeIndex] = y[0];
    ring[1][writeIndex] = y[1];

    if (wowG > 1e-5f)
    {
        const float msToSamples = static_cast<float>(fs * 0.001);
        // The twelve sines of both channels as two vectors: per channel the six phases, each with that
        // channel's offset (the left's are 0), the left's six and the right's first two in one, the right's last
        // four in the other.
        const dsp::Floats8 firstOffsets{kOffsets[0][0], kOffsets[0][1], kOffsets[0][2], kOffsets[0][0],
                                        kOffsets[0][1], kOffsets[0][2], kOffsets[1][0], kOffsets[1][1]};
        const dsp::Floats8 secondOffsets{kOffsets[1][2], kOffsets[1][0], kOffsets[1][1], kOffsets[1][2], 0.0f, 0.0f,
                                         0.0f, 0.0f};
        const dsp::Floats8 first = __builtin_shuffle(phases, dsp::Ints8{0, 1, 2, 3, 4, 5, 0, 1}) + firstOffsets;
        const dsp::Floats8 second = __builtin_shuffle(phases, dsp::Ints8{2, 3, 4, 5, 6, 7, 6, 7}) + secondOffsets;
        std::array<float, 16> sines;
        dsp::storeFloats8(sines.data(), dsp::parabolaSine(first));
        dsp::storeFloats8(sines.data() + 8, dsp::parabolaSine(second));
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* s = sines.data() + 6 * ch;
            const float wow = (s[0] + 0.55f * s[1] + 0.3f * s[2]) * 0.5405405f;
            const float flutter = (s[3] + 0.5f * s[4] + 0.28f * s[5]) * 0.56179774f;
            const float wanted = msToSamples * (current[kBase] + current[kWowDepth] * wow + current[kFlutterDepth] * flutter);
            const float delay = std::clamp(wanted, 2.0f, kMaxDelay);
            if (ch == 0)
            {
                delayWanted = wanted;
                delayUsed = delay;
            }
            const float r = static_cast<float>(writeIndex) - delay;
            const float fl = std::floor(r);
            const float t = r - fl;
            const int i = static_cast<int>(fl);
            const auto& line = ring[static_cast<std::size_t>(ch)];
            y[ch] = tolvane::dsp::hermite4(line[i - 1], line[i], line[i + 1], line[i + 2], t);
        }
    }

    writeIndex = static_cast<int>(ring[0].wrap(writeIndex + 1));

    dsp::glide(makeupNow, makeupGoal, c20);
    y[0] *= makeupNow;
    y[1] *= makeupNow;

    if (current[kSatK] > 1e-5f)
    {
        y[0] = saturated(y[0]);
        y[1] = saturated(y[1]);
    }

    if (dropActing)
    {
        const float dip = 1.0f - envelope * dropDepth;
        y[0] *= dip;
        y[1] *= dip;
    }

    dsp::glide(powerIn, 0.5f * (inL * inL + inR * inR), c350);
    dsp::glide(powerOut, 0.5f * (y[0] * y[0] + y[1] * y[1]), c350);
    if (powerIn > 1e-9f && powerOut > 1e-12f)
    {
        const float r = std::clamp(std::sqrt(powerIn / powerOut), 0.5f, 4.0f);
        dsp::glide(followGain, r, c350);
    }
    left = y[0] * followGain;
    right = y[1] * followGain;
}

void Wear::processSample(float& left, float& right) noexcept
{
    step(left, right);
}

void Wear::processSpan(float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        step(left[i], right[i]);
}

} // namespace tolvane::effects
