#include "plugins/crovant/CrovantEngine.h"

#include "dsp/Engine.h"
#include "dsp/Exp.h"
#include "dsp/Lanes.h"
#include "dsp/Recovery.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace crovant
{
namespace
{
constexpr int kChunk = 32;
constexpr float kSilentDb = -120.0f;
// A level no playing reaches is kept out of the level records and the make-up statistics, which remember
// seconds of playing, so a moment of broken input cannot leave the make-up set for a level nobody plays.
constexpr float kLoudestPlayed = tolvane::dsp::kBrokenLevel;
constexpr float kCaptureFloorDb = -54.0f;
constexpr float kLearnLowDb = -50.0f;
constexpr float kLearnHighDb = -3.0f;
// The replay imitates a millisecond with two steps: a short one driven by the record's peak, then the rest
// driven by a typical level of the record (its RMS-like level, shrunk a little, never above the peak).
constexpr float kReplayAttackShare = 0.1f;
constexpr float kReplayLevelFactor = 0.6f;

// Level and gain conversions through the natural exponential and logarithm (the float forms are the cheap ones).
constexpr float kDbPerNeper = 8.685889638f;  // 20 / ln 10
constexpr float kNeperPerDb = 0.1151292546f; // ln 10 / 20

// The per-sample path turns every level into dB and every dB value into a gain; the library's exp and log
// were the largest part of the block's cost, so the engine takes the DSP layer's exponential and carries its own
// logarithm, both exact to a few parts in 10^7.

using tolvane::dsp::fastExp;

/** ln x for a positive normal x: the exponent bits give the power of two, and the mantissa m, brought into
    0.707..1.414, gives ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.172 (series to s^9). Free of
    branches, like fastExp. */
inline float fastLog(float x) noexcept
{
    auto bits = std::bit_cast<std::int32_t>(x);
    const std::int32_t exponent = ((bits >> 23) & 0xFF) - 127;
    bits = (bits & 0x007FFFFF) | 0x3F800000;
    const float mantissa = std::bit_cast<float>(bits);
    const bool high = mantissa > 1.41421356f;
    const float half = mantissa * 0.5f;
    const float m = high ? half : mantissa;
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float series = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (0.2f + s2 * (1.0f / 7.0f + s2 / 9.0f))));
    return static_cast<float>(exponent + (high ? 1 : 0)) * 0.693147181f + series;
}

float toDb(float x) noexcept
{
    const float db = kDbPerNeper * fastLog(x);
    return x > 1e-7f ? db : kSilentDb;
}

/** Gain of a level in dB. */
float dbGain(float db) noexcept
{
    return fastExp(db * kNeperPerDb);
}

inline float curve(float x, float t, float r, float w) noexcept
{
    // All three pieces are worked out and one is picked, so a loop over a chunk vectorises.
    const float d = x - t;
    const float k = d + w * 0.5f;
    const float inKnee = x + (1.0f / r - 1.0f) * k * k / (2.0f * w);
    const float overKnee = t + d / r;
    const float above = 2.0f * d > w ? overKnee : inKnee;
    return 2.0f * d < -w ? x : above;
}

/** The wanted gain change (dB, never above 0) for an input level x. */
inline float gainChange(float x, float t, float r, float w) noexcept
{
    return std::min(curve(x, t, r, w) - x, 0.0f);
}

/** A setting value that is not a finite number takes the default setting's. */
float finiteOr(float value, float fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}

/** Moves `value` towards `target` by at most `step`, landing on it. True while it still moves. */
bool approach(float& value, float target, float step) noexcept
{
    if (value == target)
        return false;
    if (std::fabs(target - value) <= step)
        value = target;
    else
        value += target > value ? step : -step;
    return true;
}

/** The release coefficient per sample, e^(-1 / (f R)) for a release of R samples stretched by a factor f: the
    release stretches up to four times while the compression is steady, its slow average a close to its held
    peak h. f = 1 + 3 a / h for a / h between 0 and 1, 4 at or above 1, and 1 below 0 or while h is above -0.05 dB.
    Its exponent y is at most 1/R in size; for any release longer than 200 samples 1 + y + y^2/2 is exact in float
    (the next term is below 2.1e-8), and the factor's division is folded into the exponent's. */
class StretchedRelease
{
public:
    explicit StretchedRelease(double releaseSamples) noexcept
        : invR(static_cast<float>(1.0 / releaseSamples)),
          plain(static_cast<float>(std::exp(-1.0 / releaseSamples))),
          longest(static_cast<float>(std::exp(-0.25 / releaseSamples))), shortSeries(releaseSamples > 200.0)
    {
    }

    /** The coefficient for slow average `a` and held peak `h` (both in dB). */
    float at(float a, float h) const noexcept
    {
        // f = 1 + 3 a / h between the ends, so 1 / (f R) = h / ((h + 3 a) R). Worked out always and picked
        // last: the quotient may be meaningless where it is not picked.
        const float y = -h * invR / (h + 3.0f * a);
        const float between = shortSeries ? 1.0f + y * (1.0f + 0.5f * y) : fastExp(y);
        const float stretched = a < 0.0f ? between : plain;
        const float steady = a <= h ? longest : stretched; // a / h at or above 1: the full stretch
        return h < -0.05f ? steady : plain;
    }

private:
    float invR, plain, longest;
    bool shortSeries;
};
} // namespace

bool sameSetting(const Setting& a, const Setting& b) noexcept
{
    const auto near = [](float x, float y) { return std::fabs(x - y) <= 1e-6f; };
    return near(a.sustain, b.sustain) && near(a.attack, b.attack) && near(a.release, b.release) &&
           near(a.blend, b.blend) && near(a.tone, b.tone) && near(a.level, b.level) && a.ratio == b.ratio &&
           a.autoMakeup == b.autoMakeup;
}

float staticCurve(float x, float t, float r, float w) noexcept
{
    return curve(x, t, r, w);
}

float thresholdDb(float refDb, float sustain) noexcept
{
    return refDb + 10.0f - 44.0f * sustain;
}

float attackMs(float attack) noexcept
{
    return 0.1f * std::pow(500.0f, attack);
}

float releaseMs(float release) noexcept
{
    return 30.0f * std::pow(33.333332f, release);
}

// ---------------------------------------------------------------------------------------------------------------
// Engine

Engine::Engine()
{
    prepare(48000.0, 0);
}

