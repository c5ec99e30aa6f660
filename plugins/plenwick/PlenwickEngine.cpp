#include "plugins/plenwick/PlenwickEngine.h"

#include "dsp/OnePole.h"
#include "dsp/Random.h"
#include "dsp/Recovery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <numbers>

namespace tolvane::plenwick
{

namespace
{

using tolvane::dsp::kHashStep;
using tolvane::dsp::uniformHash;

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

/** One clapper of the crowd: where its beat starts, how fast it claps, where it stands, how its hands ring
    (resonance in rad/s and decay time constant in s, for the sound without the clap recording) and how loud it
    claps. */
struct ClapperSpec
{
    float phase, rate, pan, resonance, decay, loudness;
};

constexpr std::array<ClapperSpec, PlenwickEngine::kClappers> kClapperSpecs{{
    {0.755235612f, 4.14697504f, 0.589052916f, 13981.4775f, 0.0115802279f, 0.839170456f},
    {0.0702955723f, 4.08766794f, 0.260037184f, 14199.168f, 0.00722429715f, 0.740962446f},
    {0.351944566f, 3.41653895f, 0.462858558f, 13037.2266f, 0.0139644789f, 0.927885234f},
    {0.867162824f, 4.13805628f, 0.756283224f, 18503.7891f, 0.00750249764f, 0.953369439f},
    {0.523240983f, 4.55100012f, 0.769655287f, 11346.2246f, 0.0130457794f, 0.734101951f},
    {0.38029474f, 4.05338144f, 0.703630686f, 14049.2363f, 0.0107604675f, 0.73410511f},
    {0.951049805f, 3.91550159f, 0.84016633f, 13477.167f, 0.00765358005f, 0.992427051f},
    {0.457792342f, 3.41751313f, 0.568790674f, 15116.3779f, 0.0135988155f, 0.884103894f},
    {0.752310872f, 3.55333757f, 0.0767003894f, 15235.3115f, 0.0137225986f, 0.824722707f},
    {0.50725925f, 3.94686532f, 0.971910179f, 17960.2363f, 0.00948393531f, 0.889294446f},
    {0.412293732f, 4.36678219f, 0.305958807f, 15345.0605f, 0.00988492463f, 0.914655089f},
    {0.389293194f, 3.73832083f, 0.853471458f, 13095.3799f, 0.0123215504f, 0.91069895f},
    {0.648674369f, 4.79579878f, 0.197544515f, 14560.6631f, 0.0118592968f, 0.990359247f},
    {0.708529711f, 3.54193807f, 0.960323334f, 16759.9336f, 0.0099444408f, 0.864344597f},
    {0.559217691f, 3.79362297f, 0.0254673958f, 17314.1699f, 0.0064676227f, 0.947675645f},
    {0.235287309f, 3.78614378f, 0.773173213f, 11353.4619f, 0.00962238293f, 0.861917913f},
    {0.473016202f, 3.2515285f, 0.757056952f, 13628.792f, 0.00774564361f, 0.930959463f},
    {0.232665658f, 3.4644804f, 0.699928701f, 11603.5479f, 0.010727006f, 0.939798594f},
    {0.919516563f, 4.05105972f, 0.0285789967f, 15718.2568f, 0.0127077624f, 0.817424238f},
    {0.368725598f, 3.89327598f, 0.834993839f, 17702.5293f, 0.00836626999f, 0.794796348f},
    {0.634796262f, 3.92310119f, 0.314331889f, 17038.4121f, 0.0127991438f, 0.788096249f},
    {0.0401681662f, 3.68186951f, 0.712381363f, 14165.4307f, 0.0125745069f, 0.887848675f},
    {0.134039402f, 4.83050728f, 0.668919027f, 14618.4766f, 0.00882341061f, 0.735795557f},
    {0.571453452f, 3.42930651f, 0.679906964f, 16271.9473f, 0.00770327821f, 0.930094123f},
}};

/** exp(-1 / (tau fs)): the factor of "smooth toward v with tau". */
float smoothing(float tau, float fs)
{
    return std::exp(-1.0f / (tau * fs));
}

/** 1 - exp(-2 pi f / fs): a one-pole at f Hz. */
float onePole(float hz, float fs)
{
    return 1.0f - std::exp(-kTwoPi * hz / fs);
}

/** z toward v: the factor applies as z = v + (z - v) c. */
inline float toward(float z, float v, float c) noexcept
{
    return v + (z - v) * c;
}

/** A draw for event counter n with salt s. */
inline float draw(int n, std::uint32_t salt) noexcept
{
    return uniformHash(static_cast<std::uint32_t>(n) * kHashStep + salt);
}

/** Left gain of the pan law (0 left, 1 right); the right gain is `panLeft(1 - q)`. */
inline float panLeft(float q) noexcept
{
    return 0.45f + 0.55f * (1.0f - q);
}
inline float panRight(float q) noexcept
{
    return 0.45f + 0.55f * q;
}

/** Reads a view at p (linear interpolation), the second index wrapping to 0 at the end (a loop). */
inline float readLooped(const SampleView& v, float p) noexcept
{
    const int i = static_cast<int>(p);
    int j = i + 1;
    if (j >= v.length)
        j = 0;
    return v.data[i] + (v.data[j] - v.data[i]) * (p - static_cast<float>(i));
}

/** Reads a view at p where i + 1 is inside the view. */
inline float readAt(const SampleView& v, float p) noexcept
{
    const int i = static_cast<int>(p);
    return v.data[i] + (v.data[i + 1] - v.data[i]) * (p - static_cast<float>(i));
}

inline float advanceLooped(float p, float step, int length) noexcept
{
    p += step;
    while (p >= static_cast<float>(length))
        p -= static_cast<float>(length);
    return p;
}

/** Stores a line value, flushing what is too small to matter to 0. */
inline float flushTiny(float v) noexcept
{
    return std::abs(v) < 1e-20f ? 0.0f : v;
}

/** tanh through one exponential: glibc's tanhf goes through expm1f, several times dearer, and the PA voice needs
    two per sample. Within 1e-7 of tanh (absolute) everywhere. */
inline float tanhByExp(float x) noexcept
{
    const float e = std::exp(2.0f * std::clamp(x, -20.0f, 20.0f));
    return 1.0f - 2.0f / (e + 1.0f);
}

/** The roar's saturation: y - y^3/3 within +-1, +-2/3 beyond. */
inline float saturate(float y) noexcept
{
    if (y > 1.0f)
        return 2.0f / 3.0f;
    if (y < -1.0f)
        return -2.0f / 3.0f;
    return y - y * y * y / 3.0f;
}

/** The encore's limit: unchanged within +-1, then a tanh knee toward +-1.5. */
inline float encoreLimit(float y) noexcept
{
    if (y > 1.0f)
        return 1.0f + 0.5f * std::tanh(y - 1.0f);
    if (y < -1.0f)
        return -1.0f + 0.5f * std::tanh(y + 1.0f);
    return y;
}

/** The last stage: unchanged within +-0.8, then a soft knee toward +-1; a non-finite value becomes 0. */
inline float finalLimit(float y) noexcept
{
    if (!std::isfinite(y))
        return 0.0f;
    const float m = std::abs(y);
    if (m <= 0.8f)
        return y;
    const float k = (m - 0.8f) / 0.2f;
    return std::copysign(0.8f + 0.2f * k / (k + 1.0f), y);
}

} // namespace

float booSqrt(float x) noexcept
{
    if (!(x > 0.0f))
        return 0.0f;
    float d = std::max(1.0f, x);
    for (int i = 0; i < 10; ++i)
        d = (x / d + d) * 0.5f;
    return d;
}

void PlenwickEngine::prepare(double sampleRate, int)
{
    fs = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    cFast = smoothing(0.0025f, fs);
    cSlow = smoothing(0.12f, fs);
    cPeakUp = smoothing(0.001f, fs);
    cPeakDown = smoothing(0.1f, fs);
    cLevel = smoothing(0.025f, fs);
    cPresenceUp = smoothing(0.002f, fs);
    cPresenceDown = smoothing(0.12f, fs);
    cStageUp = smoothing(0.03f, fs);
    cStageDown = smoothing(0.4f, fs);
    cCrowd = smoothing(0.35f, fs);
    cBooLevel = smoothing(0.03f, fs);
    cLoopGain = smoothing(0.08f, fs);
    cEnergy = smoothing(0.05f, fs);
    cEncoreEnergy = smoothing(0.3f, fs);
    holdLength = static_cast<int>(5.0f * fs);
    cPaBand = onePole(1400.0f, fs);
    cPaOut = onePole(2800.0f, fs);
    cBooFilter = onePole(2600.0f, fs);
    cFameUp = 1.0 / (180.0 * fs);
    cFameDown = 1.0 / (45.0 * fs);
    cDamp = onePole(1600.0f, fs);
    cLimitFall = onePole(40.0f, fs);
    cLimitRise = onePole(0.4f, fs);
    cGateFall = 1.0f - std::exp(-3.0f / (2.5f * fs));
    cActivity = 1.0f - std::exp(-1.0f / (0.12f * fs));
    cMurmur = 1.0f - std::exp(-1.0f / (1.2f * fs));
    cAccumulator = std::exp(-1.0f / (0.8f * fs));
    for (int i = 0; i < kClappers; ++i)
    {
        clapperCos[static_cast<size_t>(i)] = 1.92f * std::cos(kClapperSpecs[static_cast<size_t>(i)].resonance / fs);
        clapperDecay[static_cast<size_t>(i)] = std::exp(-1.0f / (kClapperSpecs[static_cast<size_t>(i)].decay * fs));
        clapperRate[static_cast<size_t>(i)] = kClapperSpecs[static_cast<size_t>(i)].rate;
        clapperLeft[static_cast<size_t>(i)] = panLeft(kClapperSpecs[static_cast<size_t>(i)].pan);
        clapperRight[static_cast<size_t>(i)] = panRight(kClapperSpecs[static_cast<size_t>(i)].pan);
    }

    roar.a.assign(static_cast<size_t>(std::ceil(0.137f * fs)) + 4, 0.0f);
    roar.b.assign(static_cast<size_t>(std::ceil(0.191f * fs)) + 4, 0.0f);
    roar.p.assign(static_cast<size_t>(std::ceil(0.023f * fs)) + 4, 0.0f);
    roar.q.assign(static_cast<size_t>(std::ceil(0.037f * fs)) + 4, 0.0f);
    const auto lenA = static_cast<float>(roar.a.size()), lenB = static_cast<float>(roar.b.size());
    roar.tapA1 = static_cast<int>(0.31f * lenA);
    roar.tapA2 = static_cast<int>(0.67f * lenA);
    roar.tapB1 = static_cast<int>(0.73f * lenB);
    roar.tapB2 = static_cast<int>(0.29f * lenB);
    encoreL.assign(static_cast<size_t>(std::ceil(0.42f * fs)) + 8, 0.0f);
    encoreR.assign(encoreL.size(), 0.0f);
    prepared = true;
    reset();
}

void PlenwickEngine::reset() noexcept
{
    detector = {};
    phrase = {};
    pitch.ring.fill(0.0f);
    pitch.index = 0;
    pitch.weights.fill(0.0f);
    pitch.wrongRun = 0;
    pitch.sinceNewClass = 0;
    pa = paOutL = paOutR = 0.0f;
    cheerLeft = cheerRight = 0.0f;
    cheerRightSet = false;
    clappers = {};
    clappers.increment.fill(1.0f);
    for (int i = 0; i < kClappers; ++i)
        clappers.phase[static_cast<size_t>(i)] = kClapperSpecs[static_cast<size_t>(i)].phase;
    generator = 0x9E3779B9u;
    anyClapperActive = false;
    murmurPosition = murmurGain = 0.0f;
    players = {};
    booState = {};
    clearRoar();
    roar.gate = 0.0f;
    roar.position = 0.0f;
    std::fill(encoreL.begin(), encoreL.end(), 0.0f);
    std::fill(encoreR.begin(), encoreR.end(), 0.0f);
    encoreWrite = 0;
    fameValue = 0.0;
    crowdValue = booValue = encoreValue = 0.0f;
    readings.fame.store(0.0f, std::memory_order_relaxed);
    readings.crowdLevel.store(0.0f, std::memory_order_relaxed);
    readings.booLevel.store(0.0f, std::memory_order_relaxed);
    readings.encoreEnergy.store(0.0f, std::memory_order_relaxed);
}

void PlenwickEngine::clearRoar() noexcept
{
    std::fill(roar.a.begin(), roar.a.end(), 0.0f);
    std::fill(roar.b.begin(), roar.b.end(), 0.0f);
    std::fill(roar.p.begin(), roar.p.end(), 0.0f);
    std::fill(roar.q.begin(), roar.q.end(), 0.0f);
    roar.wa = roar.wb = roar.wp = roar.wq = 0;
    roar.dampL = roar.dampR = 0.0f;
    roar.energy = 0.0f;
    roar.loopGain = 0.0f;
    roar.limiter = 1.0f;
}

float PlenwickEngine::nextRandom() noexcept
{
    generator = tolvane::dsp::lcg32(generator);
    return tolvane::dsp::top24(generator);
}

void PlenwickEngine::startOneShot(int k, float gain, float pan, int delay) noexcept
{
    auto& player = players[static_cast<size_t>(k)];
    player.active = true;
    player.position = 0.0f;
    player.gain = gain;
    player.pan = pan;
    player.delay = delay;
}

void PlenwickEngine::startBoo(float amount, bool) noexcept
{
    if (booState.timer >= 0)
        return;
    auto& p = phrase;
    if (views.oneShots[2].present() && draw(p.boos + p.sighs, 0x75297A51u) < 0.35f)
    {
        const float r = draw(p.boos + p.sighs, 0x75298A4Fu);
        const float pan = draw(p.boos + p.sighs, 0x75299A4Fu);
        startOneShot(2, 0.9f * amount * (0.85f + 0.3f * r), pan, 0);
        ++p.sighs;
        return;
    }
    booState.timer = 0;
    ++p.booSerial;
    booState.gain = 0.9f * amount;
    ++p.boos;
    for (auto& booer : booState.booers)
        booer.a1 = booer.a2 = booer.b1 = booer.b2 = 0.0f;
    const SampleView& source = views.boo.present() ? views.boo : views.cheer;
    if (source.present() && source.length >= 5)
    {
        const int length = source.length;
        booState.left = static_cast<float>(length - 2) *
                        uniformHash(static_cast<std::uint32_t>(p.booSerial) * kHashStep + 0xB0000005u);
        booState.right = booState.left + static_cast<float>(length / 2);
        if (booState.right >= static_cast<float>(length))
            booState.right -= static_cast<float>(length);
    }
    booState.filterL = booState.filterR = 0.0f;
}

void PlenwickEngine::analysePitch(float heckleStrength, float h) noexcept
{
    const auto& x = pitch.ring;
    float energy = 1e-9f;
    for (const float v : x)
        energy += v * v;
    int bestLag = 0;
    float best = 0.0f;
    for (int lag = 40; lag <= 400; ++lag)
    {
        // Thirty-two running sums, so the products are formed eight at a time in four independent chains (one
        // chain waits on each addition before the next; the sum is the same up to rounding).
        const int count = kPitchWindow - lag;
        std::array<float, 32> sums{};
        int i = 0;
        for (; i + 32 <= count; i += 32)
            for (int j = 0; j < 32; ++j)
                sums[static_cast<size_t>(j)] += x[static_cast<size_t>(i + j)] * x[static_cast<size_t>(i + j + lag)];
        for (; i + 8 <= count; i += 8)
            for (int j = 0; j < 8; ++j)
                sums[static_cast<size_t>(j)] += x[static_cast<size_t>(i + j)] * x[static_cast<size_t>(i + j + lag)];
        for (int j = 0; j < 8; ++j)
            sums[static_cast<size_t>(j)] += (sums[static_cast<size_t>(j + 8)] + sums[static_cast<size_t>(j + 16)]) +
                                            sums[static_cast<size_t>(j + 24)];
        float sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
        for (; i < count; ++i)
            sum += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i + lag)];
        const float r = sum / energy;
        if (r > best)
            best = r, bestLag = lag;
    }
    if (bestLag == 0 || best <= 0.45f)
        return;
    const float f0 = fs / static_cast<float>(bestLag);
    long cls = std::lroundf(12.0f * std::log2(f0 / 440.0f) + 69.0f) % 12;
    if (cls < 0)
        cls += 12;
    const auto c = static_cast<size_t>(cls);

    int established = 0;
    float largest = 0.0f;
    for (const float w : pitch.weights)
    {
        established += w > 0.6f ? 1 : 0;
        largest = std::max(largest, w);
    }
    const int w0 = pitch.sinceNewClass++;
    float add = 0.3f;
    if (established < 4 || w0 < 90)
    {
        pitch.wrongRun = 0;
    }
    else if (pitch.weights[c] >= 0.04f * std::max(1e-9f, largest))
    {
        pitch.wrongRun = 0;
    }
    else
    {
        // A wrong note: the second in a row boos (when heckling is up).
        const bool already = pitch.wrongRun > 0;
        ++pitch.wrongRun;
        if (already && h > 0.01f)
        {
            startBoo(heckleStrength, true);
            pitch.wrongRun = 0;
        }
        add = 0.05f;
    }
    const float before = pitch.weights[c];
    pitch.weights[c] = std::min(before + add, 4.0f);
    if (before <= 0.6f && pitch.weights[c] > 0.6f)
        pitch.sinceNewClass = 0;
    for (float& w : pitch.weights)
        w *= 0.999f;
}

