#include "effects/SecondPlayer.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"
#include "dsp/Smoother.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace tolvane::effects
{
namespace
{
constexpr std::uint32_t kSeedStep = 7919u;
constexpr std::uint32_t kPairSalt = 0x9E3779B9u; // the second stream of the pair starts from seed ^ this
constexpr std::uint32_t kPickStreamStart = 0x47493487u;

// Rows of the pick-to-pick timing (Voss-McCartney pink noise) at the start: a fixed, already-mixed state.
constexpr std::array<float, 8> kPinkStart{1.3418268f,  0.3241913f,  -0.4111991f, 1.6060354f,
                                          -0.3921331f, -0.8076794f, -0.2070915f, -0.1023868f};
constexpr float kPinkScale = 2.8284271f; // sqrt(8): eight unit-variance rows summed back to unit variance

// Automatic performance: default value, and how far it reaches up and down at full wander.
struct Reach
{
    float centre, up, down;
};
constexpr Reach kTimeReach{8.0f, 22.0f, 4.0f};  // 4..30 ms
constexpr Reach kFeelReach{4.0f, 16.0f, 4.0f};  // 0..20 ms
constexpr Reach kTuneReach{5.0f, 15.0f, 5.0f};  // 0..20 cents
constexpr Reach kAttackReach{1.2f, 4.8f, 1.2f}; // 0..6 dB
constexpr float kHandReachDb = 12.0f;

// Pick timing and read-head limits.
constexpr float kShortestPickDelayMs = 4.0f;
constexpr float kLongestPickDelayMs = 45.0f;
constexpr float kFeelRoom = 2.5f;         // the pick delay stays within time + 2.5 x feel
constexpr float kLeadInSeconds = 0.0013f; // a new read starts at least this long before the pick began
constexpr float kClearanceSeconds = 0.0003f;
constexpr float kLeastSlackSeconds = 0.0005f;
constexpr float kVoiceFadeSeconds = 0.004f;
constexpr float kShortestDelaySeconds = 0.001f;
constexpr float kLongestDelaySeconds = 0.08f;
constexpr float kStopSpeedingUpSeconds = 0.003f;
constexpr float kStopSlowingDownSeconds = 0.078f;
constexpr float kOnsetShare = 0.2f; // a pick began where the envelope first rose 20% of the way to its peak
constexpr float kCentsLimit = 12.0f;
constexpr float kAttackLimitDb = 18.0f;

// Pickup tone: the guitar's own pickup resonance and where the setting moves it.
constexpr double kPickupHz = 3200.0;
constexpr double kPickupQ = 1.5;
constexpr double kHighestResonanceShare = 0.45; // of the sample rate
constexpr int kRedesignEvery = 16;

/** Advances the stream `x` one xorshift step and returns the new state. */
std::uint32_t xorshift(std::uint32_t& x) noexcept
{
    x = tolvane::dsp::xorshift32(x);
    return x;
}

/** Uniform in (-1, 1) from the top 24 bits (worked out exactly, then rounded once). */
float uniformSigned(std::uint32_t x) noexcept
{
    return static_cast<float>((static_cast<double>(x >> 8) + 0.5) * 0x1p-23 - 1.0);
}

/** Uniform in (0, 1) from the top 24 bits. */
float uniformUnit(std::uint32_t x) noexcept
{
    return static_cast<float>((static_cast<double>(x >> 8) + 0.5) * 0x1p-24);
}

float gaussian(std::uint32_t& state) noexcept
{
    const float u1 = uniformUnit(xorshift(state));
    const float u2 = uniformUnit(xorshift(state));
    return std::sqrt(-2.0f * std::log(u1)) * std::cos(2.0f * std::numbers::pi_v<float> * u2);
}

float smoothstep(float x) noexcept
{
    return x * x * (3.0f - 2.0f * x);
}

std::int32_t periodFrom(std::uint32_t x, const SecondPlayer::WanderUnit& unit, float fs) noexcept
{
    const float seconds = unit.shortest + (unit.longest - unit.shortest) * (0.5f * uniformSigned(x) + 0.5f);
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(fs * seconds));
}

float reach(const Reach& r, float amount, float z) noexcept
{
    return r.centre + amount * z * (z >= 0.0f ? r.up : r.down);
}

/** The rise and fall of the pick detector's fast and slow envelopes. */
struct DetectorCoefficients
{
    float fastRise, fastFall, slowRise, slowFall;
};

/** One sample through the detector: the high pass, then a fast envelope against a slow one. */
inline void detect(const DetectorCoefficients& c,
                   tolvane::dsp::Biquad<float>& highPass,
                   float x,
                   float& fast,
                   float& slow) noexcept
{
    const float y = highPass.process(x);
    const float level = std::fabs(y);
    fast = level + (fast - level) * (level > fast ? c.fastRise : c.fastFall);
    slow = fast + (slow - fast) * (fast > slow ? c.slowRise : c.slowFall);
}

float finiteOr(float v, float fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}
} // namespace

