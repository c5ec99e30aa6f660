#include "plugins/brollen/BrollenEngine.h"

#include "dsp/OnePole.h"
#include "dsp/Phasor.h"
#include "dsp/Smoother.h"
#include "dsp/Tanh.h"
#include "dsp/Xorshift.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brollen
{
namespace
{
using tolvane::dsp::knob;

constexpr float kPi = std::numbers::pi_v<float>;
/** ln(1000): the envelope falls by this many nepers in a release time, -60 dB. */
constexpr float kSixtyDb = 6.9077554f;
/** Kill dry lifts the pad by this much at full ramp: the float difference 1.234 - 1. */
constexpr float kKillLift = 0.23399997f;
/** The sums' fixed make-up (the float nearest 1.41421, not the square root of two). */
constexpr float kMakeUp = 1.41421f;

constexpr std::array<float, 3> kSpread{0.0f, 0.75f, 1.0f}; // by width
constexpr std::array<float, 3> kDepth{0.0f, 0.01f, 0.006f}; // by motion

std::size_t at(std::uint64_t i) noexcept
{
    return static_cast<std::size_t>(i);
}
} // namespace

float BrollenEngine::releaseSeconds(int style) noexcept
{
    return style == calando ? 6.0f : style == niente ? 10.0f : 1.0f;
}

float BrollenEngine::grainSeconds(float sustainValue) noexcept
{
    return 0.15f + 0.27f * knob(sustainValue);
}

float BrollenEngine::spawnInterval(float sustainValue) noexcept
{
    const float r = knob(sustainValue);
    return (0.15f + 0.27f * r) / (6.0f + 10.0f * r);
}

int BrollenEngine::grainLimit(float sustainValue) noexcept
{
    return static_cast<int>(std::lround(10.0f * knob(sustainValue))) + 6;
}

void BrollenEngine::prepare(double sampleRate, int)
{
    // A rate at or below 0 would make the tide's step infinite and the swell NaN: such a host gets 48 kHz.
    fs = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    cap = static_cast<std::uint64_t>(std::max(fs, 1.0f));
    ring.assign(at(cap), 0.0f);
    source.assign(at(cap), 0.0f);
    reset();
}

void BrollenEngine::clearSlots() noexcept
{
    slots.fill(Grain{});
}

void BrollenEngine::reset() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(source.begin(), source.end(), 0.0f);
    available = writeIndex = filled = origin = 0;
    clearSlots();
    frozen = releasing = lastFreeze = false;
    env = spawnClock = 0.0f;
    toneState.fill(0.0f);
    rng = kSeed;
    tidePos = 0.0f;
    mixCoeff = 1.0f - std::exp(-1.0f / (0.02f * fs));
    killStep = 1.0f / (0.02f * fs);
    mixSnap = killSnap = true;
    mixCurrent = killCurrent = killTarget = 0.0f;
    cachedMix = -1.0f;
    wetG = 0.0f;
    dryG = 1.0f;
}

float BrollenEngine::draw() noexcept
{
    rng = tolvane::dsp::xorshift32(rng);
    return static_cast<float>(rng >> 8) * (1.0f / 16777216.0f);
}

int BrollenEngine::activeGrains() const noexcept
{
    return static_cast<int>(std::count_if(slots.begin(), slots.end(), [](const Grain& s) { return s.active; }));
}

void BrollenEngine::freezeEdge() noexcept
{
    const bool f = knobs.freeze;
    if (f != lastFreeze && f != frozen)
    {
        frozen = f;
        if (f)
        {
            releasing = false;
            origin = (cap - filled + writeIndex) % cap;
            std::copy(ring.begin(), ring.end(), source.begin());
            available = std::min(filled, cap);
            spawnClock = 0.0f;
            clearSlots();
            const int burst = grainLimit(knobs.sustain);
            for (int i = 0; i < burst; ++i)
                spawnGrain(static_cast<float>(i) / static_cast<float>(burst));
        }
        else
            releasing = env > 0.0001f;
    }
    lastFreeze = f;
}

void BrollenEngine::scheduleGrains() noexcept
{
    spawnClock += 1.0f / fs;
    if (spawnClock < spawnInterval(knobs.sustain))
        return;
    spawnClock = 0.0f;
    if (activeGrains() >= grainLimit(knobs.sustain))
        return;
    spawnGrain(draw());
}

