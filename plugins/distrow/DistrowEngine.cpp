#include "plugins/distrow/DistrowEngine.h"

#include "dsp/OnePole.h"
#include "plugins/distrow/DistrowCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace distrow
{
namespace
{
// The decay factor per sample of a time constant (the form the envelopes and glides below step with).
float timeCoeff(double seconds, double rate) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (seconds * rate)));
}

using oversampled::CorePair;
using oversampled::Floats8;
using oversampled::loadFloats8;
using oversampled::pairOf;
using oversampled::storeFloats8;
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

[[gnu::always_inline]] inline float DistrowEngine::inputStage(State& s, float x) noexcept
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

[[gnu::always_inline]] inline float
DistrowEngine::outputStage(State& s, float y, float inputSmooth, bool& restarted) noexcept
{
    const float z = levelGain * diodeTrim * y;
    tolvane::dsp::glide(s.outputLp, z, outputCoeff);
    const float h = z - s.outputLp;
    s.dcOut = 0.9995f * s.dcOut + h - s.hpPrevious;
    s.hpPrevious = h;

    float out = s.dcOut;
    if (gateOn)
    {
        const float power = inputSmooth * inputSmooth;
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
    return outputStage(s, y, s.inputSmooth, restarted);
}

void DistrowEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // The two channels share nothing, so their cores run side by side in one vector, each lane exactly as
    // `processSample` would run it. A chunk of input runs in stages: the input stage of every sample, the
    // upsampling of the chunk, the core over all of its steps (`CorePair::run`), the downsampling and the output
    // stage. Each chunk's inputs are read before any of its outputs is written, so in place is safe.
    constexpr int kChunk = 64;
    alignas(32) float steps[2 * 4 * kChunk];
    alignas(32) float softShares[2 * 4 * kChunk];
    alignas(32) float diodeShares[2 * 4 * kChunk];
    alignas(32) float high[2][4 * kChunk];
    float input[2][kChunk], smooth[2][kChunk], base[2][kChunk];
    State* const states[2] = {&left, &right};
    const float* const ins[2] = {inL, inR};
    float* const outs[2] = {outL, outR};

    CorePair core;
    core.load(left, right);
    for (int start = 0; start < n; start += kChunk)
    {
        const int m = std::min(kChunk, n - start);
        for (int i = 0; i < m; ++i)
            for (int c = 0; c < 2; ++c)
            {
                State& s = *states[c];
                input[c][i] = ins[c][start + i];
                base[c][i] = inputStage(s, input[c][i]);
                smooth[c][i] = s.inputSmooth; // what the gate hears at this sample
            }
        for (int c = 0; c < 2; ++c)
        {
            states[c]->oversampling.up(base[c], high[c], m);
            // An odd chunk fills half of the last eight steps; the rest are shuffled along unused, so give them a
            // value rather than whatever the stack held.
            std::fill(high[c] + 4 * m, high[c] + ((4 * m + 7) & ~7), 0.0f);
        }
        for (int t = 0; t < 4 * m; t += 8)
        {
            const Floats8 l = loadFloats8(high[0] + t), r = loadFloats8(high[1] + t);
            storeFloats8(steps + 2 * t, __builtin_shufflevector(l, r, 0, 8, 1, 9, 2, 10, 3, 11));
            storeFloats8(steps + 2 * t + 8, __builtin_shufflevector(l, r, 4, 12, 5, 13, 6, 14, 7, 15));
        }

        core.run(*this, steps, softShares, diodeShares, 4 * m);

        for (int t = 0; t < 4 * m; t += 8)
        {
            const Floats8 a = loadFloats8(steps + 2 * t), b = loadFloats8(steps + 2 * t + 8);
            storeFloats8(high[0] + t, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
            storeFloats8(high[1] + t, __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15));
        }
        for (int c = 0; c < 2; ++c)
            states[c]->oversampling.down(high[c], base[c], m);

        bool restarted[2] = {false, false};
        for (int i = 0; i < m; ++i)
            for (int c = 0; c < 2; ++c)
            {
                State& s = *states[c];
                if (restarted[c])
                    // The guard cleared this channel: the rest of the chunk plays from the fresh state alone.
                    outs[c][start + i] = processSample(s, input[c][i]);
                else
                    outs[c][start + i] = outputStage(s, base[c][i], smooth[c][i], restarted[c]);
            }
        if (restarted[0] || restarted[1])
        {
            // A restarted channel's state went on in its State: the other lane goes back, both come in again.
            if (!restarted[0])
                core.store(left, 0);
            if (!restarted[1])
                core.store(right, 1);
            core.load(left, right);
        }
    }
    core.store(left, 0);
    core.store(right, 1);
}

} // namespace distrow