std::uint32_t SecondPlayer::seedForInstance(std::uint32_t instancesBefore) noexcept
{
    const std::uint32_t s = kFirstSeed + kSeedStep * instancesBefore; // unsigned: wraps modulo 2^32
    return s != 0 ? s : 1u;
}

float SecondPlayer::WanderUnit::value() const noexcept
{
    const float t = static_cast<float>(counter) / static_cast<float>(std::max<std::int32_t>(1, period));
    return current + (target - current) * smoothstep(t);
}

float SecondPlayer::rate() const noexcept
{
    return static_cast<float>(tolvane::dsp::usableRate(sampleRate));
}

void SecondPlayer::resetWander() noexcept
{
    const float fs = rate();
    for (int j = 0; j < kUnits; ++j)
    {
        WanderUnit& u = units[static_cast<std::size_t>(j)];
        u.shortest = j == 0 ? 1.5f : 2.0f;
        u.longest = j == 0 ? 4.0f : 6.0f;
        u.current = 0.0f;
        u.counter = 0;
    }

    // Stream A draws units 0, 1 and 2 in turn (target, then period)...
    std::uint32_t a = seed != 0 ? seed : 1u;
    for (int j = 0; j < 3; ++j)
    {
        units[j].target = uniformSigned(xorshift(a));
        units[j].period = periodFrom(xorshift(a), units[j], fs);
    }

    // ...then two streams stepped side by side draw units 3 and 4 (first) and 5 and 6 (second).
    std::uint32_t b = seed ^ kPairSalt;
    if (b == 0)
        b = 1;
    for (int pair = 0; pair < 2; ++pair)
    {
        WanderUnit& first = units[static_cast<std::size_t>(3 + pair)];
        WanderUnit& second = units[static_cast<std::size_t>(5 + pair)];
        first.target = uniformSigned(xorshift(a));
        second.target = uniformSigned(xorshift(b));
        first.period = periodFrom(xorshift(a), first, fs);
        second.period = periodFrom(xorshift(b), second, fs);
    }
    rngA = a;
    rngB = b;

    timeGliding = false;
    effTime = settingTime();
}

SecondPlayer::Automatic SecondPlayer::automatic() const noexcept
{
    const float shared = units[0].value();
    std::array<float, kUnits> z{};
    for (int j = 1; j < kUnits; ++j)
        z[static_cast<std::size_t>(j)] =
            std::clamp(0.75f * shared + 0.5f * units[static_cast<std::size_t>(j)].value(), -1.0f, 1.0f);
    const float a = wanderAmount;
    return Automatic{reach(kTimeReach, a, z[1]),   reach(kFeelReach, a, z[2]), reach(kTuneReach, a, z[3]),
                     reach(kAttackReach, a, z[4]), kHandReachDb * a * z[5],    a * z[6]};
}

float SecondPlayer::settingTime() const noexcept
{
    return wanderAmount > 0.0f ? automatic().time : offsetMs;
}

void SecondPlayer::prepare()
{
    const float fs = rate();
    const auto envelope = [fs](float ms) { return std::exp(-1.0f / (ms * 0.001f * fs)); };
    fastRise = envelope(fastRiseMs);
    fastFall = envelope(fastFallMs);
    slowRise = envelope(slowRiseMs);
    slowFall = envelope(slowFallMs);
    floorLevel = std::pow(10.0f, floorDb / 20.0f);

    // Audio-EQ-cookbook high pass with alpha = sin(w) / 1.4142137 (Q just under 1/sqrt 2).
    const auto hp = tolvane::dsp::Biquad<double>::highPass(fs, highPassHz, 1.4142137 / 2.0);
    detectorHighPass.b0 = static_cast<float>(hp.b0);
    detectorHighPass.b1 = static_cast<float>(hp.b1);
    detectorHighPass.b2 = static_cast<float>(hp.b2);
    detectorHighPass.a1 = static_cast<float>(hp.a1);
    detectorHighPass.a2 = static_cast<float>(hp.a2);

    rateGlide = 1.0f - std::exp(-1.0f / (0.03f * fs));
    pinkRows = kPinkStart;
    rngC = kPickStreamStart;
    onsetCount = 0;
    pickDelayMs = 0.0f;
    history.clear();
    delayLine.clear();
    prepared = true;
    resetDetector();
    written = 0;

    resetWander();
    resetVoices();

    tone.smoothing = 1.0f - std::exp(-1.0f / (0.25f * fs));
    tone.powerCoefficient = 1.0 - std::exp(-1.0 / (0.4 * fs));
    tone.gainCoefficient = 1.0f - std::exp(-1.0f / (0.06f * fs));
    tone.dryWeighting.design(fs);
    tone.wetWeighting.design(fs);
    tone.smoothed = 0.0f;
    restPickup(tone);
    chunkStep();
}