void Engine::prepare(double sampleRate, int maxBlockSize)
{
    (void)maxBlockSize;
    fs = tolvane::dsp::usableRate(sampleRate);
    chunksIn20ms = std::max(1, static_cast<int>(std::lround(fs * 0.02 / kChunk)));
    slowCoeff = static_cast<float>(std::exp(-1.0 / (0.5 * fs)));

    c5 = 1.0 - std::exp(-1.0 / (5.0 * fs));
    c50 = static_cast<float>(1.0 - std::exp(-kChunk / (0.05 * fs)));
    priorDecay = static_cast<float>(std::exp(-1.0 / (0.4 * fs)));

    hopLength = std::max(1, static_cast<int>(std::lround(0.05 * fs)));

    samplesPerMs = std::max(1, static_cast<int>(std::lround(0.001 * fs)));
    keepPower.resize(static_cast<std::size_t>(samplesPerMs) + 1);
    for (std::size_t count = 0; count < keepPower.size(); ++count)
        keepPower[count] = std::pow(1.0 - c5, static_cast<double>(count));
    replaySlowMs = static_cast<float>(std::pow(static_cast<double>(slowCoeff), samplesPerMs));
    histPeak.resize(kHistory);
    histGated.resize(kHistory);
    histTotal.resize(kHistory);
    histCount.resize(kHistory);
    reset();
}

void Engine::reset() noexcept
{
    shelfState = {};
    env = average = hold = offset = offsetStep = 0.0f;

    thresholdTarget = threshold = -8.0f;
    ratioTarget = ratio = 2.0f;
    kneeTarget = knee = 6.0f;
    makeupTarget = makeup = 0.0f;
    blendTarget = blend = 1.0f;
    toneTarget = toneDb = 0.0f;
    levelTarget = levelDb = 0.0f;
    levelGain = 1.0f;
    bypassMix = bypassTarget = 1.0f;
    hasSetting = false;
    moving = true;
    gainReductionDb.store(0.0f);
    inputPeakDb.store(kSilentDb);

    captureWanted = 0;
    captureCount = 0;
    captureDone = false;
    hopCount = 0;
    hopPeak = 0.0f;

    std::fill(histPeak.begin(), histPeak.end(), 0.0f);
    std::fill(histGated.begin(), histGated.end(), 0.0f);
    std::fill(histTotal.begin(), histTotal.end(), 0.0f);
    std::fill(histCount.begin(), histCount.end(), 0);
    replayPending = false;
    job.active = false;
    replaySpread = std::max(1, static_cast<int>(std::lround(0.02 * fs)));
    writeIndex = 0;
    filled = 0;
    msPeak = msGated = msTotal = 0.0f;
    msCount = msSamples = 0;
    sinceReplay = 1 << 28;
}

float Engine::makeupFromAuto() const noexcept
{
    const double num = powerIn + priorWeight * powerRef + 1e-20;
    const double den = priorWeight * powerRef * prior + powerOut + 1e-20;
    return static_cast<float>(std::clamp(10.0 * std::log10(num / den), 0.0, 36.0));
}

void Engine::setSetting(const Setting& incoming, bool bypassed) noexcept
{
    const Setting defaults;
    Setting setting = incoming;
    setting.sustain = finiteOr(setting.sustain, defaults.sustain);
    setting.attack = finiteOr(setting.attack, defaults.attack);
    setting.release = finiteOr(setting.release, defaults.release);
    setting.blend = finiteOr(setting.blend, defaults.blend);
    setting.tone = finiteOr(setting.tone, defaults.tone);
    setting.level = finiteOr(setting.level, defaults.level);

    if (hasSetting && sameSetting(setting, cachedSetting) && bypassed == lastBypassed)
        return;

    // The statistics are rebuilt on the first setting after prepare and whenever auto make-up is switched on.
    const bool keep = hasSetting && (autoOn || !setting.autoMakeup);
    cachedSetting = setting;
    lastBypassed = bypassed;
    hasSetting = true;
    autoOn = setting.autoMakeup;

    const float ref = std::isfinite(refDb) ? refDb : -18.0f;
    const int choice = std::clamp(setting.ratio, 0, 3);
    const float t = thresholdDb(ref, setting.sustain);
    const float r = kRatioValues[static_cast<std::size_t>(choice)];
    const float w = kKneeDb[static_cast<std::size_t>(choice)];
    const float m = autoOn ? ref - staticCurve(ref, t, r, w) : 0.0f;
    if (keep && m != makeupTarget)
        prior *= std::pow(10.0, -(m - makeupTarget) / 10.0);
    thresholdTarget = t;
    ratioTarget = r;
    kneeTarget = w;
    makeupTarget = m;

    blendTarget = std::clamp(setting.blend, 0.0f, 1.0f);
    toneTarget = (setting.tone - 0.5f) * 12.0f;
    levelTarget = (setting.level - 0.5f) * 36.0f;
    attackCoeff = static_cast<float>(std::exp(-1.0 / (attackMs(setting.attack) * 0.001 * fs)));
    releaseTime = releaseMs(setting.release);

    if (!keep)
    {
        powerIn = powerOut = 0.0;
        powerRef = std::pow(10.0, ref / 10.0);
        prior = std::pow(10.0, -m / 10.0);
        priorWeight = 1.0;
        adaptive = adaptivePrev = m;
        adaptiveMakeupDb.store(m, std::memory_order_relaxed);
        gateDb = std::max(ref - 30.0f, -60.0f);
        det = {t, r, w, attackCoeff, releaseTime};
        detMakeupDb = m;
        replayPending = false;
        job.active = false; // a replay under the old statistics and detector no longer applies
    }
    else
        replayPending = true;

    bypassTarget = bypassed ? 1.0f : 0.0f;
    moving = true;
}

void Engine::armCapture() noexcept
{
    captureWanted = kCapturePeaks;
    captureCount = 0;
    hopCount = 0;
    hopPeak = 0.0f;
    captureDone = false;
}

void Engine::cancelCapture() noexcept
{
    captureWanted = 0;
    captureDone = false;
}

Engine::ReplaySteps Engine::replaySteps(const Det& d) const noexcept
{
    ReplaySteps steps;
    steps.threshold = d.threshold;
    steps.ratio = d.ratio;
    steps.knee = d.knee;
    const int n = samplesPerMs;
    const double attackMs1 = std::pow(static_cast<double>(d.attackCoeff), n);
    steps.attackShort = static_cast<float>(std::pow(attackMs1, kReplayAttackShare));
    steps.attackLong = static_cast<float>(std::pow(attackMs1, 1.0f - kReplayAttackShare));
    const auto releaseSamples = static_cast<float>(d.releaseMs * 0.001 * fs);
    // The release coefficients of the two steps at stretch 1; a stretch f takes their 1/f-th power. The second
    // step is nine times as long as the first (0.9 against 0.1 of the millisecond).
    steps.shortStep = kReplayAttackShare * static_cast<float>(n) / releaseSamples;
    steps.shortRelease = std::exp(-steps.shortStep);
    steps.shortSeries = steps.shortStep <= 0.004f;
    return steps;
}