// ---------------------------------------------------------------------------------------------------------------
// The block's stages (audio thread). Each is inlined into `process`, which reads as their sequence.

PlenwickEngine::BlockPlan PlenwickEngine::planBlock() noexcept
{
    BlockPlan plan;
    const Params& q = params;
    const float a = tolvane::dsp::knob(q.adulation);
    const float h = tolvane::dsp::knob(q.heckle);
    const float e = tolvane::dsp::knob(q.encore);
    const float fb = tolvane::dsp::knob(q.feedback);
    const float f3 = fb * fb * fb;
    const bool enabled = q.enabled;
    plan.a = a;
    plan.h = h;
    plan.f3 = f3;
    plan.enabled = enabled;

    const float g = h <= 0.0f ? 0.0f : std::min(h / 0.08f, 1.0f);
    plan.heckleStrength = booSqrt(h) * g * g * (3.0f - 2.0f * g);
    const float fx = a <= 0.61f ? 0.0f : (a >= 0.88f ? 1.0f : (a - 0.61f) / 0.27f);
    plan.frenzy = fx * fx * (3.0f - 2.0f * fx);
    float clapperCount = 0.0f;
    if (a >= 0.61f)
        clapperCount = 24.0f;
    else if (a > 0.18f)
        clapperCount = 1.0f + 23.0f * ((a - 0.18f) / 0.43f) * ((a - 0.18f) / 0.43f);
    else if (a > 0.0f)
        clapperCount = 1.0f;
    plan.clapperCount = clapperCount;
    for (int i = 0; i < kClappers; ++i)
        plan.clapperTargets[static_cast<size_t>(i)] = std::clamp(clapperCount - static_cast<float>(i), 0.0f, 1.0f);
    const float roarBase = 0.97f - 0.42f * (1.0f - f3) * (1.0f - f3);
    plan.send = enabled ? 0.85f * std::sqrt(e) : 0.0f;
    plan.encoreFeedback = 0.1f + 0.88f * e;
    plan.roarGateRise = 1.0f - std::exp(-3.0f / (fs * (1.5f + 14.0f * f3)));
    plan.injectionScale = f3 > 0.0f ? 18.0f * f3 * std::sqrt(1.03f - roarBase) : 0.0f;
    plan.loopTarget = f3 > 0.0f ? roarBase : 0.8f;

    const SampleView& cheer = views.cheer;
    if (cheer.present() && !cheerRightSet)
    {
        cheerRight = static_cast<float>(cheer.length / 2);
        cheerRightSet = true;
    }
    plan.roarSample = views.roar.present() && views.roar.length >= 9;
    plan.phraseEnd = static_cast<int>(1.2f * fs);
    plan.murmurWait = static_cast<int>(1.5f * fs);
    plan.booLength = static_cast<int>(2.4f * fs);
    plan.earnedNeeded = 12.0 * fs;
    plan.encoreSize = static_cast<int>(encoreL.size());
    return plan;
}

