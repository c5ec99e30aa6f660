#include "plugins/tresk/TreskSynthLayer.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace tolvane::tresksynth
{
namespace
{
constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;

float onePole(double seconds, double rate)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
}

/** An attack ramp of `seconds`. */
float ramp(float t, float seconds)
{
    return std::min(1.0f, std::max(0.0f, t) / seconds);
}

enum Model
{
    goat,
    horse,
    dog,
    cow,
    pig,
    cat,
    crow,
    donkey
};
} // namespace

void TreskSynthLayer::prepare(double rate) noexcept
{
    sampleRate = tolvane::dsp::usableRate(rate);
    invSampleRate = static_cast<float>(1.0 / sampleRate);
    tracker.prepare(sampleRate);
    releaseTime = segmentTime = 0.0f;
    gestureTime = 1.0e9f;
    segmentToggle = true;
    strength = phase = 0.0f;
    jitter = periodGain = 1.0f;
    periodToggle = false;
    lfoPhase = trillPhase = 0.0f;
    trillRate = 30.0f;
    for (auto* values : {&current, &target})
    {
        (*values)[fundamental] = 150.0f;
        (*values)[voicedGain] = (*values)[noiseGain] = 0.0f;
        (*values)[pulseMix] = 0.5f;
        (*values)[jitterDepth] = (*values)[doublingDepth] = 0.0f;
        (*values)[damping] = 0.2f;
    }
    formantFreq.fill(500.0f);
    formantFreqTarget.fill(500.0f);
    formantGain.fill(0.0f);
    formantGainTarget.fill(0.0f);
    smoothCoefs = {onePole(0.008, sampleRate), onePole(0.0012, sampleRate), onePole(0.006, sampleRate),
                   onePole(0.004, sampleRate)};
    filterStates.fill(0.0f);
    noiseState = 0.0f;
    noiseAntiDenormal = 1.0e-18f;
    seed = 38177486u;
    controlCountdown = 0;
}

void TreskSynthLayer::render(const float* inL, const float* inR, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = sample((inL[i] + inR[i]) * 0.5f);
}

float TreskSynthLayer::sample(float x) noexcept
{
    if (tracker.follow(x))
    {
        releaseTime = gestureTime = segmentTime = 0.0f;
        segmentToggle = true;
        lfoPhase = 0.0f;
        strength = 0.3f;
    }
    if (tracker.noteOn)
    {
        tracker.peak = std::max(tracker.peak, tracker.fastEnv);
        if (tracker.noteTime < 0.18f)
            strength = std::max(strength, std::clamp(std::pow(5.0f * tracker.fastEnv, 0.7f), 0.0f, 1.0f));
        if (tracker.releaseDue())
        {
            // The call fades out by its own gesture; the note ends once the model's release time has passed.
            tracker.released = true;
            releaseTime = 0.0f;
        }
    }
    tracker.feedPitch(x);

    if (controlCountdown <= 0)
    {
        controlTick();
        controlCountdown = 16;
    }
    --controlCountdown;

    // Smoothing toward the targets.
    dsp::glide(current[fundamental], target[fundamental], smoothCoefs[0]);
    dsp::glide(current[voicedGain], target[voicedGain], smoothCoefs[1]);
    dsp::glide(current[noiseGain], target[noiseGain], smoothCoefs[1]);
    for (int s : {pulseMix, jitterDepth, doublingDepth, damping})
        current[static_cast<std::size_t>(s)] +=
            (target[static_cast<std::size_t>(s)] - current[static_cast<std::size_t>(s)]) * smoothCoefs[3];
    for (std::size_t k = 0; k < 4; ++k)
    {
        dsp::glide(formantFreq[k], formantFreqTarget[k], smoothCoefs[2]);
        dsp::glide(formantGain[k], formantGainTarget[k], smoothCoefs[2]);
    }

    // Source: a glottal-like pulse blended with a sine, with period jitter and every other period weaker.
    phase += jitter * current[fundamental] * invSampleRate;
    if (phase >= 1.0f)
    {
        phase -= 1.0f;
        const bool wasSet = periodToggle;
        periodToggle = !periodToggle;
        jitter = 1.0f + draw() * current[jitterDepth];
        periodGain = wasSet ? 1.0f : 1.0f - 0.7f * current[doublingDepth];
    }
    const float p = current[pulseMix];
    const float open = 0.85f - 0.55f * p;
    const float pulse = phase < open ? (1.0f - std::cos(kTwoPi * phase / open)) * 0.5f : 0.0f;
    const float voiced = ((1.0f - p) * std::sin(kTwoPi * phase) * 0.7f + pulse * p * 1.6f) * periodGain;
    dsp::glide(noiseState, draw(), 0.25f);
    const float e = current[voicedGain] * voiced + current[noiseGain] * 2.2f * noiseState + noiseAntiDenormal;
    noiseAntiDenormal = -noiseAntiDenormal;

    // Four band-pass state-variable filters (trapezoidal form), one per formant.
    const float k = current[damping];
    float sum = 0.0f;
    for (std::size_t f = 0; f < 4; ++f)
    {
        float& s1 = filterStates[2 * f];
        float& s2 = filterStates[2 * f + 1];
        const float g = std::tan(kPi * formantFreq[f] * invSampleRate);
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        const float d = e - s2;
        const float bp = a1 * s1 + a2 * d;
        const float lp = s2 + a2 * s1 + a3 * d;
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
        sum += k * bp * formantGain[f];
    }
    return std::tanh(sum * 1.8f * strength) * 0.85f;
}

