#include "plugins/distrow/DistrowEngine.h"

#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <immintrin.h>

namespace distrow
{
namespace
{
// The decay factor per sample of a time constant (the form the envelopes and glides below step with).
float timeCoeff(double seconds, double rate) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (seconds * rate)));
}

// The oversampled core on both channels side by side: lane 0 the left, lane 1 the right (the other two lanes idle),
// the branches made selects. Every product that is fused with a sum is fused by hand, so the arithmetic is the same
// at every optimisation level and whatever the compiler would have fused.
using Floats = float __attribute__((vector_size(16)));
using Doubles = double __attribute__((vector_size(16)));
using Mask = std::int32_t __attribute__((vector_size(16)));

Floats pairOf(float l, float r) noexcept
{
    return Floats{l, r, 0.0f, 0.0f};
}

Floats magnitude(Floats x) noexcept
{
    return reinterpret_cast<Floats>(reinterpret_cast<Mask>(x) & 0x7fffffff);
}

Floats squareRoot(Floats x) noexcept
{
    return _mm_sqrt_ps(x);
}

/** `x`, kept from being fused with the operation that takes it. */
Floats unfused(Floats x) noexcept
{
    asm("" : "+x"(x));
    return x;
}

/** The one-pole step of `tolvane::dsp::glide`, its product fused with the sum. */
Floats glide(Floats state, Floats target, float c) noexcept
{
    return _mm_fmadd_ps(target - state, Floats{} + c, state);
}

/** The state `osChain` steps, of both channels: filter states, one-pole memories and clipper memories. */
struct CorePair
{
    std::array<Doubles, 4> b0, b1, b2, b3, a1, a2, a3, s1, s2, s3;
    Floats couplingLp, ghostLp, biasEnvelope, softLp, diodeLp;
    std::array<Floats, 6> clipInput, clipAntiderivative;

    void load(const DistrowEngine::State& l, const DistrowEngine::State& r) noexcept
    {
        for (std::size_t i = 0; i < 4; ++i)
        {
            const IIR3& f = l.stages[i];
            const IIR3& g = r.stages[i];
            b0[i] = Doubles{f.b0, g.b0};
            b1[i] = Doubles{f.b1, g.b1};
            b2[i] = Doubles{f.b2, g.b2};
            b3[i] = Doubles{f.b3, g.b3};
            a1[i] = Doubles{f.a1, g.a1};
            a2[i] = Doubles{f.a2, g.a2};
            a3[i] = Doubles{f.a3, g.a3};
            s1[i] = Doubles{f.s1, g.s1};
            s2[i] = Doubles{f.s2, g.s2};
            s3[i] = Doubles{f.s3, g.s3};
        }
        couplingLp = pairOf(l.couplingLp, r.couplingLp);
        ghostLp = pairOf(l.ghostLp, r.ghostLp);
        biasEnvelope = pairOf(l.biasEnvelope, r.biasEnvelope);
        softLp = pairOf(l.softLp, r.softLp);
        diodeLp = pairOf(l.diodeLp, r.diodeLp);
        for (std::size_t i = 0; i < 6; ++i)
        {
            clipInput[i] = pairOf(l.clipMemory[i].input, r.clipMemory[i].input);
            clipAntiderivative[i] = pairOf(l.clipMemory[i].antiderivative, r.clipMemory[i].antiderivative);
        }
    }

    /** Lane `k`'s running state back into `s` (the coefficients are the state's own and stay). */
    void store(DistrowEngine::State& s, int k) const noexcept
    {
        for (std::size_t i = 0; i < 4; ++i)
        {
            s.stages[i].s1 = s1[i][k];
            s.stages[i].s2 = s2[i][k];
            s.stages[i].s3 = s3[i][k];
        }
        s.couplingLp = couplingLp[k];
        s.ghostLp = ghostLp[k];
        s.biasEnvelope = biasEnvelope[k];
        s.softLp = softLp[k];
        s.diodeLp = diodeLp[k];
        for (std::size_t i = 0; i < 6; ++i)
        {
            s.clipMemory[i].input = clipInput[i][k];
            s.clipMemory[i].antiderivative = clipAntiderivative[i][k];
        }
    }

