#include "plugins/halvenor/HalvenorEngine.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tolvane::halvenor
{

namespace
{

using tolvane::dsp::kHashStep;
using tolvane::dsp::uniformHash;

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

/** Key of draw `salt` for event `n`: n K + salt, modulo 2^32. */
constexpr std::uint32_t key(std::uint32_t n, std::uint32_t salt) noexcept
{
    return n * kHashStep + salt;
}

float coefficient(double seconds, double rate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
}

float lowpassCoefficient(double hz, double rate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * hz / rate));
}

float flushed(float v) noexcept
{
    return std::fabs(v) < 1e-20f ? 0.0f : v;
}

float softLimit(float v) noexcept
{
    if (v > 1.0f)
        return 1.0f + 0.5f * std::tanh(v - 1.0f);
    if (v < -1.0f)
        return -1.0f + 0.5f * std::tanh(v + 1.0f);
    return v;
}

float softClipWet(float v) noexcept
{
    if (!std::isfinite(v))
        return 0.0f;
    const float a = std::fabs(v);
    if (a <= 0.8f)
        return v;
    const float u = (a - 0.8f) / 0.2f;
    return std::copysign(0.8f + 0.2f * u / (u + 1.0f), v);
}

/** Linear interpolation of `view` at `position` (the caller has checked trunc(position) + 1 < length). */
float interpolate(const SampleView& view, double position) noexcept
{
    const int i = static_cast<int>(position);
    const float f = static_cast<float>(position - i);
    const float a = view.data[i];
    return a + (view.data[i + 1] - a) * f;
}