namespace
{
static_assert(kReplayAttackShare == 0.1f, "the long step is nine short ones");

constexpr int kReplaySlice = 256;

/** c^9, from three squarings and a multiply. */
inline float ninth(float c) noexcept
{
    const float c2 = c * c;
    const float c4 = c2 * c2;
    return c4 * c4 * c;
}

/** A record's two envelope steps through one detector, whose steps' targets are t1 and t2, and the slow average
    and hold; returns the envelope it ends on. Both steps' coefficients are worked out and one picked, so the
    only chain from record to record is the envelope's own. `slowMs` is the slow coefficient over a
    millisecond. Runs whose releases all take the short series (every release of 30 ms or more does) walk in
    `walkLanesWide` instead, with the same expressions. */
template <typename Steps>
inline float replayEnvelope(Engine::ReplayResult& r, float t1, float t2, const Steps& c, float slowMs) noexcept
{
    // The release stretch f of StretchedRelease: 1 + 3 a / h between its ends, so the step's exponent -step / f is
    // -step h / (h + 3 a) there, one division on the record-to-record chain; a / h at or above 1 (a <= h) is the
    // full stretch 4, and a hold above -0.05 dB or an average at or above 0 leaves the release as it is. The
    // exponent is at most 0.1 ms over the shortest release (30 ms) in size: three terms of the series are exact
    // in float there.
    const float a = r.average, h = r.hold;
    const float between = c.shortStep * h / (h + 3.0f * a);
    const float y = a <= h ? -0.25f * c.shortStep : -between;
    const float series = 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f)));
    const float stretched = c.shortSeries ? series : fastExp(y);
    const float release = h < -0.05f && a < 0.0f ? stretched : c.shortRelease;
    const float e0 = r.envelope;
    const float e1 = t1 + (e0 - t1) * (e0 > t1 ? c.attackShort : release);
    const float e = t2 + (e1 - t2) * (e1 > t2 ? c.attackLong : ninth(release));
    r.hold = e < r.hold ? e : e + (r.hold - e) * slowMs;
    r.average = e + (r.average - e) * slowMs;
    r.envelope = e;
    return e;
}

/** A record's compressed energy into the run's average: `power` is 10^(E/10) of the record's envelope E, in
    float (E is a float, and the energy only ever enters as a ratio of two replays), `gatedMean` and `count` the
    record's mean gated energy and gated sample count, `keepPower[N]` (1 - c5)^N. */
inline void replayEnergy(Engine::ReplayResult& r, float power, double gatedMean, std::int32_t count,
                         const double* keepPower) noexcept
{
    const double compressed = gatedMean * static_cast<double>(power);
    const double energy = keepPower[count] * (r.energy - compressed) + compressed;
    r.energy = count > 0 ? energy : r.energy;
    r.valid = r.valid || count > 0;
}
} // namespace

/** One detector's run over a stretch of one engine's history: where it reads, its constants and where it
    stands. */
namespace
{
/** A piece of one engine's history as the replay reads it: per record its peak and typical level in dB, its mean
    gated energy per gated sample and its gated sample count. */
struct RecordSlice
{
    std::array<float, kReplaySlice> peakDb, typicalDb;
    std::array<double, kReplaySlice> gatedMean;
    const std::int32_t* count = nullptr;
};

/** What depends on the record alone (levels in dB, the mean gated energy), for `len` records of the history's
    rings from `from` (no wrap), in loops that vectorise, once for however many detectors walk the records. */
void readRecords(const std::vector<float>& peaks, const std::vector<float>& totals, const std::vector<float>& gated,
                 const std::vector<std::int32_t>& counts, int samplesPerMs, int from, int len,
                 RecordSlice& out) noexcept
{
    const auto n = static_cast<float>(samplesPerMs);
    const float* p = peaks.data() + from;
    const float* total = totals.data() + from;
    const float* g = gated.data() + from;
    const std::int32_t* c = counts.data() + from;
    float* peakDb = out.peakDb.data();
    float* typicalDb = out.typicalDb.data();
    double* gatedMean = out.gatedMean.data();
    // The square root keeps its own loop: it may set errno, which keeps a loop of it from vectorising.
    for (int j = 0; j < len; ++j)
        typicalDb[j] = std::min(kReplayLevelFactor * std::sqrt(2.0f * total[j] / n), p[j]);
    for (int j = 0; j < len; ++j)
        typicalDb[j] = toDb(typicalDb[j]);
    for (int j = 0; j < len; ++j)
        peakDb[j] = toDb(p[j]);
    for (int j = 0; j < len; ++j)
        gatedMean[j] = static_cast<double>(g[j]) / std::max(c[j], 1);
    out.count = c;
}

/** One lane's view of a piece: its records, its detector's constants, its run and its engine's (1 - c5)^N. */
template <typename Steps>
struct LanePiece
{
    const RecordSlice* records;
    const Steps* steps;
    Engine::ReplayResult* run;
    const double* keepPower;
};

/** `len` records of a piece through `N` lanes. The steps' targets are worked out in loops that vectorise; then
    the lanes' chains walk the records together, interleaved, so that none waits for another's. */
template <int N, typename Steps>
void walkLanes(const std::array<LanePiece<Steps>, N>& lanes, int len, float slowMs) noexcept
{
    std::array<std::array<float, kReplaySlice>, N> first, second;
    for (int k = 0; k < N; ++k)
    {
        const auto& s = *lanes[k].steps;
        const float* peakDb = lanes[k].records->peakDb.data();
        const float* typicalDb = lanes[k].records->typicalDb.data();
        float* t1 = first[k].data();
        float* t2 = second[k].data();
        for (int j = 0; j < len; ++j)
            t1[j] = gainChange(peakDb[j], s.threshold, s.ratio, s.knee);
        for (int j = 0; j < len; ++j)
            t2[j] = gainChange(typicalDb[j], s.threshold, s.ratio, s.knee);
    }
    // The envelopes: the one chain per lane that must go record by record, the lanes' chains interleaved so
    // that none waits for another's. The runs in locals of their own stay in registers: the arrays cannot change
    // them. Each record's envelope is kept, over its first target.
    std::array<Engine::ReplayResult, N> run;
    for (int k = 0; k < N; ++k)
        run[k] = *lanes[k].run;
    for (int j = 0; j < len; ++j)
    {
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
            first[k][j] = replayEnvelope(run[k], first[k][j], second[k][j], *lanes[k].steps, slowMs);
    }
    // The envelopes' powers in a loop that vectorises, then the energies, again interleaved.
    for (int k = 0; k < N; ++k)
    {
        float* e = first[k].data();
        float* power = second[k].data();
        for (int j = 0; j < len; ++j)
            power[j] = fastExp(e[j] * 0.2302585093f);
    }
    for (int j = 0; j < len; ++j)
    {
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
            replayEnergy(run[k], second[k][j], lanes[k].records->gatedMean[j], lanes[k].records->count[j],
                         lanes[k].keepPower);
    }
    for (int k = 0; k < N; ++k)
        *lanes[k].run = run[k];
}

// The four runs of a joint replay side by side, one lane each: the expressions of `replayEnvelope` and
// `replayEnergy`, in the same order, so a run ends on the same bits in either form.
using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));
using Doubles = double __attribute__((vector_size(32)));
using Longs = std::int64_t __attribute__((vector_size(32)));