void SecondPlayer::resetDetector() noexcept
{
    detectorHighPass.reset();
    fastEnv = slowEnv = 0.0f;
    holdOff = 0;
    history.clear();
}

void SecondPlayer::resetVoices() noexcept
{
    const float delay = settingTime() * 0.001f * rate();
    voices[0] = Voice{-delay, 1.0f, 1.0f, 1.0f};
    voices[1] = voices[0];
    current = 0;
    fadeRemaining = 0;
    fadeLength = 1;
}

void SecondPlayer::blockStep(int numSamples) noexcept
{
    const bool automaticMode = wanderAmount > 0.0f;
    const float target = automaticMode ? automatic().time : offsetMs;
    if (!automaticMode && !timeGliding)
    {
        effTime = target;
        return;
    }
    tolvane::dsp::glide(effTime, target, 1.0f - std::exp(-static_cast<float>(numSamples) / (0.25f * rate())));
    timeGliding = true;
    if (!automaticMode && std::fabs(target - effTime) < 0.01f)
    {
        effTime = target;
        timeGliding = false;
    }
}

void SecondPlayer::chunkStep() noexcept
{
    const bool automaticMode = wanderAmount > 0.0f;
    const Automatic a = automaticMode ? automatic() : Automatic{};
    effHand = std::clamp(finiteOr(automaticMode ? a.hand : hand, 0.0f), -12.0f, 12.0f);
    effPickup = std::clamp(finiteOr(automaticMode ? a.pickup : pickup, 0.0f), -1.0f, 1.0f);
}

SecondPlayer::HeadLimits SecondPlayer::headLimits(float fs) const noexcept
{
    return HeadLimits{-kLongestDelaySeconds * fs, -kShortestDelaySeconds * fs, kStopSpeedingUpSeconds * fs,
                      kStopSlowingDownSeconds * fs};
}

void SecondPlayer::advanceWander(float fs) noexcept
{
    for (int j = 0; j < kUnits; ++j)
    {
        WanderUnit& u = units[static_cast<std::size_t>(j)];
        if (++u.counter < u.period)
            continue;
        std::uint32_t& stream = j < 5 ? rngA : rngB;
        u.current = u.value();
        u.target = uniformSigned(xorshift(stream));
        u.period = periodFrom(xorshift(stream), u, fs);
        u.counter = 0;
    }
}

int SecondPlayer::wanderCalm() const noexcept
{
    std::int32_t calm = std::numeric_limits<std::int32_t>::max();
    for (const WanderUnit& u : units)
        calm = std::min(calm, u.period - 1 - u.counter);
    return std::max<std::int32_t>(0, calm);
}

void SecondPlayer::skipWander(int samples) noexcept
{
    for (WanderUnit& u : units)
        u.counter += samples;
}

float SecondPlayer::processSample(float x) noexcept
{
    float y = 0.0f;
    playBlock(&x, &y, 1);
    return y;
}

void SecondPlayer::listen(float x) noexcept
{
    listenBlock(&x, 1);
}

inline void SecondPlayer::moveHead(Voice& v, float glideBy, const HeadLimits& limits) noexcept
{
    // A detuned head drifts in delay; it stops drifting near the shortest and longest delays.
    const float delay = -v.offset;
    const bool tooShort = v.targetRate > 1.0f && delay < limits.stopSpeedingUp;
    const bool tooLong = v.targetRate < 1.0f && delay > limits.stopSlowingDown;
    const float wanted = tooShort || tooLong ? 1.0f : v.targetRate;
    tolvane::dsp::glideAndLand(v.rate, wanted, glideBy, 0.0f);
    v.offset = std::clamp(v.offset + v.rate - 1.0f, limits.longest, limits.shortest);
}