void PlenwickEngine::followLevel(float ax) noexcept
{
    constexpr float heldThreshold = 9.216e-5f, startThreshold = 2.25e-4f;
    auto& d = detector;
    d.fast = toward(d.fast, ax, cFast);
    d.slow = toward(d.slow, ax, cSlow);
    d.peak = toward(d.peak, ax, ax > d.peak ? cPeakUp : cPeakDown);
    d.level = toward(d.level, d.peak, cLevel);
    const float l2 = d.level * d.level;
    const float ratio = l2 / ((d.playing ? heldThreshold : startThreshold) + l2 + 1e-12f);
    if (ratio > 0.5f)
        d.playing = true;
    else if (ratio < 0.25f)
        d.playing = false;
    d.presence = toward(d.presence, ratio, ratio > d.presence ? cPresenceUp : cPresenceDown);
    float stageTarget;
    if (d.playing)
    {
        d.hold = holdLength;
        stageTarget = 1.0f;
    }
    else
    {
        if (d.hold > 0)
            --d.hold;
        stageTarget = d.hold >= 1 ? 1.0f : 0.0f;
    }
    d.stage = toward(d.stage, stageTarget, stageTarget > d.stage ? cStageUp : cStageDown);
}

bool PlenwickEngine::followOnsets() noexcept
{
    auto& d = detector;
    auto& p = phrase;
    if (p.refractory > 0)
        --p.refractory;
    const bool onset = p.refractory == 0 && d.fast > 1.9f * d.slow + 0.0001f;
    if (onset)
    {
        p.refractory = static_cast<int>(0.07f * fs);
        p.accumulator += 0.22f;
        p.silence = 0;
        p.open = true;
        p.hasPlayed = true;
    }
    p.accumulator *= cAccumulator;
    p.silence = d.fast <= 0.001f ? p.silence + 1 : 0;
    return onset;
}