inline Floats splat(float x) noexcept
{
    return Floats{} + x;
}

/** gainChange of levels under detectors, lane by lane (`inverse` is 1 / r - 1 of each). */
template <typename V>
inline V gainChanges(V x, V t, V r, V w, V inverse) noexcept
{
    const V d = x - t;
    const V k = d + w * 0.5f;
    const V inKnee = x + inverse * k * k / (2.0f * w);
    const V overKnee = t + d / r;
    const V above = 2.0f * d > w ? overKnee : inKnee;
    const V change = (2.0f * d < -w ? x : above) - x;
    return change > 0.0f ? V{} : change;
}

/** Four lanes twice over, as one vector of eight. */
inline tolvane::dsp::Floats8 twice(Floats v) noexcept
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
}

/** `walkLanes` of up to four lanes whose releases all take the short series, the lanes side by side in one
    vector: one chain for all of them, with the targets, the powers and the energies worked beside it. A piece
    of fewer lanes fills the rest with copies of its first, whose results are dropped. */
template <bool kOneSlice, typename Steps>
void walkLanesWide(const std::array<LanePiece<Steps>, 4>& given, int numLanes, int len, float slowMs) noexcept
{
    std::array<LanePiece<Steps>, 4> lanes = given;
    for (int k = numLanes; k < 4; ++k)
        lanes[static_cast<std::size_t>(k)] = given[0];
    const auto each = [&](auto&& field)
    { return Floats{field(lanes[0]), field(lanes[1]), field(lanes[2]), field(lanes[3])}; };
    const Floats threshold = each([](const auto& l) { return l.steps->threshold; });
    const Floats ratio = each([](const auto& l) { return l.steps->ratio; });
    const Floats knee = each([](const auto& l) { return l.steps->knee; });
    const Floats inverse = 1.0f / ratio - 1.0f;
    const Floats attackShort = each([](const auto& l) { return l.steps->attackShort; });
    const Floats attackLong = each([](const auto& l) { return l.steps->attackLong; });
    const Floats shortStep = each([](const auto& l) { return l.steps->shortStep; });
    const Floats shortRelease = each([](const auto& l) { return l.steps->shortRelease; });
    const Floats fullStretch = -0.25f * shortStep;
    const tolvane::dsp::Floats8 threshold8 = twice(threshold), ratio8 = twice(ratio), knee8 = twice(knee),
                                inverse8 = twice(inverse);
    const Floats negShortStep = -shortStep;
    Floats envelope = each([](const auto& l) { return l.run->envelope; });
    Floats average = each([](const auto& l) { return l.run->average; });
    Floats hold = each([](const auto& l) { return l.run->hold; });
    Doubles energy{lanes[0].run->energy, lanes[1].run->energy, lanes[2].run->energy, lanes[3].run->energy};
    Longs valid{lanes[0].run->valid ? -1 : 0, lanes[1].run->valid ? -1 : 0, lanes[2].run->valid ? -1 : 0,
                lanes[3].run->valid ? -1 : 0};
    const RecordSlice* r[4] = {lanes[0].records, lanes[1].records, lanes[2].records, lanes[3].records};
    const double* keep[4] = {lanes[0].keepPower, lanes[1].keepPower, lanes[2].keepPower, lanes[3].keepPower};
    for (int j = 0; j < len; ++j)
    {
        // Both steps' targets in one vector: the first step's in the low four lanes, the second's in the high.
        tolvane::dsp::Floats8 levels;
        if constexpr (kOneSlice)
        {
            const float p = r[0]->peakDb[j], q = r[0]->typicalDb[j];
            levels = tolvane::dsp::Floats8{p, p, p, p, q, q, q, q};
        }
        else
            levels = tolvane::dsp::Floats8{r[0]->peakDb[j],    r[1]->peakDb[j],    r[2]->peakDb[j],
                                           r[3]->peakDb[j],    r[0]->typicalDb[j], r[1]->typicalDb[j],
                                           r[2]->typicalDb[j], r[3]->typicalDb[j]};
        const tolvane::dsp::Floats8 targets = gainChanges(levels, threshold8, ratio8, knee8, inverse8);
        const Floats t1 = __builtin_shufflevector(targets, targets, 0, 1, 2, 3);
        const Floats t2 = __builtin_shufflevector(targets, targets, 4, 5, 6, 7);

        // y is -between: (-s h) / d is -(s h / d) to the bit. Where the full stretch applies, the division is by
        // 1, which gives the full stretch's exponent exactly, so the choice sits before the division.
        const auto full = average <= hold;
        const Floats y = (full ? fullStretch : negShortStep * hold) / (full ? splat(1.0f) : hold + 3.0f * average);
        const Floats series = 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f)));
        const Floats release = hold < -0.05f && average < 0.0f ? series : shortRelease;
        const Floats release2 = release * release;
        const Floats release4 = release2 * release2;
        const Floats release9 = release4 * release4 * release;
        const Floats e1 = t1 + (envelope - t1) * (envelope > t1 ? attackShort : release);
        const Floats e = t2 + (e1 - t2) * (e1 > t2 ? attackLong : release9);
        hold = e < hold ? e : e + (hold - e) * slowMs;
        average = e + (average - e) * slowMs;
        envelope = e;

        const Doubles power = __builtin_convertvector(fastExp(e * 0.2302585093f), Doubles);
        Doubles compressed, kept;
        Longs gated;
        if constexpr (kOneSlice)
        {
            const std::int32_t c = r[0]->count[j];
            compressed = (Doubles{} + r[0]->gatedMean[j]) * power;
            kept = Doubles{} + keep[0][c];
            gated = (Longs{} + c) > 0;
        }
        else
        {
            const std::int32_t c[4] = {r[0]->count[j], r[1]->count[j], r[2]->count[j], r[3]->count[j]};
            compressed =
                Doubles{r[0]->gatedMean[j], r[1]->gatedMean[j], r[2]->gatedMean[j], r[3]->gatedMean[j]} * power;
            kept = Doubles{keep[0][c[0]], keep[1][c[1]], keep[2][c[2]], keep[3][c[3]]};
            gated = Longs{c[0], c[1], c[2], c[3]} > 0;
        }
        energy = gated ? kept * (energy - compressed) + compressed : energy;
        valid = valid | gated;
    }
    for (int k = 0; k < numLanes; ++k)
    {
        Engine::ReplayResult& run = *lanes[static_cast<std::size_t>(k)].run;
        run.envelope = envelope[k];
        run.average = average[k];
        run.hold = hold[k];
        run.energy = energy[k];
        run.valid = valid[k] != 0;
    }
}

