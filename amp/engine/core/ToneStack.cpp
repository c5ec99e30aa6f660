#include "amp/engine/core/ToneStack.h"
#include "dsp/Engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel
{
namespace
{
constexpr std::array<double, 3> kCentreHz{120.0, 700.0, 3200.0};
constexpr double kMaxCentreRatio = 0.45; // keeps every centre safely below Nyquist
constexpr int kControlInterval = 16;     // samples per coefficient update
constexpr double kGlideSeconds = 0.02;
constexpr float kSnapDb = 0.005f;
constexpr double kShelfAlphaScale = 0.7071067811865476; // shelf slope 1
constexpr double kPeakAlphaDivisor = 1.4;               // Q = 0.7
constexpr float kMaxGainDb = 12.0f;

float clampGain(float db) noexcept
{
    return std::isfinite(db) ? std::clamp(db, -kMaxGainDb, kMaxGainDb) : 0.0f;
}
} // namespace

ToneStack::ToneStack() noexcept
{
    prepare(48000.0);
}

void ToneStack::prepare(double rate) noexcept
{
    sampleRate = tolvane::dsp::usableRate(rate);
    for (int band = 0; band < 3; ++band)
    {
        centre[band] = std::min(kCentreHz[band], kMaxCentreRatio * sampleRate);
        const double w = 2.0 * std::numbers::pi * centre[band] / sampleRate;
        cosW[band] = std::cos(w);
        sinW[band] = std::sin(w);
    }
    glide = static_cast<float>(1.0 - std::exp(-kControlInterval / (sampleRate * kGlideSeconds)));
    reset();
}

void ToneStack::setTargets(float bass, float mid, float treble) noexcept
{
    targetGain = {clampGain(bass), clampGain(mid), clampGain(treble)};
}

void ToneStack::reset() noexcept
{
    memory = {};
    memory2 = {};
    for (int band = 0; band < 3; ++band)
    {
        appliedGain[band] = targetGain[band];
        design(band);
    }
    countdown = 0;
}

void ToneStack::snapToTargets() noexcept
{
    for (int band = 0; band < 3; ++band)
    {
        if (appliedGain[band] != targetGain[band])
        {
            appliedGain[band] = targetGain[band];
            design(band);
        }
    }
}

void ToneStack::design(int band) noexcept
{
    const double a = std::pow(10.0, appliedGain[band] / 40.0);
    Section k;
    if (band == Mid)
    {
        k = Section::peakingAt(cosW[band], sinW[band] / kPeakAlphaDivisor, a);
    }
    else
    {
        const double twoSqrtAAlpha = 2.0 * std::sqrt(a) * sinW[band] * kShelfAlphaScale;
        k = Section::shelfAt(a, cosW[band], twoSqrtAAlpha, band == Low ? 1.0 : -1.0);
    }
    if (!(std::isfinite(k.b0) && std::isfinite(k.b1) && std::isfinite(k.b2) && std::isfinite(k.a1) &&
          std::isfinite(k.a2)))
        k = Section{};
    coefficients[band] = k;
}

bool ToneStack::bandIsFlat(int band, const Memory& m) const noexcept
{
    return appliedGain[band] == 0.0f && targetGain[band] == 0.0f && m.s1[band] == 0.0 && m.s2[band] == 0.0;
}

void ToneStack::filter(int band, float* x, int n, Memory& m) const noexcept
{
    if (bandIsFlat(band, m))
        return;
    // Both signals share the band's design, each with its own memory.
    const Section& k = coefficients[band];
    double s1 = m.s1[band];
    double s2 = m.s2[band];
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(k.processWith(x[i], s1, s2));
    m.s1[band] = s1;
    m.s2[band] = s2;
}

void ToneStack::run(float* a, float* b, int n) noexcept
{
    if (n <= 0)
        return;
    int done = 0;
    while (done < n)
    {
        if (countdown == 0)
        {
            for (int band = 0; band < 3; ++band)
            {
                if (appliedGain[band] == targetGain[band])
                    continue;
                float next = appliedGain[band] + (targetGain[band] - appliedGain[band]) * glide;
                if (std::fabs(targetGain[band] - next) < kSnapDb)
                    next = targetGain[band];
                appliedGain[band] = next;
                design(band);
            }
            countdown = kControlInterval;
        }
        const int piece = std::min(n - done, countdown);
        for (int band = 0; band < 3; ++band)
        {
            filter(band, a + done, piece, memory);
            if (b != nullptr)
                filter(band, b + done, piece, memory2);
        }
        countdown -= piece;
        done += piece;
    }
    settle(memory);
    if (b != nullptr)
        settle(memory2);
}

void ToneStack::settle(Memory& m) const noexcept
{
    for (int band = 0; band < 3; ++band)
    {
        double& s1 = m.s1[band];
        double& s2 = m.s2[band];
        if (!std::isfinite(s1) || !std::isfinite(s2))
        {
            s1 = s2 = 0.0;
            continue;
        }
        // A band that is and stays flat may drop a larger residue, so that it can be skipped sooner.
        const double threshold = appliedGain[band] == 0.0f && targetGain[band] == 0.0f ? 1e-12 : 1e-30;
        if (std::fabs(s1) + std::fabs(s2) < threshold)
            s1 = s2 = 0.0;
    }
}

bool ToneStack::isIdle() const noexcept
{
    for (int band = 0; band < 3; ++band)
    {
        if (!bandIsFlat(band, memory) || memory2.s1[band] != 0.0 || memory2.s2[band] != 0.0)
            return false;
    }
    return true;
}

} // namespace vantrel
