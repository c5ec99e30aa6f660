#include "plugins/prenth/PrenthEngine.h"

#include "dsp/OnePole.h"
#include "dsp/ParabolaSine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE4_1__)
#include <immintrin.h>
#endif

namespace prenth
{

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kCentsToOctaves = 1.0f / 1200.0f;

// With the first chain one sample behind, the two chains' outputs stay about 90 degrees apart across the band.
constexpr std::array<float, 4> kQuadratureA{0.69238776f, 0.93606544f, 0.98822951f, 0.99874884f};
constexpr std::array<float, 4> kQuadratureB{0.40219212f, 0.85617107f, 0.97229093f, 0.99528849f};

int clampIndex(int i) noexcept
{
    return std::clamp(i, 0, 2);
}

/** exp(-2 pi f / fs), or 0 where the pole would sit too close to Nyquist (and for a rate that is not positive). */
float poleFor(double hz, double fs) noexcept
{
    if (fs <= 0.0 || hz / fs >= 0.45)
        return 0.0f;
    return static_cast<float>(std::exp(-2.0 * std::numbers::pi * hz / fs));
}
} // namespace

float PrenthEngine::rangeCents(int range) noexcept
{
    constexpr std::array<float, 3> spans{30.0f, 500.0f, 1200.0f};
    return spans[static_cast<std::size_t>(clampIndex(range))];
}

float PrenthEngine::wearAmount(int voice) noexcept
{
    constexpr std::array<float, 3> amounts{0.0f, 0.22f, 0.52f};
    return amounts[static_cast<std::size_t>(clampIndex(voice))];
}

float PrenthEngine::targetCents(float pitch, int range) noexcept
{
    const float s = 2.0f * pitch - 1.0f;
    const int r = clampIndex(range);
    return r == 0 ? rangeCents(r) * s : rangeCents(r) * s * std::fabs(s);
}

PrenthEngine::PrenthEngine() : quadrature(kQuadratureA, kQuadratureB)
{
}

void PrenthEngine::prepare(double rateIn, int maxBlock)
{
    (void)maxBlock;
    const double fs = tolvane::dsp::usableRate(rateIn);
    sampleRate = static_cast<float>(fs);
    const int quarter = static_cast<int>(std::ceil(fs / 4.0));
    inputRing.resize(quarter < 4097 ? 4096 : quarter);
    voiceRing.resize(static_cast<int>(std::ceil(fs)));
    reset();
}

void PrenthEngine::clearState() noexcept
{
    const double fs = sampleRate;
    inputRing.reset();
    voiceRing.reset();
    tapNow = static_cast<float>(0.02 * fs);
    envelope = 0.0f;
    envAttack = 1.0f - std::exp(-1.0f / (0.005f * sampleRate));
    envRelease = 1.0f - std::exp(-1.0f / (0.18f * sampleRate));
    grainLength = 0.05f * sampleRate;
    grains = {0.0f, 0.5f, 0.0f, 0.5f};
    centsNow = secondNow = driftNow = 0.0f;
    lfoPhase = {0.21f, 0.67f};
    magicBlend = 0.0f;
    for (auto& p : warmthLp)
        p.s = 0.0f;
    for (auto& p : dcBlock)
        p.s = 0.0f;
    quadrature.clear();
    quadratureDelay = 0.0f;
    wearModel.reset();
    wearModel.update(0.0f, 0.0f, fs);
    mixSmoothed = 0.0f;
    mixPrimed = false;
    mixCoef = 1.0f - std::exp(-1.0f / (0.01f * sampleRate));
    levelNow = 0.0f;
}

void PrenthEngine::reset() noexcept
{
    clearState();
    setParams(Params{});
    // The first block's own record sets the mix directly.
    mixPrimed = false;
}

void PrenthEngine::setParams(const Params& p) noexcept
{
    using tolvane::dsp::knob;
    current.pitch = knob(p.pitch);
    current.second = knob(p.second);
    current.track = knob(p.track);
    current.warp = knob(p.warp);
    current.warmth = knob(p.warmth);
    current.mix = knob(p.mix);
    current.range = clampIndex(p.range);
    current.secmode = clampIndex(p.secmode);
    current.voice = clampIndex(p.voice);
    current.magic = p.magic;

    if (!mixPrimed)
    {
        mixSmoothed = current.mix;
        mixPrimed = true;
    }

    const float t = current.track;
    const float fs = sampleRate;
    glideCoef = 1.0f - std::exp(-1.0f / ((800.0f * t * t + 4.0f) * 0.001f * fs));
    driftDepth = 9.0f * t;
    lfoInc = {1.31f / fs, 0.83f / fs};
    feedbackGain = current.magic ? 1.05f : 0.8f * current.warp;
    magicTarget = current.magic ? 1.0f : 0.0f;
    tapTarget = (0.75f * t * t + 0.02f) * fs;

    // 9500 Hz open, down to 2300 Hz warm.
    const float warm = poleFor(9500.0 - 7200.0 * static_cast<double>(current.warmth), fs);
    for (auto& section : warmthLp)
        section.a = warm;
    const float dc = poleFor(30.0, fs);
    for (auto& section : dcBlock)
        section.a = dc;

    wearModel.update(wearAmount(current.voice), 0.0f, fs);

    centsTarget = targetCents(current.pitch, current.range);
    secondTarget = current.secmode == 0 ? centsTarget - 1200.0f : (current.secmode == 1 ? -centsTarget : centsTarget + 1200.0f);
}