/** `walkLanes` for the number of lanes a piece has (1 to 4). */
template <typename Steps>
void walkPiece(const std::array<LanePiece<Steps>, 4>& p, int numLanes, int len, float slowMs) noexcept
{
    switch (numLanes)
    {
    case 1:
        walkLanes<1, Steps>({p[0]}, len, slowMs);
        break;
    case 2:
        walkLanes<2, Steps>({p[0], p[1]}, len, slowMs);
        break;
    case 3:
        walkLanes<3, Steps>({p[0], p[1], p[2]}, len, slowMs);
        break;
    default:
        walkLanes<4, Steps>({p[0], p[1], p[2], p[3]}, len, slowMs);
        break;
    }
}
} // namespace

void Engine::walkReplay(const ReplayLane* lanes, int numLanes, int count) noexcept
{
    // Every lane reads from the same place in its engine's ring; a lane of another engine than the first lane's
    // reads the second engine's records.
    const Engine* engineOf[2] = {lanes[0].engine, lanes[0].engine};
    for (int k = 1; k < numLanes; ++k)
        if (lanes[k].engine != engineOf[0])
            engineOf[1] = lanes[k].engine;
    const int engines = engineOf[1] != engineOf[0] ? 2 : 1;
    const float slowMs = engineOf[0]->replaySlowMs;
    std::array<RecordSlice, 2> records;
    int from = lanes[0].from;
    while (count > 0)
    {
        const int len = std::min({count, kReplaySlice, kHistory - from});
        readRecords(engineOf[0]->histPeak, engineOf[0]->histTotal, engineOf[0]->histGated, engineOf[0]->histCount,
                    engineOf[0]->samplesPerMs, from, len, records[0]);
        // Both slots hear the same playing, so their records are most often the same: then the second engine's
        // piece is the first one's.
        bool shared = true;
        if (engines == 2)
        {
            const Engine& a = *engineOf[0];
            const Engine& b = *engineOf[1];
            const auto same = [from, len](const auto& x, const auto& y)
            { return std::memcmp(x.data() + from, y.data() + from, sizeof(x[0]) * static_cast<std::size_t>(len)) == 0; };
            shared = a.samplesPerMs == b.samplesPerMs && same(a.histPeak, b.histPeak) &&
                     same(a.histTotal, b.histTotal) && same(a.histGated, b.histGated) &&
                     same(a.histCount, b.histCount);
            if (!shared)
                readRecords(b.histPeak, b.histTotal, b.histGated, b.histCount, b.samplesPerMs, from, len, records[1]);
        }
        std::array<LanePiece<ReplaySteps>, 4> pieces{};
        for (int k = 0; k < numLanes; ++k)
        {
            const std::size_t e = lanes[k].engine == engineOf[0] || shared ? 0 : 1;
            pieces[static_cast<std::size_t>(k)] = {&records[e], lanes[k].steps, lanes[k].run,
                                                   lanes[k].engine->keepPower.data()};
        }
        bool allShort = true;
        for (int k = 0; k < numLanes; ++k)
            allShort = allShort && lanes[k].steps->shortSeries;
        // One piece of records and one table of (1 - c5)^N for every lane (the common case: the lanes are one
        // engine's, or two engines' hearing the same playing at the same rate) let the loop read each once.
        bool oneSlice = true;
        for (int k = 1; k < numLanes; ++k)
            oneSlice = oneSlice && pieces[static_cast<std::size_t>(k)].records == pieces[0].records &&
                       lanes[k].engine->keepPower == lanes[0].engine->keepPower;
        if (allShort && oneSlice)
            walkLanesWide<true>(pieces, numLanes, len, slowMs);
        else if (allShort)
            walkLanesWide<false>(pieces, numLanes, len, slowMs);
        else
            walkPiece(pieces, numLanes, len, slowMs);
        from = from + len == kHistory ? 0 : from + len;
        count -= len;
    }
}

Engine::ReplayResult Engine::replayRun(const Det& d) const noexcept
{
    const ReplaySteps c = replaySteps(d);
    ReplayResult result;
    const ReplayLane lane{this, &c, &result, (writeIndex - filled + kHistory) % kHistory};
    walkReplay(&lane, 1, filled);
    return result;
}

void Engine::startReplay() noexcept
{
    job.active = true;
    job.next = {thresholdTarget, ratioTarget, kneeTarget, attackCoeff, releaseTime};
    job.makeupDb = makeupTarget;
    job.oldSteps = replaySteps(det);
    job.newSteps = replaySteps(job.next);
    // Switching automatic make-up on rebuilds the statistics and drops the replay, so it stays as it starts.
    job.withOld = autoOn;
    job.before = job.after = ReplayResult{};
    job.cursor = (writeIndex - filled + kHistory) % kHistory;
    job.remaining = filled;
    job.seenWrite = writeIndex;
    replayPending = false;
    sinceReplay = 0;
}