void SecondPlayer::listenBlock(const float* x, int n) noexcept
{
    runBlock<false>(x, nullptr, n);
}

void SecondPlayer::playBlock(const float* x, float* out, int n) noexcept
{
    if (!prepared)
    {
        std::fill_n(out, std::max(0, n), 0.0f);
        return;
    }
    runBlock<true>(x, out, n);
}

template <bool Heard>
void SecondPlayer::runBlock(const float* x, float* out, int n) noexcept
{
    if (!prepared)
        return;
    const float fs = rate();
    const HeadLimits limits = headLimits(fs);

    // The detector and the heads run on copies: a store into the delay line, the history or the output could
    // otherwise be taken to change their state or coefficients, and reloads them every sample. A pick sees the
    // state written back, and the heads it sets are taken up again.
    const DetectorCoefficients c{fastRise, fastFall, slowRise, slowFall};
    const float ratio = onsetRatio, floorAt = floorLevel, glideBy = rateGlide;
    tolvane::dsp::Biquad<float> highPass = detectorHighPass;
    float fast = fastEnv, slow = slowEnv;
    Voice playing = voices[static_cast<std::size_t>(current)];
    Voice leaving = voices[static_cast<std::size_t>(current ^ 1)];
    std::int32_t fading = fadeRemaining;
    const auto keepHeads = [&]
    {
        voices[static_cast<std::size_t>(current)] = playing;
        voices[static_cast<std::size_t>(current ^ 1)] = leaving;
        fadeRemaining = fading;
    };
    auto& line = delayLine;
    auto& recent = history;

    // Between the wander's segment ends its counters only count: they are moved on in one go when a segment
    // ends, a pick reads them, or the block is over.
    int calm = wanderCalm();
    int uncounted = 0;
    for (int i = 0; i < n; ++i)
    {
        if (calm > 0)
        {
            --calm;
            ++uncounted;
        }
        else
        {
            skipWander(uncounted);
            uncounted = 0;
            advanceWander(fs);
            calm = wanderCalm();
        }
        const float in = x[i];
        const std::uint64_t w = written;
        line[w] = in;
        detect(c, highPass, in, fast, slow);
        recent[w] = fast;
        if (holdOff > 0)
        {
            --holdOff;
        }
        else if (fast > ratio * slow && fast > floorAt)
        {
            skipWander(uncounted);
            uncounted = 0;
            detectorHighPass = highPass;
            fastEnv = fast;
            slowEnv = slow;
            keepHeads();
            onPick(fast, slow);
            playing = voices[static_cast<std::size_t>(current)];
            leaving = voices[static_cast<std::size_t>(current ^ 1)];
            fading = fadeRemaining;
        }
        written = w + 1;
        // Read against the sample just written: an offset of -d samples is a delay of d samples.
        const float y = render<Heard>(w, limits, glideBy, playing, leaving, fading);
        if constexpr (Heard)
            out[i] = y;
    }
    skipWander(uncounted);
    detectorHighPass = highPass;
    fastEnv = fast;
    slowEnv = slow;
    keepHeads();
}