    Floats stage(std::size_t i, Floats x) noexcept
    {
        const Doubles xd = _mm_cvtps_pd(x); // lanes 0 and 1 widened
        // `IIR3::step`, each feed-forward product fused with its sum, the feedback products rounded apart.
        const Doubles y = _mm_fmadd_pd(b0[i], xd, s1[i]);
        s1[i] = _mm_fmsub_pd(b1[i], xd, a1[i] * y) + s2[i];
        s2[i] = _mm_fmsub_pd(b2[i], xd, a2[i] * y) + s3[i];
        s3[i] = _mm_fmsub_pd(b3[i], xd, a3[i] * y);
        return _mm_cvtpd_ps(y); // narrowed into lanes 0 and 1, the others 0
    }

    Floats hard(Floats x, std::size_t i, float c, float m) noexcept
    {
        const Floats above = c * x - 0.5f * c * c;
        const Floats below = -m * x - 0.5f * m * m;
        const Floats inside = 0.5f * x * x;
        const Floats fx = x > c ? above : (x < -m ? below : inside);
        const Floats dx = x - clipInput[i];
        const Floats mid = 0.5f * (x + clipInput[i]);
        const Floats midClipped = mid > c ? Floats{} + c : (mid < -m ? Floats{} - m : mid);
        const Floats slope = (fx - clipAntiderivative[i]) / dx;
        const Mask nearlyEqual = (dx < clip::kNearlyEqual) & (dx > -clip::kNearlyEqual);
        clipInput[i] = x;
        clipAntiderivative[i] = fx;
        return nearlyEqual ? midClipped : slope;
    }

    Floats soft(Floats x, std::size_t i, float up, float down) noexcept
    {
        const Floats k = x >= 0.0f ? Floats{} + up : Floats{} + down;
        const Floats r = x / k;
        const Floats fx = k * k * (squareRoot(1.0f + r * r) - 1.0f);
        const Floats dx = x - clipInput[i];
        const Floats mid = 0.5f * (x + clipInput[i]);
        const Floats km = mid >= 0.0f ? Floats{} + up : Floats{} + down;
        const Floats rm = mid / km;
        const Floats midCurve = mid / squareRoot(1.0f + rm * rm);
        const Floats slope = (fx - clipAntiderivative[i]) / dx;
        const Mask nearlyEqual = (dx < clip::kNearlyEqual) & (dx > -clip::kNearlyEqual);
        clipInput[i] = x;
        clipAntiderivative[i] = fx;
        return nearlyEqual ? midCurve : slope;
    }

    /** One sample of the core on both lanes (`DistrowEngine::osChain`). */
    Floats chain(const DistrowEngine& e, Floats x) noexcept
    {
        x = stage(0, x);
        x = hard(x, 0, 3.311744f, 5.1671176f);

        couplingLp = glide(couplingLp, x, e.couplingCoeff);
        x = (x - couplingLp) * e.alpha;

        if (e.ghostMix > 0.0f)
        {
            const Floats r = magnitude(x);
            ghostLp = glide(ghostLp, r, e.ghostCoeff);
            x = _mm_fmadd_ps(r - ghostLp, Floats{} + 2.2f * e.ghostMix, (1.0f - e.ghostMix) * x);
        }

        x = stage(1, x);

        const Floats env = magnitude(x);
        const Floats coef = env > biasEnvelope ? Floats{} + e.biasAttack : Floats{} + e.biasRelease;
        biasEnvelope = _mm_fmadd_ps(biasEnvelope - env, coef, env);
        // Rounded apart from the sum, as when the bias is worked out on its own below 1 and is fuzzBias above.
        x += unfused(e.fuzzBias * (biasEnvelope < 1.0f ? biasEnvelope : Floats{} + 1.0f));

        softLp = glide(softLp, x, e.blendCoeff);
        x = _mm_fmadd_ps(Floats{} + (1.0f - 0.071f), soft(x, 1, 0.25f, 0.245f), 0.071f * softLp);
        x = hard(x, 2, 4.610211f, 4.144473f);

        x = stage(2, x);
        if (e.diodeOn)
        {
            diodeLp = glide(diodeLp, x, e.blendCoeff);
            x = _mm_fmadd_ps(Floats{} + (1.0f - e.diodeBlend), soft(x, 3, e.diodeKneeUp, e.diodeKneeDown),
                             e.diodeBlend * diodeLp);
        }
        x = hard(x, 4, 3.8f, 4.4f);

        x = stage(3, x);
        x *= -3.8549304f;
        return hard(x, 5, 2.6f, 4.5f);
    }
};
} // namespace

