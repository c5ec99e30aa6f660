#include "plugins/clemmor/ClemmorEngine.h"

#include "dsp/Hermite.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"

#include <algorithm>
#include <cmath>

namespace tolvane::clemmor
{
namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265f;
constexpr float kPitchStep = 0.33484006f; // the heads gain this per sample: 2^(5/12) - 1, a fourth up
constexpr int kHold = 6;
constexpr std::uint32_t kDitherKey = 0x000C4054u;
constexpr std::uint32_t kEventKey = 0xFA57C0DEu;

float coefficient(float seconds, float fs) noexcept
{
    return 1.0f - std::exp(-1.0f / (seconds * fs));
}

/** `x` brought into [0, window) by whole windows. */
float wrapInto(float x, float window) noexcept
{
    while (x < 0.0f)
        x += window;
    while (x >= window)
        x -= window;
    return x;
}
} // namespace

void ClemmorEngine::prepare(double sampleRate, int maxBlock)
{
    (void) maxBlock;
    fs = static_cast<float>(dsp::usableRate(sampleRate));
    cycle = static_cast<int>(std::ceil(0.43 * static_cast<double>(fs)));
    loop.resize(cycle + static_cast<int>(0.02f * fs) + 64);
    chorusLine.resize(static_cast<int>(0.03f * fs) + 16);
    const int pitchLength = static_cast<int>(std::ceil(0.12 * static_cast<double>(fs))) + 8;
    pitchLine.resize(pitchLength);
    outLeftLine.resize(pitchLength);
    outRightLine.resize(pitchLength);
    loopData = loop.data();
    chorusData = chorusLine.data();
    pitchData = pitchLine.data();
    outLData = outLeftLine.data();
    outRData = outRightLine.data();
    loopSize = loop.size();
    chorusSize = chorusLine.size();
    pitchSize = pitchLength;
    shiftWindow = std::min(0.055f * fs, static_cast<float>(pitchLength - 16));
    chorusInc1 = 3.8327432f / fs;
    chorusInc2 = 6.4779644f / fs;
    reset();
}

void ClemmorEngine::reset() noexcept
{
    loop.reset();
    chorusLine.reset();
    pitchLine.reset();
    outLeftLine.reset();
    outRightLine.reset();
    loopWrite = cycleCount = stageLocal = 0;
    weights[0] = 1.0f;
    weights[1] = weights[2] = 0.0f;
    meanSquareLocal = 0.0f;
    gain = 1.0f;
    chorusWrite = 0;
    phase1 = phase2 = 0.0f;
    pitchWrite = 0;
    pitchDelay = 0.0f;
    holdCount = held = 0.0f;
    crushCount = 0;
    outWrite = 0;
    eventPhase = envelope = 0.0f;
    ratio = 1.0f;
    eventLeftLocal = -1;
    countdown = static_cast<int>(fs);
    events = 0;
    guessGain = 1.0f;
}

float ClemmorEngine::hermite(const float* ring, int size, double p) noexcept
{
    const double s = static_cast<double>(size);
    while (p < 0.0)
        p += s;
    while (p >= s)
        p -= s;
    int i = static_cast<int>(p);
    if (i >= size)
        i = size - 1;
    const float f = static_cast<float>(p - static_cast<double>(i));
    const auto at = [ring, size](int j) { return ring[j < 0 ? j + size : (j >= size ? j - size : j)]; };
    return tolvane::dsp::hermite4(at(i - 1), ring[i], at(i + 1), at(i + 2), f);
}

float ClemmorEngine::shiftRead(const float* ring, int j, float window, float d) const noexcept
{
    if (pitchSize < 4 || !(window > 0.0f))
        return 0.0f;
    float d2 = d + 0.5f * window;
    if (d2 >= window)
        d2 -= window;
    const float a = hermite(ring, pitchSize, static_cast<double>(j) - static_cast<double>(d + 4.0f));
    const float b = hermite(ring, pitchSize, static_cast<double>(j) - static_cast<double>(d2 + 4.0f));
    return std::sin(kPi * d / window) * a + std::sin(kPi * d2 / window) * b;
}