void SecondPlayer::onPick(float fast, float slow) noexcept
{
    const float fs = rate();
    holdOff = static_cast<std::int32_t>(holdMs * 0.001f * fs);

    // Pink timing: row r is renewed every 2^r picks, so the timing error wanders with a 1/f spectrum.
    const std::uint32_t count = onsetCount++;
    const int row = std::min(std::countr_zero(count + 1u), 7);
    pinkRows[static_cast<std::size_t>(row)] = gaussian(rngC);
    float pink = 0.0f;
    for (float r : pinkRows)
        pink += r;
    pink /= kPinkScale;

    float time = offsetMs, feel = spreadMs, tune = detuneCents, attack = levelDb;
    if (wanderAmount > 0.0f)
    {
        const Automatic a = automatic();
        time = a.time;
        feel = a.feel;
        tune = a.tune;
        attack = a.attack;
    }

    const float wanted = time + feel * pink;
    const float upper = std::min(kLongestPickDelayMs, std::max(kShortestPickDelayMs, time + kFeelRoom * feel));
    const float delayMs = wanted < kShortestPickDelayMs ? kShortestPickDelayMs : std::min(upper, wanted);
    pickDelayMs = delayMs;

    const float centsLimit = tune <= 14.0f ? kCentsLimit : kCentsLimit + 6.0f * (tune - 14.0f);
    const float cents = std::clamp(gaussian(rngC) * tune, -centsLimit, centsLimit);
    const float attackDb = std::clamp(gaussian(rngC) * attack, -kAttackLimitDb, kAttackLimitDb);
    const float targetRate = std::exp2(cents / 1200.0f);
    const float gain = std::pow(10.0f, attackDb / 20.0f);

    // How far back the pick began: the run of envelope values above 20% of the way from the floor of the
    // two envelopes to the fast one.
    const float base = std::min(fast, slow);
    const float threshold = base + kOnsetShare * (fast - base);
    int since = 0;
    while (since < history.kMask && history[written - static_cast<std::uint64_t>(since)] > threshold)
        ++since;

    const float k = static_cast<float>(since);
    const float candidate = std::max(k + kLeadInSeconds * fs, delayMs * 0.001f * fs);
    Voice& playing = voices[static_cast<std::size_t>(current)];
    const float slack = std::min(candidate, -playing.offset) - k - kClearanceSeconds * fs;

    if (slack < kLeastSlackSeconds * fs)
    {
        // No room to restart before the old head reaches the pick: the playing head just takes the new feel.
        playing.targetRate = targetRate;
        playing.gain = gain;
        return;
    }
    current ^= 1;
    voices[static_cast<std::size_t>(current)] = Voice{-candidate, 1.0f, targetRate, gain};
    fadeLength = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::min(kVoiceFadeSeconds * fs, slack)));
    fadeRemaining = fadeLength;
}

template <bool Heard>
inline float SecondPlayer::render(std::uint64_t w, const HeadLimits& limits, float glideBy, Voice& playing,
                                  Voice& leaving, std::int32_t& fading) noexcept
{
    // One head's sample, weighted by the fade, and its drift. Called on each head by name, so that the heads of a
    // block stay in registers.
    const auto voice = [&](Voice& v, bool isCurrent)
    {
        // Catmull-Rom interpolation at w + offset.
        float value = 0.0f;
        if constexpr (Heard)
        {
            const float whole = std::floor(v.offset);
            const float f = v.offset - whole;
            const std::uint64_t i = w + static_cast<std::uint64_t>(static_cast<std::int64_t>(whole));
            const auto& line = delayLine;
            const float ym1 = line[i - 1];
            const float y0 = line[i];
            const float y1 = line[i + 1];
            const float y2 = line[i + 2];
            const float c1 = 0.5f * (y1 - ym1);
            const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
            value = ((c3 * f + c2) * f + c1) * f + y0;
        }

        moveHead(v, glideBy, limits);

        if constexpr (Heard)
        {
            // Listening only moves the heads: the weights matter only for a sample that is heard.
            float weight = 1.0f;
            if (fading > 0)
            {
                const float share = static_cast<float>(fading) / static_cast<float>(fadeLength);
                weight = isCurrent ? 1.0f - share : share;
            }
            return value * v.gain * weight;
        }
        return 0.0f;
    };

    float out = voice(playing, true);
    if (fading > 0)
    {
        out += voice(leaving, false);
        --fading;
    }
    return out;
}

void SecondPlayer::restPickup(PickupFilter& filter) noexcept
{
    filter.active = false;
    filter.designedFor = 0.0f;
    filter.counter = 0;
    filter.section = {};
    filter.dryWeighting.clear();
    filter.wetWeighting.clear();
    filter.dryPower = filter.wetPower = 0.0;
    filter.gain = 1.0f;
}

void SecondPlayer::designPickup(PickupFilter& filter, float setting) const noexcept
{
    filter.designedFor = setting;
    if (setting == 0.0f)
    {
        filter.section.setCoefficients({});
        return;
    }

    // Moves the pickup's resonance (3200 Hz, Q 1.5) to (fc, Q): darker and softer below 0, brighter and
    // peakier above; unity at 0 Hz. Bilinear transform of the analogue ratio, prewarped at both corners.
    const double fs = rate();
    const double s = std::fabs(setting);
    const double fc = setting < 0.0f ? kPickupHz * std::pow(0.625, s) : kPickupHz * std::pow(1.5625, s);
    const double q = setting < 0.0f ? 1.5 - 0.5 * s : 1.5 + 1.5 * s;
    const double highest = kHighestResonanceShare * fs;
    const double w0 = 2.0 * fs * std::tan(std::numbers::pi * std::min(kPickupHz, highest) / fs);
    const double w1 = 2.0 * fs * std::tan(std::numbers::pi * std::min(fc, highest) / fs);
    const double g = (w1 * w1) / (w0 * w0);
    filter.section.setCoefficients(tolvane::dsp::Biquad<float>::bilinear(
        1.0, w0 / kPickupQ, w0 * w0, 1.0, w1 / q, w1 * w1, 2.0 * fs, g));
}