void PlenwickEngine::followCrowd(const BlockPlan& plan, float busy) noexcept
{
    const float a = plan.a;
    auto& d = detector;
    auto& p = phrase;
    const float crowdTarget = plan.enabled && p.open ? (0.15f + 0.85f * busy) * a : 0.0f;
    crowdValue = toward(crowdValue, crowdTarget, cCrowd);
    if (crowdValue > 0.06f)
    {
        p.quiet = 0.0;
        fameValue += cFameUp;
    }
    else
    {
        p.quiet += 1.0;
        const double quietSeconds = p.quiet / fs;
        if (quietSeconds > 4.0)
            fameValue -= std::min((quietSeconds - 4.0) / 10.0, 1.0) * cFameDown;
    }
    fameValue = std::clamp(fameValue, 0.0, 1.0);
    if (d.fast > 0.001f && p.accumulator > 0.1f && p.accumulator < 0.72f)
        p.earned += 1.0;
}

void PlenwickEngine::react(const BlockPlan& plan, bool onset, float busy) noexcept
{
    const float a = plan.a;
    auto& d = detector;
    auto& p = phrase;
    if (plan.enabled && p.open)
    {
        if (p.silence == plan.phraseEnd)
        {
            if (p.earned <= plan.earnedNeeded)
            {
                startBoo(plan.heckleStrength, false);
            }
            else
            {
                ++p.phrases;
                if (a >= 0.35f)
                {
                    const float r1 = draw(p.phrases, 0xC0001004u), r2 = draw(p.phrases, 0xC0002004u);
                    const float r3 = draw(p.phrases, 0xC0001000u), r4 = draw(p.phrases, 0xC0002000u);
                    if (views.oneShots[4].present())
                        startOneShot(4, (0.85f + 0.3f * r1) * 0.85f * a, r2, static_cast<int>(0.2f * fs));
                    if (views.oneShots[0].present())
                        startOneShot(0, (0.85f + 0.3f * r3) * 0.7f * a, r4, static_cast<int>(0.45f * fs));
                }
            }
            p.open = false;
            p.earned = 0.0;
        }
        else
        {
            if (p.burstCooldown > 0)
                --p.burstCooldown;
            if (busy > 0.72f && p.burstCooldown == 0 && a >= 0.35f && views.oneShots[0].present() && !players[0].active)
            {
                ++p.bursts;
                if (draw(p.bursts, 0xC0000001u) < 0.8f)
                {
                    const float r = draw(p.bursts, 0xC0001000u);
                    startOneShot(0, (0.85f + 0.3f * r) * (0.45f + 0.4f * busy) * a, draw(p.bursts, 0xC0002000u), 0);
                }
                p.burstCooldown = static_cast<int>((9.0f + 9.0f * draw(p.bursts, 0xC0000002u)) * fs);
            }
        }
        if (p.gaspCooldown > 0)
            --p.gaspCooldown;
        if (p.gaspCooldown == 0 && onset && d.fast > 3.6f * d.slow && a >= 0.35f && views.oneShots[1].present() &&
            !players[1].active)
        {
            ++p.gasps;
            if (draw(p.gasps, 0xC0000003u) < 0.55f)
            {
                const float r = draw(p.gasps, 0xC0001001u);
                startOneShot(1, (0.85f + 0.3f * r) * 0.8f * a, draw(p.gasps, 0xC0002001u), 0);
            }
            p.gaspCooldown = static_cast<int>(7.0f * fs);
        }
    }
}