void DistrowEngine::State::clear() noexcept
{
    for (IIR3& f : stages)
        f.reset();
    couplingLp = ghostLp = outputLp = softLp = diodeLp = 0.0f;
    oversampling.reset();
    clipMemory.fill({});
    biasEnvelope = inputFast = inputSmooth = 0.0f;
    gateGain = 1.0f;
    hpPrevious = dcOut = 0.0f;
    gateOpen = false;
    tightLp = tightWeight = 0.0f;
    tightCorner = kTightStart;
    tightCoeffCorner = -1.0f;
}

void DistrowEngine::prepare(double hostRate, int)
{
    sampleRate = static_cast<float>(tolvane::dsp::usableRate(hostRate));
    taps = tolvane::dsp::halfbandTaps32();
    left.oversampling.setTaps(taps.data());
    right.oversampling.setTaps(taps.data());
    refusedDesigns = 0;
    circuitSolved = false;
    reset();
    updateCoeffs();
}

void DistrowEngine::reset() noexcept
{
    left.clear();
    right.clear();
}

double DistrowEngine::usableImpedance(double magnitude, double kept) noexcept
{
    if (std::isfinite(magnitude) && magnitude > 0.0)
        return magnitude;
    ++refusedDesigns;
    return kept;
}

void DistrowEngine::solveCircuits(double fs4, double fuzz, double tone, double high, double body, bool padLo) noexcept
{
    double num[4][4] = {};
    double den[4][4] = {};
    double zNum[4] = {};
    double zDen[4] = {};

    // Stage 1 and its output impedance, which the fuzz control sees in series with its upper leg.
    const double rin = padLo ? 390e3 : 39e3;
    circuits::stage1(rin, false).extract(circuits::kStage1Out, 2, num[0], den[0]);
    circuits::stage1(rin, true).extract(circuits::kStage1Out, 2, zNum, zDen);
    stage1Impedance = usableImpedance(magnitudeAt700(zNum, zDen), stage1Impedance);

    // The fuzz control: a 100 kΩ potentiometer on a near-square law, its wiper driving stage 2.
    const double d = 0.995 * fuzz * fuzz + 0.005;
    const double ra = 100000.0 * d;
    const double rb = 100000.0 * (1.0 - d) + stage1Impedance;
    alpha = static_cast<float>(ra / (ra + rb));
    const double sourceResistance = 1.0 / (1.0 / rb + 1.0 / ra);
    const double stage2Gs = 1.0 / sourceResistance;
    circuitTotalResistance = ra + rb;

    circuits::gainStage(stage2Gs, false).extract(circuits::kGainStageOut, 2, num[1], den[1]);
    circuits::gainStage(stage2Gs, true).extract(circuits::kGainStageOut, 2, zNum, zDen);
    stage3Gs = 1.0 / usableImpedance(magnitudeAt700(zNum, zDen), 1.0 / stage3Gs);

    circuits::gainStage(stage3Gs, false).extract(circuits::kGainStageOut, 2, num[2], den[2]);
    circuits::gainStage(stage3Gs, true).extract(circuits::kGainStageOut, 2, zNum, zDen);
    toneGs = 1.0 / usableImpedance(magnitudeAt700(zNum, zDen), 1.0 / toneGs);

    // The tone stack: the tone potentiometer on a 0.7 power law, each side at least 100 Ω.
    const double dTone = tone > 0.0 ? std::pow(tone, 0.7) : 0.0;
    const double rHigh = 220.0 + 24780.0 * high;
    const double rBody = 22000.0 * std::pow(81.81818181818181, body);
    const double rTreble = std::max(100.0, (1.0 - dTone) * 250000.0);
    const double rBass = std::max(100.0, dTone * 250000.0);
    circuits::toneStack(toneGs, rHigh, rBody, rTreble, rBass).extract(circuits::kToneOut, 3, num[3], den[3]);

    for (std::size_t i = 0; i < designs.size(); ++i)
        if (!designs[i].setAnalog(fs4, num[i], den[i], i == 3 ? 3 : 2))
            ++refusedDesigns;
}