void SecondPlayer::jumpPickup() noexcept
{
    tone.smoothed = effPickup;
    if (effPickup == 0.0f)
    {
        restPickup(tone);
        return;
    }
    tone.active = true;
    if (tone.designedFor != effPickup)
        designPickup(tone, effPickup);
}

inline float SecondPlayer::pickupStep(PickupFilter& t, float target, float p) const noexcept
{
    if (target == 0.0f && !t.active)
        return p;

    bool reached = false;
    if (t.smoothed != target)
    {
        tolvane::dsp::glideAndLand(t.smoothed, target, t.smoothing, 1e-4f);
        reached = t.smoothed == target;
    }

    if (target == 0.0f && t.smoothed == 0.0f && std::fabs(t.gain - 1.0f) < 1e-4f)
    {
        restPickup(t);
        return p;
    }
    t.active = true;

    if (++t.counter >= kRedesignEvery || reached)
    {
        t.counter = 0;
        if (t.designedFor != t.smoothed && (std::fabs(t.smoothed - t.designedFor) > 1e-4f || t.smoothed == target))
            designPickup(t, t.smoothed);
    }

    const float q = t.section.process(p);

    // Loudness compensation: the pickup changes the tone, not the K-weighted loudness.
    const double kp = t.dryWeighting.process(p);
    const double kq = t.wetWeighting.process(q);
    tolvane::dsp::glide(t.dryPower, kp * kp, t.powerCoefficient);
    tolvane::dsp::glide(t.wetPower, kq * kq, t.powerCoefficient);
    float gainTarget = t.gain;
    if (target == 0.0f && t.smoothed == 0.0f)
        gainTarget = 1.0f;
    else if (t.dryPower > 1e-9 && t.wetPower > 1e-12)
        gainTarget = std::clamp(static_cast<float>(std::sqrt(t.dryPower / t.wetPower)), 0.5f, 2.0f);
    tolvane::dsp::glideAndLand(t.gain, gainTarget, t.gainCoefficient, 0.0f);

    const float out = q * t.gain;
    if (!std::isfinite(out) || !t.section.isFinite() || !std::isfinite(t.dryPower) ||
        !std::isfinite(t.wetPower) || !std::isfinite(t.gain) || !t.dryWeighting.isFinite() ||
        !t.wetWeighting.isFinite())
    {
        const float setting = std::isfinite(t.smoothed) ? t.smoothed : 0.0f;
        restPickup(t);
        t.smoothed = setting;
        t.active = setting != 0.0f;
        designPickup(t, setting);
        return 0.0f;
    }
    return out;
}

float SecondPlayer::pickupTone(float p) noexcept
{
    return pickupStep(tone, effPickup, p);
}

void SecondPlayer::pickupToneBlock(float* samples, int n) noexcept
{
    if (effPickup == 0.0f && !tone.active)
        return;
    // The filter runs on a copy: every store into `samples` could otherwise be taken to change its state, and
    // the state would go through memory on every sample.
    PickupFilter t = tone;
    const float target = effPickup;
    for (int i = 0; i < n; ++i)
        samples[i] = pickupStep(t, target, samples[i]);
    tone = t;
}

void SecondPlayer::recoverNonFinite() noexcept
{
    if (!detectorHighPass.isFinite() || !std::isfinite(fastEnv) || !std::isfinite(slowEnv))
        resetDetector();

    bool voicesFinite = true;
    for (const Voice& v : voices)
        voicesFinite = voicesFinite && std::isfinite(v.offset) && std::isfinite(v.rate) &&
                       std::isfinite(v.targetRate) && std::isfinite(v.gain);
    if (!voicesFinite)
        restartAfterNonFiniteVoice();
}

void SecondPlayer::restartAfterNonFiniteVoice() noexcept
{
    fastEnv = slowEnv = 0.0f;
    holdOff = 0;
    onsetCount = 0;
    history.clear();
    delayLine.clear();
    written = 0;
    resetWander();
    resetVoices();
    chunkStep();
}

} // namespace tolvane::effects