void PlenwickEngine::trackPitch(const BlockPlan& plan, float x) noexcept
{
    if (plan.enabled)
    {
        pitch.ring[static_cast<size_t>(pitch.index++)] = x;
        if (pitch.index == kPitchWindow)
        {
            pitch.index = 0;
            if (detector.slow >= 0.002f)
                analysePitch(plan.heckleStrength, plan.h);
        }
    }
}

void PlenwickEngine::playCheer(const BlockPlan& plan, float& bedL, float& bedR) noexcept
{
    const SampleView& cheer = views.cheer;
    const float frenzy = plan.frenzy;
    if (cheer.present() && crowdValue > 1e-5f && frenzy > 0.0f)
    {
        const float w = crowdValue * frenzy;
        bedL += w * readLooped(cheer, cheerLeft);
        bedR += w * readLooped(cheer, cheerRight);
        const float step = cheer.rate / fs;
        cheerLeft = advanceLooped(cheerLeft, step, cheer.length);
        cheerRight = advanceLooped(cheerRight, step, cheer.length);
    }
}

void PlenwickEngine::startClap(int i, float progress) noexcept
{
    auto& c = clappers;
    const auto k = static_cast<size_t>(i);
    const SampleView& clap = views.clap;
    const float r = nextRandom();
    c.phase[k] -= 1.0f + 0.35f * (r - 0.5f);
    const float amp = c.activity[k] * (0.75f + 0.5f * r) * kClapperSpecs[k].loudness * (0.6f + 0.4f * progress);
    c.envelope[k] = amp;
    if (clap.present())
    {
        generator = tolvane::dsp::lcg32(generator);
        const auto slice = static_cast<float>((generator >> 8) % 6u);
        c.position[k] = slice * 0.6f * clap.rate;
        c.end[k] = c.position[k] + 0.3f * clap.rate;
        c.increment[k] = (0.9f + 0.2f * uniformHash(0x76D27A51u + static_cast<std::uint32_t>(i) * kHashStep)) *
                         clap.rate / fs;
        c.gain[k] = amp;
    }
}

bool PlenwickEngine::clapFromRecording(const BlockPlan& plan, bool withTargets, float pace, float progress,
                                       float& clapsL, float& clapsR) noexcept
{
    // Eight clappers a vector, each lane stepping as the clapper's own expressions do; a clapper that is not heard
    // is left as it is and adds nothing. The clappers' sound is summed lane by lane and the eight lanes pairwise:
    // summed one clapper after another, the 24 additions made one chain on every sample, the longest of the
    // crowd's bed. The order changes the sum by a rounding or so (below -130 dBFS at the output).
    using Floats = float __attribute__((vector_size(32)));
    using Ints = std::int32_t __attribute__((vector_size(32)));
    constexpr int kLanes = 8;
    constexpr int kGroups = kClappers / kLanes;
    static_assert(kGroups * kLanes == kClappers);
    const auto load = [](const float* from)
    {
        Floats v;
        std::memcpy(&v, from, sizeof v);
        return v;
    };
    const auto store = [](float* to, Floats v) { std::memcpy(to, &v, sizeof v); };
    auto& c = clappers;
    std::array<Ints, kGroups> heard;
    unsigned heardBits = 0, beatBits = 0; // bit i: clapper i
    for (int g = 0; g < kGroups; ++g)
    {
        const int at = g * kLanes;
        Floats activity = load(c.activity.data() + at);
        const Floats target = withTargets ? load(plan.clapperTargets.data() + at) : Floats{};
        dsp::glide(activity, target, cActivity);
        store(c.activity.data() + at, activity);
        const Ints on = ~((activity < 0.001f) & (load(c.envelope.data() + at) < 0.0001f));
        Floats phase = load(c.phase.data() + at);
        phase = on ? phase + load(clapperRate.data() + at) * pace : phase;
        store(c.phase.data() + at, phase);
        heard[static_cast<size_t>(g)] = on;
        heardBits |= static_cast<unsigned>(_mm256_movemask_ps(reinterpret_cast<__m256>(on))) << at;
        beatBits |= static_cast<unsigned>(_mm256_movemask_ps(reinterpret_cast<__m256>(on & (phase >= 1.0f)))) << at;
    }
    if (heardBits == 0)
        return false;
    for (int i = 0; beatBits != 0; ++i, beatBits >>= 1)
        if ((beatBits & 1u) != 0)
            startClap(i, progress);

    const SampleView& clap = views.clap;
    Floats sumL{}, sumR{};
    for (int g = 0; g < kGroups; ++g)
    {
        const int at = g * kLanes;
        const Ints on = heard[static_cast<size_t>(g)];
        Floats position = load(c.position.data() + at);
        const Floats end = load(c.end.data() + at);
        const Ints whole = __builtin_convertvector(position, Ints);
        const Ints playing = position < end;
        const Ints inside = on & playing & (whole + 1 < clap.length);
        const Ints i0 = inside ? whole : Ints{};
        const auto v0 = reinterpret_cast<Floats>(_mm256_i32gather_ps(clap.data, reinterpret_cast<__m256i>(i0), 4));
        const auto v1 =
            reinterpret_cast<Floats>(_mm256_i32gather_ps(clap.data + 1, reinterpret_cast<__m256i>(i0), 4));
        const Floats read = v0 + (v1 - v0) * (position - __builtin_convertvector(i0, Floats));
        const Floats o = inside ? load(c.gain.data() + at) * read : Floats{}; // `inside` only where heard
        sumL += o * load(clapperLeft.data() + at);
        sumR += o * load(clapperRight.data() + at);
        position = on & playing ? position + load(c.increment.data() + at) : position;
        store(c.position.data() + at, position);
        const Floats envelope = load(c.envelope.data() + at);
        store(c.envelope.data() + at, on ? envelope * load(clapperDecay.data() + at) : envelope);
    }
    const auto halves = [](Floats v)
    {
        const __m128 four = _mm_add_ps(_mm256_castps256_ps128(reinterpret_cast<__m256>(v)),
                                       _mm256_extractf128_ps(reinterpret_cast<__m256>(v), 1));
        const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
        return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
    };
    clapsL += halves(sumL);
    clapsR += halves(sumR);
    return true;
}