void DistrowEngine::updateCoeffs() noexcept
{
    const double fs = tolvane::dsp::usableRate(sampleRate);
    const double fs4 = 4.0 * fs;
    const double fuzz = tolvane::dsp::knob(params.fuzz);
    const double tone = tolvane::dsp::knob(params.tone);
    const double high = tolvane::dsp::knob(params.high);
    const double body = tolvane::dsp::knob(params.body);
    const double level = tolvane::dsp::knob(params.level);
    const double tight = tolvane::dsp::knob(params.tight);
    const int diode = std::clamp(params.diode, 0, 2);
    const bool padLo = params.pad > 0;
    const int ghost = std::clamp(params.ghost, 0, 2);
    const int gate = std::clamp(params.gate, 0, 2);

    // The circuits depend on five controls and the rate alone; while those stay, every solve would give the
    // same filters, impedances and refusals again, so the last solution stands in for a new one.
    const CircuitKey key{fs4, fuzz, tone, high, body, padLo};
    if (!circuitSolved || !(key == circuitKey))
    {
        const std::uint32_t refusedBefore = refusedDesigns;
        solveCircuits(fs4, fuzz, tone, high, body, padLo);
        circuitKey = key;
        circuitSolved = true;
        circuitRefusals = refusedDesigns - refusedBefore;
    }
    else
    {
        refusedDesigns += circuitRefusals;
    }
    const double rTotal = circuitTotalResistance;

    for (State* s : {&left, &right})
        for (std::size_t i = 0; i < designs.size(); ++i)
        {
            IIR3& f = s->stages[i];
            const IIR3& g = designs[i];
            f.b0 = g.b0;
            f.b1 = g.b1;
            f.b2 = g.b2;
            f.b3 = g.b3;
            f.a1 = g.a1;
            f.a2 = g.a2;
            f.a3 = g.a3;
        }

    // A 47 nF coupling capacitor into the fuzz control's whole resistance.
    couplingCoeff = tolvane::dsp::lowPassCoefficient(1.0 / (rTotal * 2.953097091e-7), fs4);
    ghostCoeff = tolvane::dsp::lowPassCoefficient(120.0, fs4);
    blendCoeff = tolvane::dsp::lowPassCoefficient(150.0, fs4);
    outputCoeff = tolvane::dsp::lowPassCoefficient(75.0, fs);

    constexpr float kDiodeBlend[3] = {0.106f, 0.0f, 0.106f};
    constexpr float kDiodeUp[3] = {0.315f, 1.0f, 0.13f};
    constexpr float kDiodeDown[3] = {0.315f, 1.0f, 0.135f};
    diodeBlend = kDiodeBlend[diode];
    diodeKneeUp = kDiodeUp[diode];
    diodeKneeDown = kDiodeDown[diode];
    diodeOn = diode != 1;
    diodeTrim = kDiodeTrim[static_cast<std::size_t>(diode)];

    biasAttack = timeCoeff(0.003, fs4);
    biasRelease = timeCoeff(0.18, fs4);
    fuzzBias = 0.1f * tolvane::dsp::knob(params.fuzz);
    ghostMix = kGhostMix[static_cast<std::size_t>(ghost)];

    // The pre-high-pass glides in log frequency between 20 Hz and 500 Hz and fades in and out.
    tightTarget = tight > 0.0 ? 1.0f : 0.0f;
    tightCornerTarget = static_cast<float>(std::log(20.0 * std::pow(25.0, tight)));
    tightGlide = timeCoeff(0.02, fs);

    levelGain = static_cast<float>(level * level * 5.625 / 5.0);

    envAttack = timeCoeff(0.001, fs);
    envRelease = timeCoeff(0.1, fs);
    envSmooth = timeCoeff(0.025, fs);

    // The gate compares the squared smoothed envelope with a power threshold, with hysteresis around it.
    const double f3 = fuzz * fuzz * fuzz;
    gateOn = gate != 0;
    double threshold;
    if (gate == 2)
    {
        threshold = (0.03 * f3 + 0.013) * (0.03 * f3 + 0.013);
        gateExponent = 2.2f;
        gateAttack = timeCoeff(0.0015, fs);
        gateRelease = timeCoeff(0.035, fs);
    }
    else
    {
        threshold = (0.012 * f3 + 0.006) * (0.012 * f3 + 0.006);
        gateExponent = 1.0f;
        gateAttack = timeCoeff(0.002, fs);
        gateRelease = timeCoeff(0.12, fs);
    }
    gateOpenThreshold = static_cast<float>(threshold) * 1.5625f;
    gateCloseThreshold = static_cast<float>(threshold) * 0.64000005f;
}