bool readable(const SampleView& view, double position) noexcept
{
    return position >= 0.0 && static_cast<int>(position) + 1 < view.length;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Preparation

void HalvenorEngine::prepare(double sampleRate, int maxBlock)
{
    (void)maxBlock;
    fs = tolvane::dsp::usableRate(sampleRate);
    const double r = fs / 48000.0;

    const auto diffuser = [r](int n)
    {
        const int len = static_cast<int>(n * r);
        return len < 9 ? 8 : len;
    };
    const auto tank = [r](double n)
    {
        const int t = static_cast<int>(n * r);
        return t < 17 ? 24 : t + 8;
    };
    pre.samples.resize(static_cast<int>(0.11 * fs) + 8);
    d1.samples.resize(diffuser(210));
    d2.samples.resize(diffuser(158));
    d3.samples.resize(diffuser(561));
    d4.samples.resize(diffuser(410));
    a1.samples.resize(tank(995));
    a1.nominal = static_cast<float>(995 * r);
    l1.samples.resize(tank(6590));
    l1.nominal = static_cast<float>(6590 * r);
    l2.samples.resize(tank(5505));
    l2.nominal = static_cast<float>(5505 * r);
    a2.samples.resize(tank(1345));
    a2.nominal = static_cast<float>(1345 * r);
    r1.samples.resize(tank(6241));
    r1.nominal = static_cast<float>(6241 * r);
    r2.samples.resize(tank(4681));
    r2.nominal = static_cast<float>(4681 * r);
    prepared = true;
    reset();
}

void HalvenorEngine::reset() noexcept
{
    rainCoefficient = lowpassCoefficient(700.0, fs);
    for (Line* line : {&pre, &d1, &d2, &d3, &d4, &a1, &l1, &l2, &a2, &r1, &r2})
        line->samples.reset();

    for (int j = 0; j < kNoises; ++j)
    {
        Slot& s = slots[static_cast<std::size_t>(j)];
        s = Slot{};
        if (j == kToilet)
            s.lowpass = lowpassCoefficient(std::min(0.45 * fs, 800.0), fs);
        else if (j == kSiren)
            s.lowpass = lowpassCoefficient(std::min(0.45 * fs, 1400.0), fs);
    }

    currentVenue = previousVenue = previousScene = rawSceneSeen = -1;
    pendingThunder = false;
    readings.venue.store(-1, std::memory_order_relaxed);

    raining = rainCancelled = false;
    rainCountdown = rainStartDelay = -1;
    rainLevel = q1 = q2 = 0.0f;
    beds = {};
    totalPlayed = 0;
    played = silence = 0;
    phrase = false;

    applause = Applause{};
    applauses = 0;
    freebirdDelay = freebirdCooldown = 0;
    phrases = 0;
    slow = SlowClapper{};
    slow.countdown = static_cast<int>(55.0 * fs);

    sign = Sign{};
    sign.countdown = static_cast<int>(37.5 * fs);
    readings.signPos.store(-1, std::memory_order_relaxed);
    readings.signLight.store(0.0f, std::memory_order_relaxed);
    hum = Hum{};

    dampL = dampR = 0.0f;
    size = -1.0;
    tail = 0.0f;
    readings.tailEnergy.store(0.0f, std::memory_order_relaxed);
    envelope = 0.0f;
    mixSmoothed = 0.0;
    mixSnap = true;
    // The smoothed pre-delay keeps its value across preparations.
}

// ---------------------------------------------------------------------------------------------------------------
// Events

float HalvenorEngine::gapFor(int j, int effectiveScene, int v) const noexcept
{
    const float sceneGap = kSceneGap[static_cast<std::size_t>(effectiveScene)][static_cast<std::size_t>(j)];
    return sceneGap >= 0.0f ? sceneGap : kCastGap[static_cast<std::size_t>(v)][static_cast<std::size_t>(j)];
}

void HalvenorEngine::startThunder() noexcept
{
    Slot& t = slots[kThunder];
    const SampleView& view = views.noises[kThunder];
    t.active = true;
    t.level = kFoleyLvl[kThunder];
    t.pitch = 1.0f;
    t.position = 0.0;
    t.end = static_cast<double>(view.length - 2);
}

void HalvenorEngine::venueChanged(int v, int es) noexcept
{
    Slot& thunder = slots[kThunder];
    if (es == 1 && es != previousScene)
    {
        raining = true;
        rainStartDelay = -1;
        rainLevel = 1.0f;
        if (pendingThunder && views.noises[kThunder].present() && !thunder.active)
            startThunder();
    }
    pendingThunder = false;
    if (previousScene == 1 && es != previousScene)
    {
        rainStartDelay = -1;
        raining = false;
        rainCountdown = -1;
        rainLevel = 0.0f;
        rainCancelled = true;
        if (thunder.active)
            thunder.end = std::min(thunder.end, thunder.position + 0.096 * views.noises[kThunder].rate);
    }
    for (int j = 0; j < kNoises; ++j)
    {
        Slot& s = slots[static_cast<std::size_t>(j)];
        const float gap = gapFor(j, es, v);
        if (gap <= 0.0f)
        {
            s.countdown = static_cast<int>(600.0 * fs);
            continue;
        }
        const float r = uniformHash(key(static_cast<std::uint32_t>(s.count), kSeedGap(j)));
        const int whole = static_cast<int>(static_cast<double>((0.7f + 0.6f * r) * gap) * fs);
        s.countdown = whole / 2;
    }
    previousVenue = v;
    previousScene = es;
}

void HalvenorEngine::triggerNoise(int j, float gap) noexcept
{
    Slot& s = slots[static_cast<std::size_t>(j)];
    const SampleView& view = views.noises[static_cast<std::size_t>(j)];
    const auto before = static_cast<std::uint32_t>(s.count);
    s.count += 1;
    const std::uint32_t t = (before + 1u) * kHashStep;
    s.level = (0.75f + 0.5f * uniformHash(t + kSeedLvl(j))) * kFoleyLvl[static_cast<std::size_t>(j)];
    s.pitch = 0.96f + 0.08f * uniformHash(0x89AD9454u + static_cast<std::uint32_t>(j) * kHashStep -
                                          before * 0x0FFA30ADu);
    const float lo = kExcerptMin[static_cast<std::size_t>(j)];
    const float hi = kExcerptMax[static_cast<std::size_t>(j)];
    const auto frames = static_cast<double>(view.length);
    if (hi > 0.0f)
    {
        const double length = static_cast<double>(lo + (hi - lo) * uniformHash(t + 0x33559901u)) * view.rate;
        const double start = uniformHash(t + 0x33559902u) * std::max(0.0, frames - length - 8.0);
        s.position = start;
        s.end = std::min(start + length, frames - 2.0);
    }
    else
    {
        s.position = 0.0;
        s.end = frames - 2.0;
    }
    s.active = true;
    const double next = gap <= 0.0f ? 600.0 : gap * (0.7f + 0.6f * uniformHash(t + kSeedGap(j)));
    s.countdown = static_cast<int>(next * fs);
}

float HalvenorEngine::playNoise(Slot& s, const SampleView& view) noexcept
{
    const double u = 0.012 * view.rate;
    const double fadeIn = s.position <= s.end - 8.0 * u ? std::min(1.0, s.position / u) : 1.0;
    const double fadeOut = std::clamp((s.end - s.position) / (8.0 * u), 0.0, 1.0);
    float out = 0.0f;
    if (readable(view, s.position))
    {
        float value = interpolate(view, s.position);
        if (s.lowpass > 0.0f)
        {
            dsp::glide(s.s1, value, s.lowpass);
            dsp::glide(s.s2, s.s1, s.lowpass);
            value = s.s2;
        }
        out = value * s.level * static_cast<float>(std::min(fadeOut, fadeIn));
    }
    const double old = s.position;
    s.position += static_cast<double>(view.rate) / fs * s.pitch;
    if (s.end <= s.position || static_cast<int>(old) + 2 >= view.length)
        s.active = false;
    return out;
}

void HalvenorEngine::phraseEnded(int v) noexcept
{
    const bool crowd = kVenueCrowd[static_cast<std::size_t>(v)] != 0;
    if (crowd && params.clap)
    {
        const auto u = static_cast<std::uint32_t>(applauses);
        applauses += 1;
        Applause& a = applause;
        const float r0 = uniformHash(key(u, 0x1BFC3A4Eu));
        if (r0 < 0.3f)
        {
            a.count = 1;
            a.time[0] = 0.0f;
            a.gain[0] = 0.92f;
        }
        else if (r0 < 0.68f)
        {
            a.count = 3;
            a.time[0] = 0.0f, a.time[1] = 0.62f, a.time[2] = 1.24f;
            a.gain[0] = 1.0f, a.gain[1] = 0.8f, a.gain[2] = 0.62f;
        }
        else
        {
            a.count = 5 + static_cast<int>(2.9999f * uniformHash(key(u, 0x1BFC3A4Fu)));
            a.time[0] = 0.0f;
            for (int k = 0; k < a.count; ++k)
            {
                const std::uint32_t p = 0x101E926Cu - u * 0x56B42D98u + static_cast<std::uint32_t>(k) * kHashStep;
                a.gain[static_cast<std::size_t>(k)] = 0.5f + 0.4f * uniformHash(p);
                if (k + 1 < a.count)
                    a.time[static_cast<std::size_t>(k + 1)] =
                        a.time[static_cast<std::size_t>(k)] + 0.22f + 0.45f * uniformHash(p - 1u);
            }
        }
        for (int k = 0; k < a.count; ++k)
        {
            const float h = uniformHash(key(u, 0x1BFC3A52u + static_cast<std::uint32_t>(k) * 0x07C11F1Du));
            a.variant[static_cast<std::size_t>(k)] = static_cast<int>(6.0f * h) % 6;
        }
        a.index = 0;
        a.elapsed = 0;
        a.position = a.end = 0.0;
    }
    phrases += 1;
    const auto n = static_cast<std::uint32_t>(phrases);
    if (views.noises[kFreebird].present() && freebirdCooldown <= 0 && crowd &&
        uniformHash(key(n, 0x44FB1901u)) < 0.25f)
    {
        freebirdDelay = static_cast<int>((2.6 + 1.8 * uniformHash(key(n, 0x44FB1902u))) * fs);
        freebirdCooldown = static_cast<int>(150.0 * fs);
    }
    phrase = false;
    played = 0;
}

float HalvenorEngine::renderApplause() noexcept
{
    Applause& a = applause;
    const SampleView& clap = views.clap;
    if (!clap.present() || a.index < 0)
        return 0.0f;
    const double u = static_cast<double>(a.elapsed) / fs;
    const double slot = 0.6 * clap.rate;
    if (a.index < a.count && u >= a.time[static_cast<std::size_t>(a.index)])
    {
        a.position = a.variant[static_cast<std::size_t>(a.index)] * slot;
        a.end = a.position + 0.95 * slot;
        a.index += 1;
    }
    float out = 0.0f;
    if (a.index > 0 && a.position < a.end && readable(clap, a.position))
    {
        out = interpolate(clap, a.position) * 0.8f * a.gain[static_cast<std::size_t>(a.index - 1)];
        a.position += static_cast<double>(clap.rate) / fs;
    }
    a.elapsed += 1;
    if (u > a.time[static_cast<std::size_t>(a.count - 1)] + 0.9)
        a.index = -1;
    return out;
}

float HalvenorEngine::renderSlowClapper(int v) noexcept
{
    SlowClapper& s = slow;
    const SampleView& clap = views.clap;
    if (!clap.present())
        return 0.0f;
    const double slot = 0.6 * clap.rate;
    if (s.index < 0 && kVenueCrowd[static_cast<std::size_t>(v)] != 0 && params.clap)
    {
        const int old = s.countdown--;
        if (old <= 1)
        {
            if (applause.index >= 0)
                s.countdown = static_cast<int>(4.0 * fs);
            else
            {
                s.counter += 1;
                const auto n = static_cast<std::uint32_t>(s.counter);
                s.claps = 3 + static_cast<int>(2.9999f * uniformHash(key(n, 0x55C1AB01u)));
                s.interval =
                    std::max(1, static_cast<int>((0.85 + 0.35 * uniformHash(key(n, 0x55C1AB02u))) * fs));
                s.level = 0.55f * (0.8f + 0.4f * uniformHash(key(n, 0x55C1AB03u)));
                s.index = 0;
                s.inInterval = 0;
            }
        }
    }
    if (s.index < 0)
        return 0.0f;
    const auto n = static_cast<std::uint32_t>(s.counter);
    const auto o = static_cast<std::uint32_t>(s.index);
    if (s.inInterval == 0)
    {
        const float h = uniformHash(0x66D2C005u + o * 0x07C11F1Du - n * 0x56B42D98u);
        s.position = (static_cast<int>(6.0f * h) % 6) * slot;
        s.end = s.position + 0.95 * slot;
    }
    float out = 0.0f;
    if (s.position < s.end && readable(clap, s.position))
    {
        out = interpolate(clap, s.position) * s.level * (0.85f + 0.3f * uniformHash(key(o + 8u * n, 0x55C1AB04u)));
        s.position += static_cast<double>(clap.rate) / fs;
    }
    if (++s.inInterval >= s.interval)
    {
        s.inInterval = 0;
        if (++s.index >= s.claps)
        {
            s.index = -1;
            s.countdown = static_cast<int>((0.7 + 0.6 * uniformHash(key(n, 0x55C1AB05u))) * 110.0 * fs);
        }
    }
    return out;
}

float HalvenorEngine::renderSign(int v, float signLevel) noexcept
{
    Sign& s = sign;
    if (s.pos < 0 && v >= 1 && v <= 3)
    {
        const int old = s.countdown--;
        if (old <= 1)
        {
            s.count += 1;
            const auto n = static_cast<std::uint32_t>(s.count);
            s.length = std::max(1, static_cast<int>((2.5 + 3.0 * uniformHash(key(n, 0x66E71701u))) * fs));
            s.pos = 0;
        }
    }
    if (s.pos < 0)
        return 0.0f;
    const auto n = static_cast<std::uint32_t>(s.count);
    const float envelope = std::sin(std::min(static_cast<float>(s.pos) / static_cast<float>(s.length), 1.0f) *
                                    std::numbers::pi_v<float>);
    const auto step = static_cast<std::uint32_t>(static_cast<double>(s.pos) / (0.03 * fs));
    const float flicker = uniformHash(key(step + 1024u * n, 0x66E71702u)) > 0.3f ? 1.0f : 0.12f;
    s.phase += 60.0 / fs;
    if (s.phase >= 1.0)
        s.phase -= 1.0;
    const float w = kTwoPi * static_cast<float>(s.phase);
    s.light = envelope * flicker * signLevel;
    const float tone = 0.55f * std::sin(w) + 0.6f * std::sin(2.0f * w) + 0.34f * std::sin(3.0f * w) +
                       0.18f * std::sin(4.0f * w) + 0.1f * std::sin(6.0f * w);
    const float out = tone * 0.17f * signLevel * envelope * flicker;
    if (++s.pos >= s.length)
    {
        s.pos = -1;
        s.light = 0.0f;
        const double gap = v >= 1 && v <= 3 ? kVenueSignGap[static_cast<std::size_t>(v)] : 75.0;
        s.countdown = static_cast<int>((0.7 + 0.6 * uniformHash(key(n, 0x66E71703u))) * gap * fs);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// The block

// ---------------------------------------------------------------------------------------------------------------
// The block's stages (audio thread). Each is inlined into `process`, which reads as their sequence.

HalvenorEngine::BlockPlan HalvenorEngine::planBlock() noexcept
{
    BlockPlan p;

    // Venue, with hysteresis of 0.012 beyond a band edge.
    const float b = std::clamp(std::isfinite(params.tipped) ? params.tipped : 0.0f, 0.0f, 1.0f) * 5.0f;
    const int band = std::min(static_cast<int>(b), 4);
    if (currentVenue < 0)
        currentVenue = band;
    else if (band != currentVenue &&
             (b < static_cast<float>(currentVenue) - 0.06f || b > static_cast<float>(currentVenue) + 1.06f))
        currentVenue = band;
    const int v = currentVenue;
    const auto vi = static_cast<std::size_t>(v);
    p.venue = v;

    const int rawScene = params.scene >= 0 && params.scene < kScenes ? params.scene : 0;
    if (rawSceneSeen >= 0 && rawScene == 1 && rawSceneSeen != 1)
        pendingThunder = true;
    if (rawScene != 1)
        pendingThunder = false;
    rawSceneSeen = rawScene;

    const float a = tolvane::dsp::knob(params.attendance);
    p.g = static_cast<float>(std::pow(0.988, std::exp2(10.0 * a))) * kVenueDecay[vi];
    const double fc = std::min(0.45 * fs, (9000.0 * (1.0 - a) + 1800.0) * kVenueDamp[vi]);
    p.cd = lowpassCoefficient(fc, fs);
    p.ng = 0.85f * std::pow(1.0f - a, 1.5f);
    p.murmurTarget = 0.0f;
    if (kVenueCrowd[vi] != 0)
    {
        const float s = a * a * (3.0f - 2.0f * a);
        p.murmurTarget = v == 3 ? 0.45f * (1.25f * s + 0.35f) : 0.45f * 1.6f * s;
    }
    const float x01 = std::clamp((a - 0.9f) / 0.1f, 0.0f, 1.0f);
    p.wg = 1.0f - x01 * x01 * (3.0f - 2.0f * x01);
    const int es = v == 0 ? rawScene : 0;
    p.scene = es;
    p.cricketsTarget = v == 0 ? 0.4f * kSceneBedMul[static_cast<std::size_t>(es)][0] : 0.0f;
    p.sizeTarget = kVenueSize[vi];
    p.preTarget = kVenuePre[vi] * fs;
    p.humTarget = kVenueHum[vi];
    p.signLevel = kVenueSign[vi];

    if (v != previousVenue || es != previousScene)
        venueChanged(v, es);

    p.c45 = 1.0 - std::exp(-1.0 / (0.45 * fs));
    p.c30ms = 1.0 - std::exp(-1.0 / (0.03 * fs));
    p.c35 = 1.0 - std::exp(-1.0 / (0.35 * fs));
    p.c20ms = coefficient(0.02, fs);
    p.c25 = coefficient(0.25, fs);
    p.mixTarget = tolvane::dsp::knob(params.mix);
    if (size < 0.0)
        size = p.sizeTarget;
    if (mixSnap)
    {
        mixSmoothed = p.mixTarget;
        mixSnap = false;
    }

    p.thunder = views.noises[kThunder].present();
    p.phraseLength = static_cast<int>(0.4 * fs);
    p.phraseGap = static_cast<int>(1.5 * fs);
    p.rainStep = static_cast<float>(1.0 / (12.0 * fs));
    return p;
}

HalvenorEngine::BusySlots HalvenorEngine::busySlots(const BlockPlan& p, int n) noexcept
{
    // A slot that is idle and cannot trigger before the block ends only counts its countdown down, once, here.
    BusySlots work;
    for (int j = 0; j < kNoises; ++j)
    {
        const auto ji = static_cast<std::size_t>(j);
        work.gaps[ji] = gapFor(j, p.scene, p.venue);
        if (!views.noises[ji].present())
            continue;
        Slot& s = slots[ji];
        const bool scheduled = j != kFreebird && j != kThunder && work.gaps[ji] > 0.0f;
        if (scheduled && !s.active && s.countdown > n)
            s.countdown -= n;
        else if (scheduled || s.active || j == kFreebird || j == kThunder)
            work.busy[static_cast<std::size_t>(work.count++)] = j;
    }
    return work;
}

void HalvenorEngine::glideControls(const BlockPlan& p, float x) noexcept
{
    dsp::glide(mixSmoothed, p.mixTarget, p.c30ms);
    if (p.mixTarget == 0.0 && mixSmoothed < 1e-7)
        mixSmoothed = 0.0;
    dsp::glide(size, p.sizeTarget, p.c35);
    dsp::glide(preDelay, p.preTarget, p.c35);

    dsp::glide(envelope, std::fabs(x), p.c20ms);
}

void HalvenorEngine::followPhrase(const BlockPlan& p) noexcept
{
    if (envelope > 0.01f)
    {
        played += 1;
        totalPlayed += 1;
        silence = 0;
        if (played > p.phraseLength)
            phrase = true;
    }
    else
    {
        silence += 1;
        if (silence == p.phraseGap && phrase)
            phraseEnded(p.venue);
    }
}

void HalvenorEngine::countFreebird() noexcept
{
    if (freebirdCooldown > 0)
        --freebirdCooldown;
    if (freebirdDelay > 0)
    {
        if (--freebirdDelay == 0)
        {
            Slot& bird = slots[kFreebird];
            const SampleView& view = views.noises[kFreebird];
            if (view.present() && !bird.active)
            {
                const auto m = static_cast<std::uint32_t>(bird.count);
                bird.count += 1;
                bird.level = 0.8f * (0.8f + 0.4f * uniformHash(key(m, 0xD7DA6E54u)));
                bird.pitch = 1.0f;
                bird.position = 0.0;
                bird.end = static_cast<double>(view.length - 2);
                bird.active = true;
            }
        }
    }
}

void HalvenorEngine::followRain(const BlockPlan& p) noexcept
{
    if (p.venue == 0 && p.scene != 2 && !raining && !rainCancelled && p.thunder &&
        totalPlayed > static_cast<std::int64_t>(120.0 * fs))
    {
        if (rainCountdown < 0)
            rainCountdown = static_cast<int>(89.15612 * fs);
        else
        {
            const int old = rainCountdown--;
            if (old <= 1 && !slots[kThunder].active)
            {
                startThunder();
                rainStartDelay = static_cast<int>(6.0 * fs);
                raining = true;
            }
        }
    }

    if (rainStartDelay > 0)
        rainStartDelay = rainStartDelay == 1 ? -1 : rainStartDelay - 1;
    if (raining && rainStartDelay < 0 && rainLevel < 1.0f)
        rainLevel = std::min(1.0f, rainLevel + p.rainStep);
}

float HalvenorEngine::playBusyNoises(const BusySlots& work) noexcept
{
    float sum = 0.0f;
    for (int b = 0; b < work.count; ++b)
    {
        const int j = work.busy[static_cast<std::size_t>(b)];
        const SampleView& view = views.noises[static_cast<std::size_t>(j)];
        Slot& s = slots[static_cast<std::size_t>(j)];
        if (j != kFreebird && j != kThunder)
        {
            const float gap = work.gaps[static_cast<std::size_t>(j)];
            if (gap > 0.0f)
            {
                const int old = s.countdown--;
                if (old <= 1 && !s.active)
                    triggerNoise(j, gap);
            }
        }
        if (s.active)
            sum += playNoise(s, view);
    }
    return sum;
}

float HalvenorEngine::playBeds(const BlockPlan& p, float& sum) noexcept
{
    // Crickets and rain out back, murmur inside; the murmur is returned, the others join the sum.
    const auto scene = static_cast<std::size_t>(p.scene);
    const float rainTarget = p.venue == 0 ? 0.73f * rainLevel * kSceneBedMul[scene][1] : 0.0f;
    const std::array<float, 3> bedTargets{p.cricketsTarget, rainTarget, p.murmurTarget};
    const std::array<const SampleView*, 3> bedViews{&views.crickets, &views.rain, &views.murmur};
    float murmur = 0.0f;
    for (std::size_t k = 0; k < 3; ++k)
    {
        Bed& bed = beds[k];
        dsp::glide(bed.gain, bedTargets[k], p.c45);
        const SampleView& view = *bedViews[k];
        if (bed.gain < 1e-4 || !view.present())
            continue;
        float value = 0.0f;
        if (readable(view, bed.position))
            value = interpolate(view, bed.position) * static_cast<float>(bed.gain);
        bed.position += static_cast<double>(view.rate) / fs;
        if (bed.position >= view.length - 2)
            bed.position = 0.0;
        if (k == 0)
            sum += value;
        else if (k == 1)
        {
            dsp::glide(q1, value, rainCoefficient);
            dsp::glide(q2, value - q1, rainCoefficient);
            sum += (value - q1 - q2) * 2.8f;
        }
        else
            murmur = value;
    }
    return murmur;
}

void HalvenorEngine::playHum(const BlockPlan& p, float& sum) noexcept
{
    dsp::glide(hum.gain, p.humTarget, p.c45);
    if (hum.gain > 1e-4)
    {
        hum.phase += 120.0 / fs;
        if (hum.phase >= 1.0)
            hum.phase -= 1.0;
        const float noise = 2.0f * uniformHash(key(hum.counter, 0x88A5E301u)) - 1.0f;
        hum.counter += 1;
        dsp::glide(hum.smooth, noise, 0.02f);
        sum += (0.35f * std::sin(kTwoPi * static_cast<float>(hum.phase)) + 0.9f * hum.smooth) *
               static_cast<float>(hum.gain);
    }
}

HalvenorEngine::Reverb HalvenorEngine::openLines() noexcept
{
    const auto open = [](Line& line)
    { return Running{line.samples.cursor(), line.nominal, static_cast<float>(line.samples.size() - 2)}; };
    return {open(pre), open(d1), open(d2), open(d3), open(d4), open(a1),
            open(l1),  open(l2), open(a2), open(r1), open(r2)};
}

void HalvenorEngine::closeLines(const Reverb& lines) noexcept
{
    using Pair = std::pair<Line*, const Running*>;
    for (const auto& [line, running] :
         {Pair{&pre, &lines.pre}, Pair{&d1, &lines.d1}, Pair{&d2, &lines.d2}, Pair{&d3, &lines.d3},
          Pair{&d4, &lines.d4}, Pair{&a1, &lines.a1}, Pair{&l1, &lines.l1}, Pair{&l2, &lines.l2},
          Pair{&a2, &lines.a2}, Pair{&r1, &lines.r1}, Pair{&r2, &lines.r2}})
        line->samples.keep(running->cursor);
}

float HalvenorEngine::diffuseInput(Reverb& lines, float x) noexcept
{
    lines.pre.push(x);
    float d = lines.pre.behindNewest(
        static_cast<float>(std::min(preDelay, static_cast<double>(lines.pre.cursor.size - 4))));
    using Stage = std::pair<Running*, float>;
    for (const auto& [line, gain] : {Stage{&lines.d1, 0.75f}, Stage{&lines.d2, 0.75f}, Stage{&lines.d3, 0.625f},
                                     Stage{&lines.d4, 0.625f}})
    {
        const float y = line->oldest() - gain * d;
        line->push(flushed(d + gain * y));
        d = y;
    }
    return d;
}

HalvenorEngine::TankOut HalvenorEngine::runTank(Reverb& lines, const BlockPlan& p, float d) noexcept
{
    const float g = p.g, cd = p.cd;
    const auto s = static_cast<float>(size);
    const auto at = [s](const Running& line) { return std::max(8.0f, line.nominal * s); };
    // Every tank read reaches 8 samples back or more, never the slot this sample's push fills: a line is read
    // before its push.
    const auto read = [&at](const Running& line) { return line.behindNext(at(line)); };
    // One half of the tank: the other half's end fed back with the input, an all-pass, a line, the damping and a
    // second line. The left half is fed by the right's end, the right by the left's.
    const auto half = [&](float fed, Running& allpass, Running& first, Running& second, float& damp)
    {
        const float in = fed * g + d;
        const float y = read(allpass) + 0.7f * in;
        allpass.push(flushed(in - 0.7f * y));
        const float z = read(first);
        first.push(y);
        dsp::glide(damp, z, cd);
        second.push(flushed(softLimit(damp * g)));
    };
    const float leftEnd = read(lines.l2);
    half(read(lines.r2), lines.a1, lines.l1, lines.l2, dampL);
    half(leftEnd, lines.a2, lines.r1, lines.r2, dampR);

    const auto tap = [s](const Running& line, float f)
    { return line.behindNext(std::max(4.0f, f * line.nominal * s)); };
    TankOut out;
    out.left = 0.6f * (tap(lines.r2, 0.89f) + tap(lines.l2, 0.71f) + tap(lines.l1, 0.23f) - tap(lines.r1, 0.41f));
    out.right = 0.6f * (tap(lines.l2, 0.89f) + tap(lines.r2, 0.71f) + tap(lines.r1, 0.23f) - tap(lines.l1, 0.41f));
    dsp::glide(tail, (out.left * out.left + out.right * out.right) * 0.5f, p.c25);
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// The block

void HalvenorEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n < 1 || !prepared || a1.samples.size() == 0)
        return;

    const BlockPlan plan = planBlock();
    const BusySlots work = busySlots(plan, n);
    Reverb lines = openLines();

    for (int i = 0; i < n; ++i)
    {
        // The processor has already zeroed non-finite input; an engine driven directly is kept as safe.
        const float x = std::isfinite(inL[i]) ? inL[i] : 0.0f;
        const float xr = std::isfinite(inR[i]) ? inR[i] : 0.0f;

        glideControls(plan, x);
        followPhrase(plan);
        countFreebird();
        followRain(plan);

        // The bar noises and the crowd, then the beds and the hum: everything the tank does not reverberate.
        float sum = playBusyNoises(work);
        sum += renderApplause();
        sum += renderSlowClapper(plan.venue);
        sum += renderSign(plan.venue, plan.signLevel);
        const float murmur = playBeds(plan, sum);
        playHum(plan, sum);

        const TankOut tank = runTank(lines, plan, diffuseInput(lines, x));

        const float noises = murmur + sum * plan.ng;
        const float wetL = softClipWet(plan.wg * 1.55f * tank.left + noises);
        const float wetR = softClipWet(plan.wg * 1.55f * tank.right + noises);
        const auto dry = static_cast<float>(std::sqrt(1.0 - mixSmoothed));
        const auto wet = static_cast<float>(std::sqrt(mixSmoothed));
        outL[i] = x * dry + wetL * wet;
        outR[i] = xr * dry + wetR * wet;
    }

    closeLines(lines);

    if (!std::isfinite(tail))
        tail = 0.0f;
    readings.venue.store(plan.venue, std::memory_order_relaxed);
    readings.tailEnergy.store(tail, std::memory_order_relaxed);
    readings.signPos.store(sign.pos, std::memory_order_relaxed);
    readings.signLight.store(sign.light, std::memory_order_relaxed);
}

} // namespace tolvane::halvenor