int Engine::replaySlice(int numSamples) noexcept
{
    // Records completed since the last slice join the end: the replay lands on the history as it is when it
    // finishes. The writer only ever overwrites records the cursor has passed, as a slice replays far more
    // records than a block writes.
    job.remaining = std::min(job.remaining + (writeIndex - job.seenWrite + kHistory) % kHistory, kHistory);
    job.seenWrite = writeIndex;

    // A full history is worked through within replaySpread samples of audio, a slice per block.
    const std::int64_t share = std::max<std::int64_t>(
        1, (static_cast<std::int64_t>(numSamples) * kHistory + replaySpread - 1) / std::max(replaySpread, 1));
    return replayAtOnce ? job.remaining : static_cast<int>(std::min<std::int64_t>(share, job.remaining));
}

int Engine::replayLanes(ReplayLane* lanes) noexcept
{
    // The old detector's run only serves the automatic make-up's rescaling; without it, the new one runs alone.
    int n = 0;
    if (job.withOld)
        lanes[n++] = {this, &job.oldSteps, &job.before, job.cursor};
    lanes[n++] = {this, &job.newSteps, &job.after, job.cursor};
    return n;
}

void Engine::endSlice(int slice) noexcept
{
    job.cursor = (job.cursor + slice) % kHistory;
    job.remaining -= slice;
    if (job.remaining == 0)
        finishReplay();
}

void Engine::continueReplay(int numSamples) noexcept
{
    const int slice = replaySlice(numSamples);
    std::array<ReplayLane, 2> lanes;
    walkReplay(lanes.data(), replayLanes(lanes.data()), slice);
    endSlice(slice);
}

void Engine::advanceReplay(int numSamples) noexcept
{
    // A changed setting: replay the history, at most once per 30 ms, always with the latest targets. The replay
    // is worked through over the next blocks, a slice each, and lands when it is complete; until then the
    // envelope goes on under the detector it has.
    if (!job.active && replayPending && sinceReplay >= static_cast<int>(0.03 * fs))
        startReplay();
    if (job.active)
        continueReplay(numSamples);
    sinceReplay = std::min(sinceReplay + numSamples, 1 << 28);
}

void Engine::advanceReplays(Engine& a, Engine& b, int numSamples) noexcept
{
    for (Engine* e : {&a, &b})
        if (!e->job.active && e->replayPending && e->sinceReplay >= static_cast<int>(0.03 * e->fs))
            e->startReplay();
    // Both replaying the same stretch of their histories (both slots changed together): their slices walk
    // together, so each run's chain overlaps three others.
    const bool together = a.job.active && b.job.active && a.job.cursor == b.job.cursor &&
                          a.job.remaining + (a.writeIndex - a.job.seenWrite + kHistory) % kHistory ==
                              b.job.remaining + (b.writeIndex - b.job.seenWrite + kHistory) % kHistory &&
                          a.replaySlowMs == b.replaySlowMs && a.replayAtOnce == b.replayAtOnce;
    if (together)
    {
        const int slice = a.replaySlice(numSamples);
        b.replaySlice(numSamples);
        std::array<ReplayLane, 4> lanes;
        const int nA = a.replayLanes(lanes.data());
        const int n = nA + b.replayLanes(lanes.data() + nA);
        walkReplay(lanes.data(), n, slice);
        a.endSlice(slice);
        b.endSlice(slice);
    }
    else
        for (Engine* e : {&a, &b})
            if (e->job.active)
                e->continueReplay(numSamples);
    for (Engine* e : {&a, &b})
        e->sinceReplay = std::min(e->sinceReplay + numSamples, 1 << 28);
}

void Engine::finishReplay() noexcept
{
    const ReplayResult& before = job.before;
    const ReplayResult& after = job.after;
    if (before.valid && after.valid && before.energy > 0.0 && after.energy > 0.0)
    {
        if (autoOn)
            powerOut *= after.energy / before.energy;
    }
    else if (autoOn && job.makeupDb != detMakeupDb)
        powerOut *= std::pow(10.0, -(job.makeupDb - detMakeupDb) / 10.0);

    // The envelope jumps to where the new detector would be; the offset hides the jump and fades in 20 ms.
    average = after.average;
    hold = after.hold;
    const float landed = std::min(after.envelope, 0.0f);
    offset += env - landed;
    env = landed;
    if (autoOn)
    {
        const float h = makeupFromAuto();
        offset += adaptive - h;
        adaptive = adaptivePrev = h;
        adaptiveMakeupDb.store(h, std::memory_order_relaxed);
    }
    offsetStep = static_cast<float>(std::fabs(offset) / std::max(0.02 * fs, 1.0));
    det = job.next;
    detMakeupDb = job.makeupDb;
    lastResult = after;
    job.active = false;
    ++replayCount;
}

void Engine::stepSmoothed() noexcept
{
    const float k = static_cast<float>(chunksIn20ms);
    bool still = false;
    still |= approach(threshold, thresholdTarget, 44.0f / k);
    still |= approach(ratio, ratioTarget, 18.0f / k);
    still |= approach(knee, kneeTarget, 4.0f / k);
    still |= approach(makeup, makeupTarget, 30.0f / k);
    still |= approach(blend, blendTarget, 1.0f / k);
    still |= approach(toneDb, toneTarget, 12.0f / k);
    still |= approach(levelDb, levelTarget, 36.0f / k);
    levelGain = std::pow(10.0f, levelDb / 20.0f);
    updateShelf();
    moving = still;
}

void Engine::updateShelf() noexcept
{
    // First-order shelf: unity at 0 Hz, the tone gain at half the sample rate, corner at 2500 Hz.
    const float g = std::pow(10.0f, toneDb / 20.0f);
    const float kappa = static_cast<float>(std::tan(M_PI * 2500.0 / fs));
    const float nu = 1.0f / (kappa + 1.0f);
    b0 = (g + kappa) * nu;
    b1 = (kappa - g) * nu;
    a1 = (kappa - 1.0f) * nu;
}

void Engine::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;
    advanceReplay(numSamples);
    render(channels, numChannels, numSamples);
}