float DistrowEngine::osChain(State& s, float x) const noexcept
{
    // One channel is the paired core with the channel in both lanes: one arithmetic for one channel or two.
    CorePair core;
    core.load(s, s);
    const float y = core.chain(*this, pairOf(x, x))[0];
    core.store(s, 0);
    return y;
}

float DistrowEngine::inputStage(State& s, float x) noexcept
{
    const float a = std::abs(x);
    s.inputFast = (s.inputFast - a) * (a > s.inputFast ? envAttack : envRelease) + a;
    s.inputSmooth = (s.inputSmooth - s.inputFast) * envSmooth + s.inputFast;

    const float u = 5.0f * x;
    s.tightWeight = (s.tightWeight - tightTarget) * tightGlide + tightTarget;
    if (tightTarget <= 0.0f && s.tightWeight < 1e-4f)
        s.tightWeight = 0.0f;
    s.tightCorner = (s.tightCorner - tightCornerTarget) * tightGlide + tightCornerTarget;
    if (s.tightCorner != s.tightCoeffCorner)
    {
        // Two exponentials only while the corner still glides; once it has landed the coefficient stays.
        const float fc = std::exp(s.tightCorner);
        s.tightCoeff = 1.0f - std::exp(-6.2831855f * fc / sampleRate);
        s.tightCoeffCorner = s.tightCorner;
    }
    tolvane::dsp::glide(s.tightLp, u, s.tightCoeff);
    return u - s.tightWeight * s.tightLp;
}

float DistrowEngine::outputStage(State& s, float y, bool& restarted) noexcept
{
    const float z = levelGain * diodeTrim * y;
    tolvane::dsp::glide(s.outputLp, z, outputCoeff);
    const float h = z - s.outputLp;
    s.dcOut = 0.9995f * s.dcOut + h - s.hpPrevious;
    s.hpPrevious = h;

    float out = s.dcOut;
    if (gateOn)
    {
        const float power = s.inputSmooth * s.inputSmooth;
        const float threshold = s.gateOpen ? gateCloseThreshold : gateOpenThreshold;
        float gv = power / (threshold + power + 1e-12f);
        if (gateExponent != 1.0f)
            gv = std::pow(gv, gateExponent);
        if (gv > 0.5f)
            s.gateOpen = true;
        else if (gv < 0.25f)
            s.gateOpen = false;
        s.gateGain = (s.gateGain - gv) * (gv > s.gateGain ? gateAttack : gateRelease) + gv;
        out *= s.gateGain;
    }
    else
    {
        s.gateGain = 1.0f;
    }

    restarted = !std::isfinite(out);
    if (restarted)
    {
        s.clear();
        return 0.0f;
    }
    return out;
}

float DistrowEngine::processSample(State& s, float x) noexcept
{
    const float v = inputStage(s, x);

    // The four core samples run in time order on the one state.
    float four[4];
    s.oversampling.up(v, four);
    for (float& x4 : four)
        x4 = osChain(s, x4);
    const float y = s.oversampling.down(four);

    bool restarted = false;
    return outputStage(s, y, restarted);
}

void DistrowEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // The two channels share nothing, so their cores run side by side in one vector, each lane exactly as
    // `processSample` would run it. Both inputs are read before either output is written, so in place is safe.
    CorePair core;
    core.load(left, right);
    for (int i = 0; i < n; ++i)
    {
        const float vl = inputStage(left, inL[i]);
        const float vr = inputStage(right, inR[i]);
        float fourL[4], fourR[4];
        left.oversampling.up(vl, fourL);
        right.oversampling.up(vr, fourR);
        for (int k = 0; k < 4; ++k)
        {
            const Floats y = core.chain(*this, pairOf(fourL[k], fourR[k]));
            fourL[k] = y[0];
            fourR[k] = y[1];
        }
        bool restartedL = false, restartedR = false;
        const float yl = outputStage(left, left.oversampling.down(fourL), restartedL);
        const float yr = outputStage(right, right.oversampling.down(fourR), restartedR);
        if (restartedL || restartedR)
        {
            // The guard cleared a channel's state behind the vector: the other lane goes back, both come in again.
            if (!restartedL)
                core.store(left, 0);
            if (!restartedR)
                core.store(right, 1);
            core.load(left, right);
        }
        outL[i] = yl;
        outR[i] = yr;
    }
    core.store(left, 0);
    core.store(right, 1);
}

} // namespace distrow