void PlenwickEngine::playClappers(const BlockPlan& plan, float& bedL, float& bedR) noexcept
{
    const float a = plan.a, frenzy = plan.frenzy;
    const float progress = a > 1e-4f ? std::min(crowdValue / a, 1.0f) : 0.0f;
    const bool withTargets = a > 1e-4f && progress > 0.02f;
    const float clapperPace = (0.7f + 0.6f * progress) / fs;
    if (withTargets || anyClapperActive)
    {
        anyClapperActive = false;
        float clapsL = 0.0f, clapsR = 0.0f;
        if (views.clap.present())
            anyClapperActive = clapFromRecording(plan, withTargets, clapperPace, progress, clapsL, clapsR);
        else
        {
            // Without the recording each clapper rings its own resonator on noise drawn clapper by clapper.
            auto& c = clappers;
            for (int i = 0; i < kClappers; ++i)
            {
                const auto k = static_cast<size_t>(i);
                const float target = withTargets ? plan.clapperTargets[k] : 0.0f;
                dsp::glide(c.activity[k], target, cActivity);
                if (c.activity[k] < 0.001f && c.envelope[k] < 0.0001f)
                    continue;
                c.phase[k] += clapperRate[k] * clapperPace;
                if (c.phase[k] >= 1.0f)
                    startClap(i, progress);
                generator = tolvane::dsp::lcg32(generator);
                const float w = static_cast<float>(generator >> 8) * (1.0f / 8388608.0f) - 1.0f;
                const float y = clapperCos[k] * c.y1[k] - 0.9216f * c.y2[k] + 0.04000002f * c.envelope[k] * w;
                c.y2[k] = c.y1[k];
                c.y1[k] = y;
                c.envelope[k] *= clapperDecay[k];
                clapsL += y * clapperLeft[k];
                clapsR += y * clapperRight[k];
                anyClapperActive = true;
            }
        }
        bedL += (1.0f - frenzy) * clapsL;
        bedR += (1.0f - frenzy) * clapsR;
    }
}

void PlenwickEngine::playMurmur(const BlockPlan& plan, float& bedL, float& bedR) noexcept
{
    const float a = plan.a;
    if (!views.murmur.present())
    {
        murmurGain = 0.0f;
    }
    else
    {
        const float target =
            plan.enabled && phrase.hasPlayed && a >= 0.35f && phrase.silence > plan.murmurWait ? 0.3f * a : 0.0f;
        dsp::glide(murmurGain, target, cMurmur);
        if (murmurGain > 1e-5f)
        {
            const float v = 0.9f * murmurGain * readLooped(views.murmur, murmurPosition);
            bedL += v;
            bedR += v;
            murmurPosition = advanceLooped(murmurPosition, views.murmur.rate / fs, views.murmur.length);
        }
    }
}

void PlenwickEngine::playOneShots(float& bedL, float& bedR) noexcept
{
    for (size_t k = 0; k < players.size(); ++k)
    {
        auto& player = players[k];
        if (player.delay > 0)
        {
            --player.delay;
            continue;
        }
        const SampleView& view = views.oneShots[k];
        if (!player.active || !view.present())
            continue;
        const auto length = static_cast<float>(view.length);
        if (static_cast<int>(player.position) + 1 < view.length)
        {
            const float fade = std::clamp(std::min({(length - 2.0f - player.position) / (0.04f * view.rate),
                                                    player.position / (0.012f * view.rate), 1.0f}),
                                          0.0f, 1.0f);
            const float v = fade * player.gain * readAt(view, player.position);
            bedL += v * panLeft(player.pan);
            bedR += v * panRight(player.pan);
        }
        player.position += view.rate / fs;
        if (player.position >= length - 2.0f)
            player.active = false;
    }
}