void TreskSynthLayer::controlTick() noexcept
{
    const float dt = 16.0f * invSampleRate;
    const float c = std::clamp(character, 0.0f, 1.0f);
    const float z = 0.5f - size;
    const auto& m = kModels[std::clamp(model, 0, 7)];

    if (!tracker.noteOn)
    {
        target[voicedGain] = target[noiseGain] = 0.0f;
        return;
    }
    tracker.noteTime += dt;
    bool releasing = false;
    if (tracker.released)
    {
        releaseTime += dt;
        releasing = true;
    }
    else if (tracker.noteTime > m[longest])
    {
        tracker.released = true;
        releaseTime = 0.0f;
        releasing = true;
    }

    const float scale = std::exp2(z);
    std::array<float, 4> freq{scale * m[formant1], scale * m[formant2], scale * m[formant3], scale * m[formant4]};
    std::array<float, 4> gains{1.0f, m[gain2], m[gain3], m[gain4]};
    float jit = 0.0f, doubling = 0.0f;
    const float d = std::clamp(tracker.pitchMidi - 52.0f, -m[range], m[range]);
    const float f = m[f0] * std::exp2(0.8f * z) * std::exp2(d / 12.0f);

    const float t = tracker.noteTime;
    float o = 1.0f, g = 0.0f, nz = 0.0f, mix = 0.5f;

    // The release: a fall with time constant `tau` from where the release began.
    const auto fade = [&](float tau) { return releasing ? std::exp(-releaseTime / tau) : 1.0f; };
    // One grunt, mew or caw at time q: a linear rise over `rise`, then a fall with time constant `decay`, cut to
    // nothing below 0.001 when `cut`.
    const auto burst = [](float q, float rise, float decay, bool cut)
    {
        const float e = q < rise ? q / rise : std::exp(-(q - rise) / decay);
        return cut && e < 0.001f ? 0.0f : e;
    };
    // Repeated pulses (pig, cat, crow): the time since the current one, restarted at the model's rate.
    const auto pulseTrain = [&](float rate, bool always)
    {
        gestureTime += dt;
        if (!releasing && (always || c >= 0.1f) && gestureTime > 1.0f / rate)
            gestureTime = 0.0f;
        return gestureTime;
    };

    switch (std::clamp(model, 0, 7))
    {
    case goat:
    {
        const float R = fade(0.09f);
        lfoPhase += (3.5f * c + 4.5f) * dt;
        if (lfoPhase > 1.0f)
            lfoPhase -= 1.0f;
        const float S = std::sin(kTwoPi * lfoPhase);
        const float gate = S > 0.0f ? 1.0f : 0.1f;
        o = 1.0f + 0.05f * S;
        g = gate * ramp(t, 0.02f) * R;
        nz = 0.1f * g;
        mix = 0.8f;
        jit = 0.035f;
        for (auto& fr : freq)
            fr *= 1.0f + 0.05f * S;
        break;
    }
    case horse:
    {
        const float R = fade(0.22f);
        trillRate = std::clamp(trillRate + 150.0f * draw() * dt, 22.0f, 40.0f);
        trillPhase += trillRate * dt;
        if (trillPhase > 1.0f)
            trillPhase -= 1.0f;
        const float S = std::sin(kTwoPi * trillPhase);
        o = (1.0f + 0.25f * std::exp(-t / 0.06f)) * (0.94f + 0.06f * std::exp(-t / 0.9f));
        g = ramp(t, 0.05f) * R * (1.0f - 0.3f * (0.5f * S + 0.5f));
        nz = 0.35f * g;
        mix = 0.95f;
        jit = 0.045f;
        doubling = std::clamp(0.45f * c + 0.45f, 0.0f, 1.0f);
        freq[0] *= 1.0f + 0.2f * std::exp(-t / 0.15f);
        break;
    }
    case dog:
    {
        const float b = std::min(1.0f, t / 0.12f);
        o = std::exp2(((1.0f - b) * 2.0f - (5.0f * c + 2.0f) * b) / 12.0f);
        const float D = releasing ? fade(0.08f) : std::exp(-t / 0.22f);
        g = ramp(t, 0.008f) * D;
        nz = 0.22f * g;
        mix = 0.7f;
        jit = 0.02f;
        freq[0] = scale * (700.0f - 250.0f * b);
        freq[1] = scale * (1500.0f - 300.0f * b);
        break;
    }
    case cow:
    {
        const float R = fade(0.3f);
        const float p = std::max(0.0f, t - 0.1f);
        const float u = std::clamp(t / 0.14f, 0.0f, 1.0f);
        const float h = u * u * (3.0f - 2.0f * u);
        o = (1.0f - (1.0f - std::exp(-p / 0.45f)) * (0.3f * c + 0.15f)) * 1.1f;
        g = ramp(t, 0.12f) * R;
        nz = 0.06f * g;
        mix = 0.45f + 0.25f * h;
        jit = 0.012f;
        doubling = 0.12f;
        const float fall = 1.1f - 0.3f * (1.0f - std::exp(-p / 0.55f));
        for (auto& fr : freq)
            fr *= fall;
        for (std::size_t i = 1; i < 4; ++i)
            gains[i] *= 0.25f + 0.75f * h;
        break;
    }
    case pig:
    {
        const float R = fade(0.06f);
        const float q = pulseTrain(2.2f * c + 0.9f, false);
        const float E = burst(q, 0.008f, 0.06f, true);
        o = std::max(0.55f, 1.35f * std::exp(-q / 0.09f));
        g = E * R;
        nz = q < 0.12f ? 0.25f * g : 0.55f * std::exp(-(q - 0.12f) / 0.06f) * R;
        mix = 0.9f;
        jit = 0.03f;
        doubling = 0.15f;
        break;
    }
    case cat:
    {
        const float R = fade(0.05f);
        const float q = pulseTrain(2.5f * c + 3.5f, true);
        const float E = burst(q, 0.004f, 0.035f, false);
        o = 1.08f - 0.3f * std::min(1.0f, q / 0.11f);
        g = E * R;
        nz = 0.12f * g;
        mix = 0.92f;
        jit = 0.02f;
        doubling = 0.1f;
        break;
    }
    case crow:
    {
        const float R = fade(0.08f);
        const float q = pulseTrain(1.9f * c + 1.1f, true);
        const float E = burst(q, 0.006f, 0.16f, true);
        o = 1.18f - 0.3f * std::min(1.0f, q / 0.22f);
        g = E * R;
        nz = 0.45f * g;
        mix = 0.95f;
        jit = 0.05f;
        doubling = 0.12f;
        break;
    }
    default: // donkey: a bray of alternating halves
    {
        const float R = fade(0.2f);
        const auto length = [&] { return (segmentToggle ? 0.7f : 0.8f) / (0.7f * c + 0.75f); };
        segmentTime += dt;
        float L = length();
        if (segmentTime > L && !releasing)
        {
            segmentTime = 0.0f;
            segmentToggle = !segmentToggle;
            L = length();
        }
        const float u = std::min(1.0f, segmentTime / L);
        if (segmentToggle)
        {
            const float a = (0.7f + 0.3f * u) * std::min(1.0f, u / 0.15f);
            o = 0.9f + 0.6f * u;
            g = ramp(t, 0.03f) * R * a;
            nz = 0.22f * a * R;
            mix = 0.95f;
            jit = 0.03f;
            freq = {scale * 600.0f, scale * 2100.0f, scale * 3000.0f, scale * 3600.0f};
        }
        else
        {
            const float a = std::exp(-u / 0.55f) * std::min(1.0f, u / 0.08f);
            o = 1.15f - 0.5f * u;
            g = ramp(t, 0.03f) * R * a;
            nz = 0.08f * a * R;
            mix = 0.65f;
            jit = 0.015f;
            freq = {scale * 720.0f, scale * 1150.0f, scale * 2400.0f, scale * 3200.0f};
        }
        doubling = 0.08f;
        break;
    }
    }

    target[fundamental] = std::clamp(f * o, 25.0f, 1400.0f);
    target[voicedGain] = std::clamp(g, 0.0f, 1.0f);
    target[noiseGain] = std::clamp(nz, 0.0f, 1.0f);
    target[pulseMix] = mix;
    target[jitterDepth] = jit;
    target[doublingDepth] = doubling;
    target[damping] = 1.0f / m[qFactor];
    const float top = 0.42f * static_cast<float>(sampleRate);
    for (std::size_t i = 0; i < 4; ++i)
    {
        formantFreqTarget[i] = std::clamp(freq[i], 40.0f, top);
        formantGainTarget[i] = gains[i];
    }

    if (releasing && releaseTime > m[releaseTimeColumn])
        tracker.noteOn = false;
}

} // namespace tolvane::tresksynth