void BrollenEngine::spawnGrain(float position) noexcept
{
    // The first free slot, else the quietest grain (the first of equals) gives way.
    Grain* slot = nullptr;
    for (auto& s : slots)
        if (!s.active)
        {
            slot = &s;
            break;
        }
    if (slot == nullptr)
    {
        slot = &slots[0];
        for (auto& s : slots)
            if (s.gain < slot->gain)
                slot = &s;
    }

    const double most = available >= 2 ? static_cast<double>(available - 2) : 0.0;
    auto length = static_cast<std::uint64_t>(
        std::min(static_cast<double>(grainSeconds(knobs.sustain)) * static_cast<double>(fs), most));
    if (length < 8)
        length = std::min<std::uint64_t>(available, 8);

    // Averaging the place asked for with a random one makes starts near the middle of the second likelier.
    const float v = draw();
    const std::uint64_t span = available - std::min(length, available);
    std::uint64_t offset = 0;
    if (span > 0)
    {
        const float spot = ((position + v) / 2.0f) * static_cast<float>(span);
        offset = static_cast<std::uint64_t>(std::max(spot, 0.0f)) % span;
    }

    slot->length = length;
    slot->inverseLength = length > 0 ? 1.0 / static_cast<double>(length) : 0.0;
    slot->start = (offset + origin) % cap;
    slot->gain = 0.7f + 0.3f * draw();
    slot->position = 0.0;

    const int w = std::clamp(static_cast<int>(knobs.width), 0, 2);
    const int m = std::clamp(static_cast<int>(knobs.motion), 0, 2);
    const float depth = w == vast ? std::max(kDepth[at(static_cast<std::uint64_t>(m))], 0.003f)
                                  : kDepth[at(static_cast<std::uint64_t>(m))];
    const float spread = kSpread[at(static_cast<std::uint64_t>(w))];
    const float angle = (kPi / 4.0f) * (1.0f + (2.0f * draw() - 1.0f) * spread);
    slot->leftGain = std::cos(angle);
    slot->rightGain = std::sin(angle);
    slot->rate = static_cast<double>(1.0f + (2.0f * draw() - 1.0f) * depth);
    slot->active = true;
}

void BrollenEngine::renderGrains(float& mainL, float& mainR, float& shimmerL, float& shimmerR) noexcept
{
    const float* src = source.data();
    const std::uint64_t size = cap;
    // The value at grain position p of a grain starting at ring index `first`, linearly interpolated. p < length
    // <= capacity and first < capacity, so one subtraction wraps. p is never negative, so its whole part is its
    // truncation (a signed conversion: cheaper, and p stays far below 2^53).
    const auto read = [src, size](std::uint64_t first, double p)
    {
        const auto whole = static_cast<std::int64_t>(p);
        std::uint64_t i = static_cast<std::uint64_t>(whole) + first;
        if (i >= size)
            i -= size;
        const std::uint64_t j = i + 1 == size ? 0 : i + 1;
        const float f = static_cast<float>(p - static_cast<double>(whole));
        return (1.0f - f) * src[at(i)] + f * src[at(j)];
    };

    float ml = 0.0f, mr = 0.0f, sl = 0.0f, sr = 0.0f;
    int n = 0;
    for (auto& s : slots)
    {
        if (!s.active)
            continue;
        const auto len = static_cast<double>(static_cast<std::int64_t>(s.length));
        if (s.position >= len)
        {
            s.active = false;
            continue;
        }
        ++n;
        // The Hann window: 0.5 - 0.5 cos(2 pi x), the cosine being a quarter turn on from the sine.
        const auto ratio = static_cast<float>(s.position * s.inverseLength);
        const float w = 0.5f - 0.5f * tolvane::dsp::Phasor::fastSine(ratio + 0.25f);
        const float wg = w * s.gain;
        const float main = read(s.start, s.position) * wg;
        ml += main * s.leftGain;
        mr += main * s.rightGain;
        // The octave voice reads at twice the speed and stops at the grain's midpoint.
        if (2.0 * s.position < len)
        {
            const float octave = read(s.start, 2.0 * s.position) * wg;
            sl += octave * s.leftGain;
            sr += octave * s.rightGain;
        }
        s.position += s.rate;
    }
    const float scale = (n == 0 ? 3.0f : 3.0f / std::sqrt(static_cast<float>(n))) * kMakeUp;
    mainL = ml * scale;
    mainR = mr * scale;
    shimmerL = sl * scale;
    shimmerR = sr * scale;
}

void BrollenEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    killTarget = knobs.killDry ? 1.0f : 0.0f;
    if (cap == 0)
    {
        // Never prepared: nothing is captured, only the dry path plays.
        const float dry = 1.0f - killTarget;
        for (int i = 0; i < n; ++i)
        {
            const float l = inL[i], r = inR[i];
            outL[i] = l * dry;
            outR[i] = r * dry;
        }
        return;
    }

    freezeEdge();

    if (killSnap)
    {
        killCurrent = killTarget;
        killSnap = false;
        cachedMix = -1.0f;
    }
    const float mixTarget = knob(knobs.mix);
    if (mixSnap)
    {
        mixCurrent = mixTarget;
        mixSnap = false;
    }

    // The block's constants: the three envelope steps, the tide's step and the tone and level factors.
    const float releaseCoeff = std::exp(-kSixtyDb / std::max(releaseSeconds(knobs.release) * fs, 1.0f));
    const float tideStep = 0.07f / fs;
    const float riseTime = std::max(0.005f + 1.995f * knob(knobs.rise), 0.0001f);
    const float riseCoeff = 1.0f - std::exp(-1.0f / (riseTime * fs));
    const float fadeCoeff = 1.0f - std::exp(-1.0f / (0.12f * fs));
    const float t = knob(knobs.tone);
    const float toneCoeff = 0.05f + 0.94f * t * t;
    const float k = knob(knobs.shimmer);
    const float level = 0.45f + 0.55f * knob(knobs.blend);
    const bool tideSwell = knobs.motion == tide;

    for (int i = 0; i < n; ++i)
    {
        const float x = inL[i];
        const float xr = inR[i];

        tidePos += tideStep;
        if (tidePos >= 1.0f)
            tidePos -= 1.0f;
        const bool active = frozen || releasing;

        ring[at(writeIndex)] = x;
        writeIndex = writeIndex + 1 == cap ? 0 : writeIndex + 1;
        if (filled < cap)
            ++filled;

        if (frozen)
            tolvane::dsp::glide(env, 1.0f, riseCoeff);
        else if (releasing)
        {
            env *= releaseCoeff;
            if (env <= 0.001f)
            {
                env = 0.0f;
                releasing = false;
            }
        }
        else
            env -= env * fadeCoeff;

        float wetL = 0.0f, wetR = 0.0f;
        if (env > 0.00001f && available >= 5)
        {
            if (active)
                scheduleGrains();
            float sums[4];
            renderGrains(sums[0], sums[1], sums[2], sums[3]);
            for (std::size_t v = 0; v < 4; ++v)
                tolvane::dsp::glide(toneState[v], sums[v], toneCoeff);
            const float padL = tolvane::dsp::fastTanh(toneState[0] + k * toneState[2]);
            const float padR = tolvane::dsp::fastTanh(toneState[1] + k * toneState[3]);
            float g = level * env;
            if (tideSwell) // cos(2 pi phase), a quarter turn on from the sine
                g *= 0.4f + 0.6f * (0.5f - 0.5f * tolvane::dsp::Phasor::fastSine(tidePos + 0.25f));
            wetL = padL * g;
            wetR = padR * g;
        }
        else if (!active)
            for (auto& s : slots)
                s.active = false;

        tolvane::dsp::glideAndLand(mixCurrent, mixTarget, mixCoeff, 0.0001f);

        bool moved = false;
        if (killCurrent < killTarget)
        {
            killCurrent = std::min(killCurrent + killStep, killTarget);
            moved = true;
        }
        else if (killCurrent > killTarget)
        {
            killCurrent = std::max(killCurrent - killStep, killTarget);
            moved = true;
        }
        if (moved || mixCurrent != cachedMix)
        {
            wetG = mixCurrent * (1.0f + kKillLift * killCurrent);
            dryG = 1.0f - killCurrent;
            cachedMix = mixCurrent;
        }

        outL[i] = x * dryG + wetL * wetG;
        outR[i] = xr * dryG + wetR * wetG;
    }
}

} // namespace brollen