PlenwickEngine::BooOut PlenwickEngine::playBoo(const BlockPlan& plan) noexcept
{
    const SampleView& cheer = views.cheer;
    auto& p = phrase;
    const int booLength = plan.booLength;
    float booOutL = 0.0f, booOutR = 0.0f, booDuck = 0.0f;
    if (booState.timer < 0)
    {
        booValue = toward(booValue, 0.0f, cBooLevel);
    }
    else
    {
        const int k = booState.timer;
        const float t = static_cast<float>(k) / fs;
        const float env = std::sin(std::numbers::pi_v<float> * std::min(t / 2.0f, 1.0f));
        float mixL = 0.0f, mixR = 0.0f, voiceGain = 1.0f;
        if (views.boo.present())
        {
            const SampleView& b = views.boo;
            booState.left = advanceLooped(booState.left, b.rate / fs, b.length);
            booState.right = advanceLooped(booState.right, b.rate / fs, b.length);
            mixL = 0.95f * env * readLooped(b, booState.left);
            mixR = 0.95f * env * readLooped(b, booState.right);
            voiceGain = 0.0f;
        }
        else if (cheer.present())
        {
            booState.left = advanceLooped(booState.left, 0.53f * cheer.rate / fs, cheer.length);
            booState.right = advanceLooped(booState.right, 0.53f * cheer.rate / fs, cheer.length);
            dsp::glide(booState.filterL, readLooped(cheer, booState.left), cBooFilter);
            dsp::glide(booState.filterR, readLooped(cheer, booState.right), cBooFilter);
            mixL = 0.85f * env * booState.filterL;
            mixR = 0.85f * env * booState.filterR;
        }
        float voiceSum = 0.0f;
        const float c300 = 1.93f * std::cos(kTwoPi * 300.0f / fs);
        const float c610 = 1.93f * std::cos(kTwoPi * 610.0f / fs);
        for (int v = 0; v < kBooers; ++v)
        {
            const std::uint32_t b = static_cast<std::uint32_t>(p.booSerial) * 0x139EC702u + 0xB0000001u +
                                    static_cast<std::uint32_t>(v) * kHashStep;
            const float start = 0.35f * uniformHash(b);
            const float length = 1.0f + 0.6f * uniformHash(b + 1u);
            if (t < start || t > start + length)
                continue;
            auto& booer = booState.booers[static_cast<size_t>(v)];
            const float u = (t - start) / length;
            booer.phase += (1.0f - 0.15f * u) * (125.0f + 85.0f * uniformHash(b + 2u)) / fs;
            if (booer.phase >= 1.0f)
                booer.phase -= 1.0f;
            const float w = kTwoPi * booer.phase;
            float harmonics = 0.0f;
            for (int m = 1; m <= 6; ++m)
                harmonics += std::sin(static_cast<float>(m) * w) / static_cast<float>(m);
            const float source = 0.45f * 0.035000026f * harmonics;
            const float first = c300 * booer.a1 - 0.93122494f * booer.a2 + source;
            booer.a2 = booer.a1;
            booer.a1 = first;
            const float second = c610 * booer.b1 - 0.93122494f * booer.b2 + source;
            booer.b2 = booer.b1;
            booer.b1 = second;
            const float out = 2.4f * (0.75f * first + 0.45f * second) *
                              std::sin(std::numbers::pi_v<float> * std::min(u, 1.0f)) * voiceGain;
            const float pan = uniformHash(b + 3u);
            mixL += out * panLeft(pan);
            mixR += out * panRight(pan);
            voiceSum += out;
        }
        booValue = toward(booValue, 0.3f * std::abs(mixL) + std::abs(voiceSum), cBooLevel);
        booState.timer = k >= booLength ? -1 : k + 1;
        booOutL = booState.gain * mixL;
        booOutR = booState.gain * mixR;
        booDuck = booState.gain * env;
    }
    return {booOutL, booOutR, booDuck};
}

PlenwickEngine::Stereo PlenwickEngine::runRoar(const BlockPlan& plan, float bedL, float bedR) noexcept
{
    const float f3 = plan.f3;
    const bool enabled = plan.enabled;
    const float loopTarget = plan.loopTarget, roarGateRise = plan.roarGateRise, injectionScale = plan.injectionScale;
    float roarL = 0.0f, roarR = 0.0f;
    if (f3 > 0.0f || roar.energy > 1e-9f)
    {
        float source;
        if (plan.roarSample)
        {
            source = enabled ? readLooped(views.roar, roar.position) : 0.0f;
            roar.position = advanceLooped(roar.position, views.roar.rate / fs, views.roar.length);
        }
        else
        {
            source = 0.5f * (bedL + bedR);
        }
        roar.loopGain = toward(roar.loopGain, f3 > 0.0f ? roar.limiter * loopTarget : 0.8f, cLoopGain);
        const float gateTarget = crowdValue > 0.02f ? 1.0f : 0.0f;
        dsp::followEnvelope(roar.gate, gateTarget, roarGateRise, cGateFall);
        const float injection = injectionScale * roar.gate * source;

        const int lenA = static_cast<int>(roar.a.size()), lenB = static_cast<int>(roar.b.size());
        const float ra = roar.a[static_cast<size_t>(roar.wa)];
        const float rb = roar.b[static_cast<size_t>(roar.wb)];
        const float u1 = roar.loopGain * rb + injection;
        const float ap1 = roar.p[static_cast<size_t>(roar.wp)] - 0.7f * u1;
        roar.p[static_cast<size_t>(roar.wp)] = flushTiny(u1 + 0.7f * ap1);
        const float u2 = roar.loopGain * ra + injection;
        const float ap2 = roar.q[static_cast<size_t>(roar.wq)] - 0.7f * u2;
        roar.q[static_cast<size_t>(roar.wq)] = flushTiny(u2 + 0.7f * ap2);
        if (++roar.wp == static_cast<int>(roar.p.size()))
            roar.wp = 0;
        if (++roar.wq == static_cast<int>(roar.q.size()))
            roar.wq = 0;
        dsp::glide(roar.dampL, ap1, cDamp);
        dsp::glide(roar.dampR, ap2, cDamp);
        const auto tap = [](const std::vector<float>& line, int write, int offset, int length)
        {
            const int at = write + offset;
            return line[static_cast<size_t>(at >= length ? at - length : at)];
        };
        const float tA1 = tap(roar.a, roar.wa, roar.tapA1, lenA);
        const float tB1 = tap(roar.b, roar.wb, roar.tapB1, lenB);
        const float tB2 = tap(roar.b, roar.wb, roar.tapB2, lenB);
        const float tA2 = tap(roar.a, roar.wa, roar.tapA2, lenA);
        roar.a[static_cast<size_t>(roar.wa)] = flushTiny(saturate(roar.dampL));
        roar.b[static_cast<size_t>(roar.wb)] = flushTiny(saturate(roar.dampR));
        if (++roar.wa == lenA)
            roar.wa = 0;
        if (++roar.wb == lenB)
            roar.wb = 0;
        const float left = tA1 - tB1, right = tB2 - tA2;
        roar.energy = toward(roar.energy, 0.5f * (left * left + right * right), cEnergy);
        const float limitTarget = roar.energy / 0.0225f > 1.0f ? 0.0225f / roar.energy : 1.0f;
        dsp::followEnvelope(roar.limiter, limitTarget, cLimitRise, cLimitFall);
        roarL = std::isfinite(left) ? 0.9f * left : 0.0f;
        roarR = std::isfinite(right) ? 0.9f * right : 0.0f;
        if (!std::isfinite(roar.energy) || !std::isfinite(roar.dampL) || !std::isfinite(roar.dampR))
            clearRoar(); // a state gone wrong starts again from silence
        if (f3 <= 0.0f && roar.energy < 1e-9f)
        {
            clearRoar();
            roarL = roarR = 0.0f;
        }
    }
    return {roarL, roarR};
}