void Engine::render(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;
    float* left = channels[0];
    float* right = numChannels >= 2 ? channels[1] : nullptr;
    const auto peakAt = [left, right](int i)
    { return right != nullptr ? std::max(std::fabs(left[i]), std::fabs(right[i])) : std::fabs(left[i]); };

    // 1. Level capture: 50 ms hops whose peak reaches -54 dBFS.
    if (captureWanted > 0)
    {
        for (int i = 0; i < numSamples && captureWanted > 0; ++i)
        {
            hopPeak = std::max(hopPeak, peakAt(i));
            if (++hopCount < hopLength)
                continue;
            if (hopPeak > 1e-7f)
            {
                const float db = 20.0f * std::log10(hopPeak);
                if (db >= kCaptureFloorDb && captureCount < kCapturePeaks)
                {
                    capturedPeaks[static_cast<std::size_t>(captureCount++)] = db;
                    if (--captureWanted == 0)
                        captureDone = true;
                }
            }
            hopCount = 0;
            hopPeak = 0.0f;
        }
    }

    // 2. Fully dry and settled: nothing to do.
    if (bypassMix >= 1.0f && bypassTarget >= 1.0f && !moving)
    {
        gainReductionDb.store(0.0f, std::memory_order_relaxed);
        return;
    }

    const float bypassStep = 1.0f / static_cast<float>(chunksIn20ms * kChunk);
    const StretchedRelease releaseCoeff(releaseTime * 0.001 * fs);
    float blockPeak = 0.0f;

    // Each chunk runs in passes: the work that does not depend on the previous sample (levels in dB, the
    // curve, gains from dB) is done for the whole chunk at once and vectorises; only the envelope, the
    // statistics and the filters walk sample by sample.
    std::array<float, kChunk> level{}, levelDb{}, want{}, envelope{}, gain{}, makeupGains{}, offsets{};

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int len = std::min(kChunk, numSamples - start);
        const float t0 = threshold, r0 = ratio, w0 = knee, m0 = makeup, bl0 = blend, g0 = levelGain;
        if (moving)
            stepSmoothed();
        const bool changed =
            t0 != threshold || r0 != ratio || w0 != knee || m0 != makeup || bl0 != blend || g0 != levelGain;
        if (autoOn)
        {
            adaptivePrev = adaptive;
            adaptive = adaptivePrev + (makeupFromAuto() - adaptivePrev) * c50;
        }
        // The make-up moves linearly in dB across the chunk, so its gain moves by one factor per sample.
        const float makeupFrom = autoOn ? adaptivePrev : m0;
        const float makeupTo = autoOn ? adaptive : makeup;
        float makeupGain = dbGain(makeupFrom);
        const float makeupFactor = makeupTo == makeupFrom ? 1.0f : dbGain((makeupTo - makeupFrom) / len);
        // Within a chunk that moves, a setting value goes linearly from its old value to its new one.
        const auto along = [len](int j, float from, float to)
        { return from + (to - from) * (static_cast<float>(j + 1) / static_cast<float>(len)); };

        // Levels: the louder channel's magnitude, in dB, and the gain change the curve wants for it.
        const float* l = left + start;
        if (right != nullptr)
        {
            const float* r = right + start;
            for (int j = 0; j < len; ++j)
                level[j] = std::max(std::fabs(l[j]), std::fabs(r[j]));
        }
        else
            for (int j = 0; j < len; ++j)
                level[j] = std::fabs(l[j]);
        for (int j = 0; j < len; ++j)
            levelDb[j] = toDb(level[j]);
        if (changed)
            for (int j = 0; j < len; ++j)
                want[j] = gainChange(levelDb[j], along(j, t0, threshold), along(j, r0, ratio), along(j, w0, knee));
        else
            for (int j = 0; j < len; ++j)
                want[j] = gainChange(levelDb[j], threshold, ratio, knee);

        // History of one-millisecond records (the running record is kept in locals: the stores into the
        // history could otherwise be taken to change it).
        float peak = msPeak, gated = msGated, total = msTotal;
        int count = msCount, samples = msSamples;

        for (int j = 0; j < len; ++j)
        {
            const float x = std::min(level[j], kLoudestPlayed);
            const float x2 = x * x;
            const bool counted = levelDb[j] > gateDb && level[j] <= kLoudestPlayed;
            peak = std::max(peak, x);
            total += x2;
            gated += counted ? x2 : 0.0f;
            count += counted ? 1 : 0;
            if (++samples >= samplesPerMs)
            {
                const auto at = static_cast<std::size_t>(writeIndex);
                histPeak[at] = peak;
                histGated[at] = gated;
                histTotal[at] = total;
                histCount[at] = count;
                writeIndex = writeIndex + 1 == kHistory ? 0 : writeIndex + 1;
                filled = std::min(filled + 1, kHistory);
                peak = gated = total = 0.0f;
                count = samples = 0;
            }
        }
        msPeak = peak;
        msGated = gated;
        msTotal = total;
        msCount = count;
        msSamples = samples;

        // Envelope: the one chain that must go sample by sample, so it is kept short and free of branches
        // (attack and release alternate at random on a played signal).
        float e = env, a = average, h = hold;
        const float slowRest = 1.0f - slowCoeff;
        for (int j = 0; j < len; ++j)
        {
            const float target = want[j];
            const float release = releaseCoeff.at(a, h);
            e = target + (e - target) * (e > target ? attackCoeff : release);
            envelope[j] = e;
            // The slow terms' own shares are worked out before e is known, shortening the chain.
            a = slowCoeff * a + slowRest * e;
            const float risen = slowCoeff * h + slowRest * e;
            h = e < h ? e : risen;
        }
        env = e;
        average = a;
        hold = h;
        for (int j = 0; j < len; ++j)
            gain[j] = dbGain(envelope[j]);

        // Automatic make-up statistics over the samples above the gate.
        if (autoOn)
        {
            // Each average keeps (1 - c5) of itself: the one multiply on its chain.
            const double keep = 1.0 - c5;
            double in = powerIn, out = powerOut, weight = priorWeight;
            for (int j = 0; j < len; ++j)
            {
                if (!(levelDb[j] > gateDb) || level[j] > kLoudestPlayed)
                    continue;
                const double x2 = static_cast<double>(level[j]) * level[j];
                const double powerGain = static_cast<double>(gain[j]) * gain[j]; // 10^(E/10)
                in = keep * in + c5 * x2;
                out = keep * out + c5 * (x2 * powerGain);
                weight *= priorDecay;
            }
            powerIn = in;
            powerOut = out;
            priorWeight = weight;
        }

        // The gain of each sample: envelope, make-up and the offset that hides a replay's jump.
        for (int j = 0; j < len; ++j)
        {
            makeupGain *= makeupFactor;
            makeupGains[j] = makeupGain;
        }
        if (offset != 0.0f)
        {
            for (int j = 0; j < len; ++j)
            {
                approach(offset, 0.0f, offsetStep);
                offsets[j] = offset;
            }
            for (int j = 0; j < len; ++j)
                gain[j] *= makeupGains[j] * (offsets[j] != 0.0f ? dbGain(offsets[j]) : 1.0f);
        }
        else
            for (int j = 0; j < len; ++j)
                gain[j] *= makeupGains[j];

        // Output level, tone shelf, blend and the fade from dry. The shelf's state is kept in locals (the
        // stores into the channels could otherwise be taken to change it), and both channels go in one loop so
        // their two filter chains overlap.
        const bool settled = bypassMix == bypassTarget;
        float fade = bypassMix;
        float z0 = shelfState[0], z1 = shelfState[1];
        float* dataL = left + start;
        float* dataR = right != nullptr ? right + start : nullptr;
        const auto shelfAndMix = [this](float dry, float g, float bl, float fadeNow, float& z)
        {
            const float wet = dry * g;
            const float y = b0 * wet + z;
            z = b1 * wet - a1 * y;
            const float mixed = bl * y + (1.0f - bl) * dry;
            return mixed + (dry - mixed) * fadeNow;
        };
        for (int j = 0; j < len; ++j)
        {
            const float bl = changed ? along(j, bl0, blend) : blend;
            const float g = gain[j] * (changed ? along(j, g0, levelGain) : levelGain);
            dataL[j] = shelfAndMix(dataL[j], g, bl, fade, z0);
            if (dataR != nullptr)
                dataR[j] = shelfAndMix(dataR[j], g, bl, fade, z1);
            if (!settled)
                approach(fade, bypassTarget, bypassStep);
        }
        shelfState = {z0, z1};
        bypassMix = fade;
        for (int j = 0; j < len; ++j)
            blockPeak = std::max(blockPeak, level[j]);
        if (autoOn)
            adaptiveMakeupDb.store(adaptive, std::memory_order_relaxed);
    }

    gainReductionDb.store(std::min(env + offset, 0.0f), std::memory_order_relaxed);
    inputPeakDb.store(toDb(blockPeak), std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------------------
// Pedal

void Pedal::prepare(double rate, int maxBlockSize)
{
    const double fs = tolvane::dsp::usableRate(rate);
    for (Engine& engine : engines)
        engine.prepare(fs, maxBlockSize);
    sampleRate = static_cast<float>(fs);
    rampStep = 1.0f / static_cast<float>(std::max(1, static_cast<int>(std::lround(fs * 0.02 / 32.0))) * 32);
    primed = false;
    bypassMix = bypassTarget = 1.0f;
}

void Pedal::reset() noexcept
{
    for (Engine& engine : engines)
        engine.reset();
    primed = false;
    bypassMix = bypassTarget = 1.0f;
}

void Pedal::setParams(const Params& record) noexcept
{
    engines[0].setSetting(record.slots[0], false);
    engines[1].setSetting(record.slots[1], false);
    setTargets(record.activeSlot, record.bypassed);
    syncRefDb(record.refDb);
    switch (record.capture)
    {
    case Capture::arm:
        engines[0].armCapture();
        break;
    case Capture::cancel:
        engines[0].cancelCapture();
        break;
    case Capture::keep:
        break;
    }
}

void Pedal::setTargets(int activeSlot, bool bypass) noexcept
{
    slotTarget = activeSlot != 0 ? 1.0f : 0.0f;
    targetSlot = activeSlot != 0 ? 1 : 0;
    bypassTarget = bypass ? 1.0f : 0.0f;
    if (!primed)
    {
        slotMix = slotTarget;
        bypassMix = bypassTarget;
        primed = true;
    }
    bypassed = bypass;
}

void Pedal::syncRefDb(float ref) noexcept
{
    for (Engine& engine : engines)
    {
        if (engine.refDb == ref && std::isfinite(engine.refDb))
            continue;
        engine.refDb = ref;
        engine.hasSetting = false;
        engine.setSetting(engine.cachedSetting, engine.lastBypassed);
    }
}

void Pedal::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // The slots run in place on the outputs.
    if (outL != inL)
        std::copy_n(inL, n, outL);
    if (outR != inR)
        std::copy_n(inR, n, outR);
    float* channels[2] = {outL, outR};
    processInPlace(channels, 2, n);
}

