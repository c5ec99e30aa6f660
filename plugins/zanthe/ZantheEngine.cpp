#include "plugins/zanthe/ZantheEngine.h"

#include "dsp/Smoother.h"
#include "dsp/Xorshift.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zanthe
{
namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

/** A one-pole coefficient for `hz` (never below 10 Hz, never above 0.45 fs). */
float toneCoefficient(float hz, float fs) noexcept
{
    const float f = std::max(10.0f, std::min(0.45f * fs, hz));
    return 1.0f - std::exp(-kTwoPi * f / fs);
}

/** A delay in samples held between 2 and N - 8. */
float held(float d, int N) noexcept
{
    const float most = static_cast<float>(N - 8);
    d = std::min(d, most);
    return d < 2.0f ? 2.0f : d;
}
} // namespace

//==============================================================================
void ZantheEngine::OctShifter::prepare(int window)
{
    W = window < 33 ? 32 : window;
    ring.resize(W + 8);
    phase = 0.0f;
}

void ZantheEngine::OctShifter::reset() noexcept
{
    ring.reset();
    phase = 0.0f;
}

float ZantheEngine::OctShifter::process(float x, float ratio) noexcept
{
    if (ring.size() == 0)
        return x;
    ring.push(x);
    const float w = static_cast<float>(W);
    phase += 1.0f - ratio;
    while (phase >= w)
        phase -= w;
    while (phase < 0.0f)
        phase += w;
    float phaseB = phase + 0.5f * w;
    if (phaseB >= w)
        phaseB -= w;
    // The ring has already moved past x, so a delay of one more reaches back to it.
    const float a = ring.read(static_cast<double>(phase) + 1.0);
    const float b = ring.read(static_cast<double>(phaseB) + 1.0);
    // Tap B sits half a window on, so its fade is the cosine of tap A's angle (positive either side of the wrap).
    const float angle = std::numbers::pi_v<float> * phase / w;
    const float wA = std::sin(angle);
    const float wB = std::abs(std::cos(angle));
    return (a * wA + b * wB) / (wA + wB + 0.000001f);
}

//==============================================================================
int ZantheEngine::ratioIndex(float ratio) noexcept
{
    const double r = std::isfinite(ratio) ? std::clamp(static_cast<double>(ratio), 0.0, 1.0) : 0.0;
    return static_cast<int>(std::lround(r * 6.0));
}

float ZantheEngine::sanitise(float v) noexcept
{
    if (!std::isfinite(v) || std::abs(v) < 1.0e-20f)
        return 0.0f;
    return std::clamp(v, -4.0f, 4.0f);
}

void ZantheEngine::prepare(double sampleRate, int maxBlock)
{
    (void) maxBlock;
    // A host that gives no rate (0) would leave 64-sample lines and infinite coefficients: count it as 48 kHz.
    fs = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    N = static_cast<int>(fs * 3.2f) + 64;
    for (auto& l : lines)
        l.resize(N);
    const int window = static_cast<int>(fs * 0.05f);
    shiftL.prepare(window);
    shiftR.prepare(window);
    glide = 1.0f - std::exp(-1.0f / (0.045f * fs));
    reset();
}

void ZantheEngine::reset() noexcept
{
    for (auto& l : lines)
        l.reset();
    shiftL.reset();
    shiftR.reset();
    lowPass = {};
    lowCut = {};
    smoothed.fill(-1.0f);
    d1 = d2 = -1.0f;
    countdown = 0.0f;
}

void ZantheEngine::startBlock(int n) noexcept
{
    const std::array<float, 6> targets{params.time, params.ratio, params.undertow, params.feedback, params.filter,
                                       params.mix};
    for (std::size_t k = 0; k < smoothed.size(); ++k)
    {
        const float target = std::isfinite(targets[k]) ? targets[k] : 0.0f;
        smoothed[k] = smoothed[k] < 0.0f ? target : smoothed[k] + (target - smoothed[k]) * 0.25f;
    }
    const float t = smoothed[0], r = smoothed[1], u = smoothed[2], b = smoothed[3], f = smoothed[4],
                m = smoothed[5];
    const float syncRate = params.syncRate;
    const bool synced = syncRate > 0.0f && std::isfinite(syncRate);

    const float seconds = synced ? 1.0f / syncRate : (t < 0.0f ? 0.04f : std::pow(37.5f, std::min(1.0f, t)) * 0.04f);
    const float L = held(seconds * fs, N);

    float voiceRatio = 1.0f;
    const int k = ratioIndex(r);
    if (k == kRandomIndex)
    {
        countdown -= static_cast<float>(n);
        if (countdown <= 0.0f)
        {
            const std::uint32_t x = rng = tolvane::dsp::xorshift32(rng);
            drawn = static_cast<float>(x & 0xFFFFFFu) * (1.0f / 16777216.0f) * 0.88f + 0.12f;
            countdown = std::max(64.0f, drawn * L);
        }
        voiceRatio = drawn;
    }
    else
        voiceRatio = kRatioVals[static_cast<std::size_t>(k)];

    const float paceFactor = params.pace == 0 ? 2.0f : (params.pace == 2 ? 0.5f : 1.0f);
    const float M = held(voiceRatio * L * paceFactor, N);
    if (d2 < 0.0f)
        d2 = M;
    if (synced || d1 < 0.0f)
        d1 = L;

    const float fb = std::clamp(b < 0.0f ? 0.18f : 0.18f + 0.74f * std::min(1.0f, b), 0.0f, 0.92f);
    const float w = u < 0.0f ? 0.0f : std::min(1.0f, u);
    float A = std::clamp(0.5f * fb + (0.95f - 0.5f * fb) * w, 0.0f, 0.95f);
    float B = std::clamp((1.0f - 0.7f * w) * fb, 0.0f, 0.95f);
    BlockPlan p;
    p.voice1Target = L;
    p.voice2Target = M;
    p.ratio = voiceRatio;
    p.fb = fb;
    if (params.mode == 0)
    {
        p.fb1 = fb;
        p.fb2 = 0.0f;
        p.g1 = 1.0f;
        p.g2 = 0.0f;
    }
    else if (params.mode == 2)
    {
        p.fb1 = std::min(B, 0.92f);
        p.fb2 = std::min(A, 0.93f);
        p.g1 = 1.0f - 0.85f * w;
        p.g2 = w;
    }
    else
    {
        // The voices feed each other: keep the loop's total gain below 0.95.
        if (A + B > 0.95f)
        {
            const float scale = 0.95f / (A + B);
            A *= scale;
            B *= scale;
        }
        p.fb1 = B;
        p.fb2 = A;
        p.g1 = 1.0f - 0.85f * w;
        p.g2 = w;
    }

    const float c = std::clamp(f, 0.0f, 1.0f);
    p.lowPass = toneCoefficient(1200.0f + 7800.0f * c, fs);
    p.lowCut = toneCoefficient(40.0f + 460.0f * c, fs);
    p.dark = std::clamp(1.0f - 2.0f * c, 0.0f, 1.0f);
    p.bright = std::clamp(2.0f * c - 1.0f, 0.0f, 1.0f);
    p.mix = std::clamp(m, 0.0f, 1.0f);
    now = p;
}

void ZantheEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (N == 0)
        return;
    n = std::max(n, 0);
    startBlock(n);

    const BlockPlan& p = now;
    const float L = p.voice1Target, M = p.voice2Target;
    const float syncRate = params.syncRate;
    const bool synced = syncRate > 0.0f && std::isfinite(syncRate);
    const bool series = params.mode == 2;
    const bool shifted = params.octave != 1;
    const float octaveRatio = params.octave == 2 ? 2.0f : 0.5f;
    const float most = static_cast<float>(N - 8);
    auto& l1L = lines[0];
    auto& l1R = lines[1];
    auto& v2L = series ? lines[2] : lines[0];
    auto& v2R = series ? lines[3] : lines[1];
    for (auto& pole : lowPass)
        pole.coefficient = p.lowPass;
    for (auto& pole : lowCut)
        pole.coefficient = p.lowCut;

    // The tone stage: blend toward the low-pass when dark, take away the low-cut's share when bright.
    const auto tone = [&p](tolvane::dsp::OnePole& lp, tolvane::dsp::OnePole& lc, float x) noexcept
    {
        const float x1 = x + (lp.process(x) - x) * p.dark;
        return x1 - p.bright * lc.process(x1);
    };

    for (int i = 0; i < n; ++i)
    {
        const float xL = inL[i];
        const float xR = inR[i];

        if (!synced && d1 != L)
            tolvane::dsp::glideAndLand(d1, L, glide, 0.001f);
        const float K = std::clamp(d1 + 0.013f * d1 + 5.0f, 2.0f, most);
        tolvane::dsp::glide(d2, M, glide);
        const float Q = std::clamp(d2 + 0.017f * d2 + 9.0f, 2.0f, most);

        const float y1L = tone(lowPass[0], lowCut[0], l1L.read(d1));
        const float y1R = tone(lowPass[1], lowCut[1], l1R.read(K));
        const float y2L = tone(lowPass[2], lowCut[2], v2L.read(d2));
        const float y2R = tone(lowPass[3], lowCut[3], v2R.read(Q));

        if (series)
        {
            lines[0].push(sanitise(tolvane::dsp::fastTanh(xL + p.fb1 * y1L)));
            lines[1].push(sanitise(tolvane::dsp::fastTanh(xR + p.fb1 * y1R)));
            lines[2].push(sanitise(tolvane::dsp::fastTanh(y1L + p.fb2 * y2L)));
            lines[3].push(sanitise(tolvane::dsp::fastTanh(y1R + p.fb2 * y2R)));
        }
        else
        {
            lines[0].push(sanitise(tolvane::dsp::fastTanh(xL + p.fb1 * y1L + p.fb2 * y2L)));
            lines[1].push(sanitise(tolvane::dsp::fastTanh(xR + p.fb1 * y1R + p.fb2 * y2R)));
            // The second pair keeps time with the first so that a switch to Series starts from silence at the
            // same write position.
            lines[2].push(0.0f);
            lines[3].push(0.0f);
        }

        // Only what is heard is shifted; the feedback paths carry voice 2 as it was.
        const float zL = shifted ? shiftL.process(y2L, octaveRatio) : y2L;
        const float zR = shifted ? shiftR.process(y2R, octaveRatio) : y2R;

        outL[i] = xL + (0.9f * (p.g1 * y1L + p.g2 * zL) - xL) * p.mix;
        outR[i] = xR + (0.9f * (p.g1 * y1R + p.g2 * zR) - xR) * p.mix;
    }

    for (auto* poles : {&lowPass, &lowCut})
        for (auto& pole : *poles)
            if (!std::isfinite(pole.state) || std::abs(pole.state) < 1.0e-20f)
                pole.state = 0.0f;
}

} // namespace zanthe