PlenwickEngine::Stereo PlenwickEngine::mixAndEcho(
    const BlockPlan& plan, float voice, float bedL, float bedR, const BooOut& boo, Stereo& echo) noexcept
{
    // The PA voice ducked under the crowd and the boo, and the encore line fed from the voice; `echo` is what the
    // line gives back this sample.
    const bool enabled = plan.enabled;
    const float frenzy = plan.frenzy, send = plan.send, encoreFeedback = plan.encoreFeedback;
    const int encoreSize = plan.encoreSize;
    const float booOutL = boo.left, booOutR = boo.right, booDuck = boo.duck;
    auto& d = detector;
    float mixL = 0.0f, mixR = 0.0f, encoreIn = 0.0f;
    if (enabled)
    {
        const float duck = std::max(booDuck, d.stage * crowdValue * (0.35f + 0.65f * frenzy));
        const float dg = std::exp(-2.7631032f * duck);
        dsp::glide(paOutL, voice, cPaOut);
        dsp::glide(paOutR, voice, cPaOut);
        mixL = dg * d.presence * paOutL + 0.9f * d.stage * (bedL + booOutL);
        mixR = dg * d.presence * paOutR + 0.9f * d.stage * (bedR + booOutR);
        encoreIn = d.presence * paOutL;
    }
    else
    {
        paOutL = paOutR = 0.0f;
    }
    int r = encoreWrite + 4;
    if (r >= encoreSize)
        r -= encoreSize;
    const float echoL = encoreL[static_cast<size_t>(r)], echoR = encoreR[static_cast<size_t>(r)];
    encoreL[static_cast<size_t>(encoreWrite)] = flushTiny(encoreLimit(send * encoreIn + encoreFeedback * echoL));
    encoreR[static_cast<size_t>(encoreWrite)] = flushTiny(encoreLimit(send * encoreIn + encoreFeedback * echoR));
    if (++encoreWrite == encoreSize)
        encoreWrite = 0;
    encoreValue = toward(encoreValue, 0.5f * (echoL * echoL + echoR * echoR), cEncoreEnergy);
    echo = {echoL, echoR};
    return {mixL, mixR};
}

// ---------------------------------------------------------------------------------------------------------------
// The block

void PlenwickEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n < 1 || !prepared || encoreL.empty())
        return;

    const BlockPlan plan = planBlock();
    const bool enabled = plan.enabled;
    auto& d = detector;

    for (int s = 0; s < n; ++s)
    {
        float x = inL[s];
        const float dryL = x, dryR = inR[s];
        if (!std::isfinite(x))
            x = 0.0f;
        const float ax = std::abs(x);

        // Listening: the level, the onsets and phrases, the crowd and its reactions, the key being played.
        followLevel(ax);
        const bool onset = followOnsets();
        const float busy = std::min(phrase.accumulator, 1.0f);
        followCrowd(plan, busy);
        react(plan, onset, busy);
        trackPitch(plan, x);

        // The PA version of the player.
        dsp::glide(pa, x, cPaBand);
        const float voice = 0.62f * tanhByExp(2.4f * (tanhByExp(34.0f * pa + 0.35f) - 0.336f));

        // The crowd's bed: cheer, clappers, murmur and one-shots; the boo beside it.
        float bedL = 0.0f, bedR = 0.0f;
        playCheer(plan, bedL, bedR);
        playClappers(plan, bedL, bedR);
        playMurmur(plan, bedL, bedR);
        playOneShots(bedL, bedR);
        const BooOut boo = playBoo(plan);

        const Stereo roared = runRoar(plan, bedL, bedR);
        Stereo echo;
        const Stereo mixed = mixAndEcho(plan, voice, bedL, bedR, boo, echo);

        const float yl = roared.left + echo.left + (enabled ? mixed.left : dryL);
        const float yr = roared.right + echo.right + (enabled ? mixed.right : dryR);
        outL[s] = finalLimit(yl);
        outR[s] = finalLimit(yr);
    }

    // A stage that ran away (past any level the bounded input reaches, or not finite) starts again from rest,
    // as the roar network does above: the level detector, the PA voice, the encore line, the crowd's levels.
    using tolvane::dsp::anyBeyond;
    if (anyBeyond({d.fast, d.slow, d.peak, d.level, d.presence, d.stage}))
        d = Detector{};
    if (anyBeyond({pa, paOutL, paOutR}))
        pa = paOutL = paOutR = 0.0f;
    if (anyBeyond({encoreValue}))
    {
        std::fill(encoreL.begin(), encoreL.end(), 0.0f);
        std::fill(encoreR.begin(), encoreR.end(), 0.0f);
        encoreValue = 0.0f;
    }
    if (anyBeyond({crowdValue, booValue}))
        crowdValue = booValue = 0.0f;

    readings.fame.store(static_cast<float>(fameValue), std::memory_order_relaxed);
    readings.crowdLevel.store(crowdValue, std::memory_order_relaxed);
    readings.booLevel.store(booValue, std::memory_order_relaxed);
    readings.encoreEnergy.store(encoreValue, std::memory_order_relaxed);
}

} // namespace tolvane::plenwick