// Inlined into the sample loop: a call of its own per voice cost more than its work. The four heads step as one
// vector of four, each lane with the steps a single head takes; only the window's cosine is the library's, head
// by head.
[[gnu::always_inline]] inline void
PrenthEngine::advanceHeads(float ratioA, float ratioB, double* delays, float* weights) noexcept
{
    using tolvane::dsp::Doubles4;
    using tolvane::dsp::Floats4;
    // Each head's delay changes by (1 - ratio) samples a sample, which plays the ring back at `ratio`; the two
    // heads are half a window apart, so their Hann weights always add up to one.
    const float incA = (1.0f - ratioA) / grainLength;
    const float incB = (1.0f - ratioB) / grainLength;
    const Floats4 most = Floats4{} + static_cast<float>(inputRing.size() - 6);
    Floats4 phi;
    std::memcpy(&phi, grains.data(), sizeof phi);
    phi += Floats4{incA, incA, incB, incB};
#if defined(__SSE4_1__)
    phi -= Floats4(_mm_floor_ps(__m128(phi)));
#else
    for (int k = 0; k < 4; ++k)
        phi[k] -= std::floor(phi[k]);
#endif
    std::memcpy(grains.data(), &phi, sizeof phi);
    const Floats4 reach = grainLength * phi + 4.0f;
    const Doubles4 at = __builtin_convertvector(most < reach ? most : reach, Doubles4);
    std::memcpy(delays, &at, sizeof at);
    const Floats4 turn = kTwoPi * phi;
    Floats4 cosine;
    for (int k = 0; k < 4; ++k)
        cosine[k] = std::cos(turn[k]);
    const Floats4 weight = 0.5f - 0.5f * cosine;
    std::memcpy(weights, &weight, sizeof weight);
}