void Pedal::processInPlace(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;
    const int chans = std::min(numChannels, 2);
    for (int start = 0; start < numSamples; start += kSubBlock)
    {
        const int len = std::min(kSubBlock, numSamples - start);
        std::array<float*, 2> a{scratch[0].data(), scratch[1].data()};
        std::array<float*, 2> b{scratch[2].data(), scratch[3].data()};
        for (int c = 0; c < chans; ++c)
        {
            std::copy_n(channels[c] + start, len, a[static_cast<std::size_t>(c)]);
            std::copy_n(channels[c] + start, len, b[static_cast<std::size_t>(c)]);
        }
        // Both engines' replays first, so that when both run their slices walk together.
        Engine::advanceReplays(engines[0], engines[1], len);
        engines[0].render(a.data(), chans, len);
        engines[1].render(b.data(), chans, len);

        if (slotMix == slotTarget && bypassMix == bypassTarget)
        {
            if (bypassMix <= 0.0f)
            {
                const auto& wet = slotTarget > 0.5f ? b : a;
                for (int c = 0; c < chans; ++c)
                    std::copy_n(wet[static_cast<std::size_t>(c)], len, channels[c] + start);
            }
            continue; // fully dry: the input stays
        }
        for (int i = 0; i < len; ++i)
        {
            for (int c = 0; c < chans; ++c)
            {
                const auto k = static_cast<std::size_t>(c);
                const float wet = a[k][i] * (1.0f - slotMix) + b[k][i] * slotMix;
                float& out = channels[c][start + i];
                out = wet + (out - wet) * bypassMix;
            }
            approach(slotMix, slotTarget, rampStep);
            approach(bypassMix, bypassTarget, rampStep);
        }
    }
}

float Pedal::captureProgress() const noexcept
{
    const Engine& a = engines[0];
    return a.captureWanted > 0 ? static_cast<float>(a.captureCount) / Engine::kCapturePeaks : 0.0f;
}

bool Pedal::takeLearnedLevel(float& level) noexcept
{
    Engine& a = engines[0];
    if (!a.captureDone)
        return false;
    std::array<float, Engine::kCapturePeaks> sorted = a.capturedPeaks;
    const auto count = static_cast<std::size_t>(std::clamp(a.captureCount, 1, Engine::kCapturePeaks));
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count));
    level = std::clamp(sorted[count / 2], kLearnLowDb, kLearnHighDb);
    a.captureDone = false;
    return true;
}

} // namespace crovant