void ClemmorEngine::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                            int n) noexcept
{
    if (n < 1 || loopSize == 0)
        return;

    const float regret = knobs.regret;
    const float panick = knobs.panick;
    const float fb = regret < 0.0f ? 0.0f : std::min(regret, 1.0f) * 1.05f;
    const float p = panick < 0.0f ? 0.0f : std::min(panick, 1.0f);
    const bool guessing = knobs.secondGuessing;
    const float guessTarget = guessing ? 0.0f : 1.0f;

    const float kStage = coefficient(0.015f, fs);
    const float kLevel = coefficient(0.3f, fs);
    const float kGain = coefficient(0.08f, fs);
    const float kGuess = coefficient(0.02f, fs);
    const float kEvent = coefficient(0.04f, fs);

    const double leftTapBack = static_cast<double>(cycle) + static_cast<double>(0.007f * fs);
    const double rightTapBack = static_cast<double>(cycle) + static_cast<double>(0.013f * fs);

    for (int k = 0; k < n; ++k)
    {
        const float x = inLeft[k];
        const float xr = inRight[k];

        if (++cycleCount >= cycle)
        {
            cycleCount = 0;
            stageLocal = (stageLocal + 1) % 3;
        }
        for (int s = 0; s < 3; ++s)
            dsp::glide(weights[s], (s == stageLocal ? 1.0f : 0.0f), kStage);

        // The tap one cycle back lies on a whole sample: no interpolation needed.
        int tapAt = loopWrite - cycle;
        if (tapAt < 0)
            tapAt += loopSize;
        const float h = loopData[tapAt];

        // CHORUS: half dry, half swept around 11 ms.
        chorusData[chorusWrite] = h;
        phase1 += chorusInc1;
        if (phase1 > kTwoPi)
            phase1 -= kTwoPi;
        phase2 += chorusInc2;
        if (phase2 > kTwoPi)
            phase2 -= kTwoPi;
        const float sweep = (0.0045f * std::sin(phase1) + 0.011f + 0.003f * std::sin(phase2)) * fs;
        const float chorused =
            hermite(chorusData, chorusSize, static_cast<double>(chorusWrite) - static_cast<double>(sweep)) + h;
        if (++chorusWrite >= chorusSize)
            chorusWrite = 0;

        // PITCH: two heads falling behind faster than the writer, crossfaded a half window apart.
        pitchData[pitchWrite] = h;
        const float shifted = shiftRead(pitchData, pitchWrite, shiftWindow, pitchDelay);
        pitchDelay = wrapInto(pitchDelay - kPitchStep, shiftWindow);
        if (++pitchWrite >= pitchSize)
            pitchWrite = 0;

        // BITCRUSH: 1/128 steps with triangular dither, held six samples.
        ++crushCount;
        holdCount += 1.0f;
        if (holdCount >= static_cast<float>(kHold))
        {
            holdCount -= static_cast<float>(kHold);
            const std::uint32_t c2 = 2u * crushCount;
            const float dither = noise(c2, kDitherKey) - noise(c2 + 1u, kDitherKey);
            held = std::floor(128.0f * h + dither + 0.5f) / 128.0f;
        }

        const float t = weights[bitcrush] * held + (0.5f * weights[chorus] * chorused + weights[pitch] * shifted);

        dsp::glide(meanSquareLocal, t * t, kLevel);
        const float g = meanSquareLocal > 0.1024f ? 0.32f / std::sqrt(meanSquareLocal) : 1.0f;
        dsp::glide(gain, std::max(0.25f, g), kGain);

        float m = gain * fb * t + x;
        if (m > 1.0f)
            m = 1.0f + 0.5f * std::tanh(m - 1.0f);
        else if (m < -1.0f)
            m = -1.0f + 0.5f * std::tanh(m + 1.0f);
        if (std::abs(m) < 1e-20f)
            m = 0.0f;
        loopData[loopWrite] = m;
        if (++loopWrite >= loopSize)
            loopWrite = 0;

        dsp::glide(guessGain, guessTarget, kGuess);
        if (guessing && guessGain < 1e-7f)
            guessGain = 0.0f;
        const double j = static_cast<double>(loopWrite);
        const float tapGain = 0.85f * guessGain;
        float yL = x + tapGain * hermite(loopData, loopSize, j - leftTapBack);
        float yR = xr + tapGain * hermite(loopData, loopSize, j - rightTapBack);

        const int due = countdown;
        countdown = due - 1;
        if (due <= 1 && eventLeftLocal < 0)
        {
            const std::uint32_t e = ++events;
            if (p > noise(e, kEventKey))
            {
                eventLeftLocal = static_cast<int>((noise(e, kEventKey + 1u) * 1.1f + 0.4f) * fs);
                ratio = noise(e, kEventKey + 2u) < 0.5f ? 1.05946f : 0.94387f;
            }
            countdown = static_cast<int>(fs * (noise(e, kEventKey + 3u) * 2.5f + 1.5f));
        }
        float eventTarget = 0.0f;
        if (eventLeftLocal >= 0)
        {
            --eventLeftLocal;
            eventTarget = 1.0f;
        }
        dsp::glide(envelope, eventTarget, kEvent);

        outLData[outWrite] = yL;
        outRData[outWrite] = yR;
        if (envelope > 0.0001f)
        {
            const float sL = shiftRead(outLData, outWrite, shiftWindow, eventPhase);
            const float sR = shiftRead(outRData, outWrite, shiftWindow, eventPhase);
            eventPhase = wrapInto(eventPhase + 1.0f - ratio, shiftWindow);
            yL += envelope * (sL - yL);
            yR += envelope * (sR - yR);
        }
        else
        {
            eventPhase = 0.0f;
        }
        if (++outWrite >= pitchSize)
            outWrite = 0;

        if (!std::isfinite(yL))
            yL = 0.0f;
        if (!std::isfinite(yR))
            yR = 0.0f;
        outLeft[k] = std::clamp(yL, -4.0f, 4.0f);
        outRight[k] = std::clamp(yR, -4.0f, 4.0f);
    }
}

} // namespace tolvane::clemmor