template <bool kSettled>
void PrenthEngine::run(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    using tolvane::effects::Wear;
    const float lastTap = static_cast<float>(voiceRing.size() - 6);
    // What only the resting glides feed, worked out once for a settled block (and again each sample otherwise).
    const auto tapFor = [lastTap](float tap) { return tap < 2.0f ? 2.0f : std::min(tap, lastTap); };
    const auto shareFor = [](float m, float magic)
    { return std::min(1.0f, m + std::min(1.0f, 10.0f * m) * (1.0f - m) * 0.22f * magic); };
    float d = tapFor(tapNow);
    const auto restingTap = tolvane::dsp::DelayLine::splitCubic(d);
    float duckDepth = 0.45f * (1.0f - magicBlend);
    float voiceGain = 0.9f + 0.5f * magicBlend;
    float share = shareFor(mixSmoothed, magicBlend);
    float wet = std::sqrt(share), dry = std::sqrt(1.0f - share);
    const float secondGain = 0.8f * current.second;
    // The voices and the network run a span first, the wear then takes the span in one call, and the mix last.
    constexpr int kSpan = 64;
    std::array<float, kSpan> wetLeft, wetRight, magicAt; // magicAt: each sample's magic blend, while it glides
    const bool worn = !wearModel.bypassed();
    for (int start = 0; start < n; start += kSpan)
    {
        const int span = std::min(kSpan, n - start);
        for (int j = 0; j < span; ++j)
        {
            const float L = inL[start + j];

            if constexpr (!kSettled)
            {
                tolvane::dsp::glide(magicBlend, magicTarget, 0.0007f);
                duckDepth = 0.45f * (1.0f - magicBlend);
                voiceGain = 0.9f + 0.5f * magicBlend;
                magicAt[static_cast<std::size_t>(j)] = magicBlend;
            }
            tolvane::dsp::followEnvelope(envelope, std::fabs(L), envAttack, envRelease);
            if constexpr (!kSettled)
            {
                tolvane::dsp::glide(tapNow, tapTarget, 0.0008f);
                d = tapFor(tapNow);
            }

            // The feedback tap, its lows taken out and softly limited; a loud input ducks it unless magic is on.
            const float tap = kSettled ? voiceRing.readCubicAt(restingTap) : voiceRing.readCubic(d);
            const float h = dcBlock[1].highPass(dcBlock[0].highPass(tap));
            const float fb = std::tanh(1.3f * h) * 0.7692308f;
            const float duck = 1.0f - duckDepth * std::min(1.0f, 10.0f * envelope);
            const float pushed = L + feedbackGain * duck * fb;
            taken.see(pushed);
            inputRing.push(pushed);

            for (int k = 0; k < 2; ++k)
            {
                lfoPhase[k] += lfoInc[k];
                if (lfoPhase[k] >= 1.0f)
                    lfoPhase[k] -= 1.0f;
            }
            // The wear's parabola sine, taken inline from the DSP layer rather than called.
            driftNow = driftDepth * 0.625f *
                       (tolvane::dsp::parabolaSine(lfoPhase[0]) + 0.6f * tolvane::dsp::parabolaSine(lfoPhase[1]));

            tolvane::dsp::glide(centsNow, centsTarget, glideCoef);
            tolvane::dsp::glide(secondNow, secondTarget, glideCoef);
            const float rA = std::exp2((centsNow + driftNow) * kCentsToOctaves);
            const float rB = std::exp2((secondNow - driftNow) * kCentsToOctaves);

            // Both voices' heads read the ring as it stands after this sample's push: the four reads go as one row.
            std::array<double, 4> delays;
            std::array<float, 4> weights, heads;
            advanceHeads(rA, rB, delays.data(), weights.data());
            inputRing.readCubic4(delays.data(), heads.data());
            float grainSumA = 0.0f, grainSumB = 0.0f;
            grainSumA += weights[0] * heads[0];
            grainSumA += weights[1] * heads[1];
            grainSumB += weights[2] * heads[2];
            grainSumB += weights[3] * heads[3];
            const float wA = warmthLp[1].lowPass(warmthLp[0].lowPass(grainSumA));
            const float wB = warmthLp[3].lowPass(warmthLp[2].lowPass(grainSumB));
            voiceRing.push(wA);

            const float G = voiceGain * wA + secondGain * wB;

            using Lanes = tolvane::dsp::QuadratureNetwork::Lanes;
            const Lanes chains = quadrature.tick(Lanes{G, G, 0.0f, 0.0f});
            const float a = chains[0], b = chains[1];
            wetLeft[static_cast<std::size_t>(j)] = quadratureDelay;
            wetRight[static_cast<std::size_t>(j)] = b;
            quadratureDelay = a;

            const float g = std::fabs(G);
            tolvane::dsp::followEnvelope(levelNow, g, 0.004f, 0.0004f);
        }
        if (worn)
            wearModel.processSpan(wetLeft.data(), wetRight.data(), span);
        for (int j = 0; j < span; ++j)
        {
            const int i = start + j;
            const float L = inL[i];
            const float R = inR[i];
            const float wetL = wetLeft[static_cast<std::size_t>(j)];
            const float wetR = wetRight[static_cast<std::size_t>(j)];
            wetOut.see(wetL);
            wetOut.see(wetR);

            if constexpr (!kSettled)
            {
                const float before = mixSmoothed;
                tolvane::dsp::glide(mixSmoothed, current.mix, mixCoef);
                if (mixSmoothed == before || std::fabs(mixSmoothed - current.mix) < 1.0e-4f)
                    mixSmoothed = current.mix;
            }
            if (mixSmoothed <= 0.0f)
            {
                outL[i] = L;
                outR[i] = R;
            }
            else
            {
                if constexpr (!kSettled)
                {
                    share = shareFor(mixSmoothed, magicAt[static_cast<std::size_t>(j)]);
                    wet = std::sqrt(share);
                    dry = std::sqrt(1.0f - share);
                }
                outL[i] = wetL * wet + L * dry;
                outR[i] = wetR * wet + R * dry;
            }
        }
    }
}

void PrenthEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // Once the magic blend, the feedback tap and the mix have come to rest (a glide that would leave each as it
    // is), every sample of the block takes the same values from them. The voices' offsets glide on each sample
    // either way: they come to rest seconds after the rest, and a glide at rest leaves them as they are.
    using tolvane::dsp::glideRests;
    const bool settled =
        glideRests(magicBlend, magicTarget, 0.0007f) && glideRests(tapNow, tapTarget, 0.0008f) &&
        mixSmoothed == current.mix;
    if (settled)
        run<true>(inL, inR, outL, outR, n);
    else
        run<false>(inL, inR, outL, outR, n);
    // The grain line with its feedback, the voices' filters and the wear all feed one another: a runaway in
    // any of them (past any level the bounded input reaches, or not finite) starts them all again.
    const bool lineRanAway = taken.tripped(tolvane::dsp::kRunawayLevel);
    const bool wetRanAway = wetOut.tripped(tolvane::dsp::kRunawayLevel);
    if (lineRanAway || wetRanAway || tolvane::dsp::anyBeyond({envelope, levelNow}))
        clearState();
}

} // namespace prenth
