#include "plugins/quasmel/QuasmelEngine.h"

#include "dsp/Hermite.h"
#include "dsp/OnePole.h"
#include "dsp/Phasor.h"
#include "dsp/Recovery.h"
#include "dsp/Tanh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <numbers>

namespace quasmel
{
namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;
/** Four floats as one vector, for the taps' reads in the Hermite kernel's own steps. */
typedef float Floats4 __attribute__((vector_size(16)));

struct Weight
{
    float lowEnd, highFactor, holdHz, levels;
};
// COAL, FIRE, ASH: where the filtering of the deepest repeat ends, how fast it is held and how coarse.
constexpr std::array<Weight, 3> kWeights{
    {{260.0f, 3.6f, 1800.0f, 96.0f}, {620.0f, 6.0f, 4500.0f, 40.0f}, {4200.0f, 44.0f, 11000.0f, 12.0f}}};
// Each tap's delay in cycles: P, 1.5P, 1.75P, 1.875P.
constexpr std::array<double, 4> kSpread{1.0, 1.5, 1.75, 1.875};
constexpr std::array<float, 3> kDuckDepth{0.0f, -0.55f, -0.87f};

// Four sections per side of the 90-degree phase-difference network.
constexpr std::array<float, 4> kChainA{0.6923878f, 0.9360654f, 0.9882295f, 0.9987488f};
constexpr std::array<float, 4> kChainB{0.4021921f, 0.8561711f, 0.9722909f, 0.9952885f};

int clampBed(int bed) noexcept
{
    return std::clamp(bed, 0, 7);
}

const Weight& weightOf(int w) noexcept
{
    return kWeights[static_cast<std::size_t>(std::clamp(w, 0, 2))];
}

float coefficient(double seconds, float fs) noexcept
{
    return 1.0f - std::exp(-1.0f / static_cast<float>(seconds * fs));
}

float clamp01(float v) noexcept
{
    return tolvane::dsp::knob(v);
}

/** The crossfade's ease, 0 at the start, 1 at the end. */
double ease(double x) noexcept
{
    return (3.0 - 2.0 * x) * x * x;
}

/** sin(2 pi p) on four lanes, the steps of the DSP layer's fast sine: the phase folded into a quarter turn
    either side of 0, then its odd Taylor polynomial to x^11. */
__m128 sine4(__m128 p) noexcept
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 r = _mm_sub_ps(p, _mm_round_ps(p, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    const __m128 a = _mm_andnot_ps(sign, r);
    const __m128 folded = _mm_min_ps(a, _mm_sub_ps(_mm_set1_ps(0.5f), a));
    const __m128 x = _mm_or_ps(_mm_and_ps(sign, r), _mm_mul_ps(_mm_set1_ps(2.0f * std::numbers::pi_v<float>), folded));
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 poly = _mm_set1_ps(-1.0f / 39916800.0f);
    for (const float c : {1.0f / 362880.0f, -1.0f / 5040.0f, 1.0f / 120.0f, -1.0f / 6.0f, 1.0f})
        poly = _mm_fmadd_ps(poly, x2, _mm_set1_ps(c));
    return _mm_mul_ps(x, poly);
}

/** 2^x on four lanes for x in 0..5, within a few parts in 1e7 of exp2f: the nearest whole power is set in the
    exponent bits and the rest, within half an octave, is a Taylor series of e^(x ln 2) to x^7. */
__m128 exp2Near4(__m128 x) noexcept
{
    const __m128 n = _mm_round_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m128 f = _mm_mul_ps(_mm_sub_ps(x, n), _mm_set1_ps(std::numbers::ln2_v<float>));
    __m128 poly = _mm_set1_ps(1.0f / 5040.0f);
    for (const float c : {1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f, 0.5f, 1.0f, 1.0f})
        poly = _mm_fmadd_ps(poly, f, _mm_set1_ps(c));
    const __m128i power = _mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(n), _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(poly, _mm_castsi128_ps(power));
}

/** The DSP layer's fast tanh on four lanes: its odd Taylor polynomial below 0.5, else 1 - 2 / (e^2|x| + 1)
    with the sign of x, e^2|x| made by `exp2Near4` (held below 2^100, where the result is 1 anyway). */
__m128 tanh4(__m128 x) noexcept
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(sign, x);
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 poly = _mm_set1_ps(21844.0f / 6081075.0f);
    for (const float c : {-1382.0f / 155925.0f, 62.0f / 2835.0f, -17.0f / 315.0f, 2.0f / 15.0f, -1.0f / 3.0f, 1.0f})
        poly = _mm_fmadd_ps(poly, x2, _mm_set1_ps(c));
    const __m128 near = _mm_mul_ps(x, poly);
    const __m128 twice =
        _mm_min_ps(_mm_mul_ps(a, _mm_set1_ps(2.0f * std::numbers::log2e_v<float>)), _mm_set1_ps(100.0f));
    const __m128 far =
        _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(exp2Near4(twice), _mm_set1_ps(1.0f))));
    return _mm_blendv_ps(_mm_or_ps(far, _mm_and_ps(sign, x)), near, _mm_cmplt_ps(a, _mm_set1_ps(0.5f)));
}

/** std::round without the library call, on four lanes: halves away from zero, the same for every float, NaN and
    infinity. */
__m128 roundHalfAway4(__m128 v) noexcept
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 t = _mm_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m128 away = _mm_cmpge_ps(_mm_andnot_ps(sign, _mm_sub_ps(v, t)), _mm_set1_ps(0.5f));
    const __m128 unit = _mm_or_ps(_mm_set1_ps(1.0f), _mm_and_ps(sign, v));
    return _mm_add_ps(t, _mm_and_ps(away, unit));
}

double wrap(double pos, double length) noexcept
{
    while (pos < 0.0)
        pos += length;
    while (pos >= length)
        pos -= length;
    return pos;
}
} // namespace

const char* QuasmelEngine::bedLabel(int bed) noexcept
{
    static constexpr std::array<const char*, 8> l{"1 X 2", "1 X 3", "1 X 4", "1 X R",
                                                  "2 X 2", "2 X 3", "2 X 4", "2 X R"};
    return l[static_cast<std::size_t>(clampBed(bed))];
}

int QuasmelEngine::captureBeats(int bed) noexcept
{
    static constexpr std::array<int, 8> t{1, 1, 1, 1, 2, 2, 2, 2};
    return t[static_cast<std::size_t>(clampBed(bed))];
}

int QuasmelEngine::repeatCount(int bed) noexcept
{
    static constexpr std::array<int, 8> t{2, 3, 4, 0, 2, 3, 4, 0};
    return t[static_cast<std::size_t>(clampBed(bed))];
}

int QuasmelEngine::rCount(long long cycle) noexcept
{
    static constexpr std::array<int, 16> t{3, 1, 4, 2, 2, 4, 1, 3, 4, 2, 3, 1, 1, 3, 2, 4};
    return t[static_cast<std::size_t>(cycle & 15)];
}

void QuasmelEngine::prepare(double rate, int maxBlock)
{
    (void)maxBlock;
    const double fs = tolvane::dsp::usableRate(rate);
    sampleRate = static_cast<float>(fs);
    line.assign(static_cast<std::size_t>(std::max(std::ceil(25.0 * fs), 4080.0)) + 16, 0.0f);
    const auto m = static_cast<std::size_t>(std::ceil(0.2 * fs)) + 8;
    sink.assign(m, 0.0f);
    sinkSpan = std::min(0.075 * fs, static_cast<double>(m) - 16.0);
    constexpr std::array<double, 4> lengths{0.0347, 0.0473, 0.0611, 0.0799};
    for (std::size_t k = 0; k < 4; ++k)
        diffuser[k].assign(static_cast<std::size_t>(std::max(16.0, std::trunc(fs * lengths[k]))), 0.0f);
    reset();
}

void QuasmelEngine::clearRepeats() noexcept
{
    std::fill(line.begin(), line.end(), 0.0f);
    std::fill(sink.begin(), sink.end(), 0.0f);
    for (auto& d : diffuser)
        std::fill(d.begin(), d.end(), 0.0f);
    for (TapLanes::Lanes* lane :
         {&taps.s1, &taps.s2, &taps.s3, &taps.held, &taps.riseLp, &taps.riseBp, &taps.msM, &taps.msR})
        lane->fill(0.0f);
    quadrature = tolvane::dsp::QuadratureNetwork(kChainA, kChainB);
    delayedA = 0.0f;
}

void QuasmelEngine::reset() noexcept
{
    clearRepeats();
    taken = {};
    diffuserIndex = {};
    writeIndex = sinkIndex = 0;
    sinkRamp = 0.0;
    P = target = prevP = 0.0;
    xfade = 1.0;
    xfadeStep = 0.001;
    phase = 0.0;
    cycleCount = 1LL << 20;
    subStep = 0;
    sinkW = riseW = rho = 0.0f;
    taps = {};
    burnS = clamp01(params.burnMix);
    smokeS = clamp01(params.wash);
    mixS = clamp01(params.mix);
    dryS = 0.0f;
    duckSmoothed = 1.0f;
    norm = normT = 1.0f;
    dc = follower = flashLevel = meterMs = 0.0f;
    dry = {};
    dryShapeAmount = -1.0f;
    gainsMix = -1.0f;
    firstBlock = true;
    shapeKnown = false;
}

double QuasmelEngine::targetPeriod() const noexcept
{
    const double beat = (params.bpm > 20.0 && params.bpm < 300.0) ? 60.0 / params.bpm : 0.6;
    const double limit = (static_cast<double>(line.size()) - 16.0) / 4.0;
    return std::max(2000.0, std::min(limit, captureBeats(params.bed) * beat * sampleRate));
}

void QuasmelEngine::polesFor(float amount, float& lowPole, float& highPole) const noexcept
{
    const float fs = sampleRate;
    if (fs <= 0.0f)
    {
        lowPole = highPole = 0.0f;
        return;
    }
    const Weight& w = weightOf(params.weight);
    const float n = std::min(0.45f * fs, 16000.0f);
    const float fLow = std::min(0.45f * fs, n * std::pow(w.lowEnd / n, amount));
    const float fHigh = std::pow(w.highFactor, amount) * 25.0f;
    auto pole = [fs](float f) { return f / fs >= 0.45f ? 0.0f : static_cast<float>(std::exp(-kTwoPi * f / fs)); };
    lowPole = pole(fLow);
    highPole = pole(fHigh);
}

void QuasmelEngine::computeTapTargets() noexcept
{
    const float g = 0.32f + 0.58f * std::clamp(params.feed, 0.0f, 1.0f);
    const double f = P > 1.0 ? phase / P : 0.0;
    const float depth = clamp01(params.burnDepth);
    float sumSquares = 0.0f;
    float gj = 1.0f;
    for (int j = 0; j < 4; ++j)
    {
        const auto lane = static_cast<std::size_t>(j);
        const int k = j + 1;
        int count = repeatCount(params.bed);
        if (rotating(params.bed))
        {
            const double threshold = 1.0 - std::ldexp(1.0, -j);
            count = rCount(cycleCount + 14 + (f >= threshold ? 1 : 0));
        }
        float u = 1.0f;
        if (k <= count)
        {
            u = static_cast<float>(k) / static_cast<float>(count);
            taps.gainT[lane] = gj;
            taps.burnT[lane] = (0.65f * u + 0.35f) * 0.82f;
            taps.holdT[lane] = 0.7f * u + 0.3f;
        }
        else
            taps.gainT[lane] = 0.0f;
        polesFor(std::pow(u * depth, 0.7f), taps.lpT[lane], taps.hpT[lane]);
        sumSquares += taps.gainT[lane] * taps.gainT[lane];
        gj *= g;
    }
    normT = 1.0f / std::sqrt(std::max(0.5f, sumSquares));
}

__m128 QuasmelEngine::burnDry(DryBurn& d, float a, __m128 x) noexcept
{
    // Both sides at once, the left in lane 0 and the right in lane 1, each step rounded as one side's own was:
    // the filters' products fused with their sums, the drive's tanh from the DSP layer's fast tanh (its
    // polynomial on the lanes, its library exponential lane by lane where |x| reaches 0.5).
    const __m128 one = _mm_set1_ps(1.0f), low = _mm_set1_ps(d.low), high = _mm_set1_ps(d.high);
    d.s1 = _mm_fmadd_ps(low, d.s1, _mm_mul_ps(_mm_sub_ps(one, low), x));
    d.s2 = _mm_fmadd_ps(low, d.s2, _mm_mul_ps(_mm_sub_ps(one, low), d.s1));
    d.s3 = _mm_fmadd_ps(high, d.s3, _mm_mul_ps(_mm_sub_ps(one, high), d.s2));
    const __m128 b = _mm_sub_ps(d.s2, d.s3);
    const float drive = (2.0f * a + 1.0f) * 4.5f;
    if (a != d.shapeAmount) // both sides share it, and once DRY settles it holds
    {
        d.shapeAmount = a;
        d.shapeNorm = tolvane::dsp::fastTanh(0.25f * drive);
    }
    const float h = d.shapeNorm;
    const __m128 v = _mm_fmadd_ps(_mm_set1_ps(drive), b, _mm_set1_ps(0.16f));
    const __m128 v2 = _mm_mul_ps(v, v);
    __m128 poly = _mm_set1_ps(21844.0f / 6081075.0f);
    for (const float c : {-1382.0f / 155925.0f, 62.0f / 2835.0f, -17.0f / 315.0f, 2.0f / 15.0f, -1.0f / 3.0f, 1.0f})
        poly = _mm_fmadd_ps(poly, v2, _mm_set1_ps(c));
    __m128 t = _mm_mul_ps(v, poly);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 magnitude = _mm_andnot_ps(sign, v);
    const __m128 farLanes = _mm_cmpge_ps(magnitude, _mm_set1_ps(0.5f));
    if ((_mm_movemask_ps(farLanes) & 3) != 0)
    {
        // 1 - 2 / (e^2|x| + 1) with the sign of x, as the fast tanh takes it; only the exponential lane by lane.
        alignas(16) std::array<float, 4> twice{};
        _mm_store_ps(twice.data(), _mm_mul_ps(_mm_set1_ps(2.0f), magnitude));
        const __m128 e = _mm_setr_ps(std::exp(twice[0]), std::exp(twice[1]), 0.0f, 0.0f);
        const __m128 far = _mm_sub_ps(one, _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e, one)));
        t = _mm_blendv_ps(t, _mm_or_ps(_mm_andnot_ps(sign, far), _mm_and_ps(sign, v)), farLanes);
    }
    const __m128 q =
        _mm_div_ps(_mm_mul_ps(_mm_sub_ps(t, _mm_set1_ps(tolvane::dsp::fastTanh(0.16f))), _mm_set1_ps(0.25f)),
                   _mm_set1_ps(std::max(h, 1e-4f)));
    const __m128 shaped = _mm_fmadd_ps(_mm_sub_ps(q, b), _mm_set1_ps(0.65f * a + 0.35f), b);
    d.holdPhase = _mm_add_ps(d.holdPhase, _mm_set1_ps(d.holdRate));
    const __m128 step = _mm_cmpge_ps(d.holdPhase, one);
    if (_mm_movemask_ps(step) != 0)
    {
        d.holdPhase = _mm_blendv_ps(d.holdPhase, _mm_sub_ps(d.holdPhase, _mm_floor_ps(d.holdPhase)), step);
        const __m128 L = _mm_set1_ps(d.levels);
        d.held = _mm_blendv_ps(d.held, _mm_div_ps(roundHalfAway4(_mm_mul_ps(L, shaped)), L), step);
    }
    __m128 u = _mm_mul_ps(_mm_set1_ps(0.6f * a + 1.0f),
                          _mm_fmadd_ps(_mm_sub_ps(d.held, shaped), _mm_set1_ps(0.7f * a + 0.3f), shaped));
    const __m128 finite = _mm_cmp_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), u),
                                     _mm_set1_ps(std::numeric_limits<float>::infinity()), _CMP_LT_OQ);
    u = _mm_and_ps(finite, u);
    const __m128 clamped = _mm_max_ps(_mm_set1_ps(-4.0f), _mm_min_ps(u, _mm_set1_ps(4.0f)));
    return _mm_fmadd_ps(_mm_set1_ps(a), _mm_sub_ps(clamped, x), x);
}

float QuasmelEngine::hermite(const std::vector<float>& buf, double pos) noexcept
{
    const auto len = static_cast<double>(buf.size());
    pos = wrap(pos, len);
    const auto n = buf.size();
    const auto i = static_cast<std::size_t>(pos);
    const float f = static_cast<float>(pos - static_cast<double>(i));
    if (i >= 1 && i + 2 < n) // away from the seam: no wrapping
    {
        const float* at = buf.data() + i;
        return tolvane::dsp::hermite4(at[-1], at[0], at[1], at[2], f);
    }
    return tolvane::dsp::hermite4(buf[(i + n - 1) % n], buf[i], buf[(i + 1) % n], buf[(i + 2) % n], f);
}

__m128 QuasmelEngine::readTaps(double w, double reach, __m128 on) const noexcept
{
    // The four taps' reads at once, each lane as `hermite` takes it: the position wrapped once into the line
    // (a tap reaches back less than the line's length), its whole and fractional parts, the four neighbours
    // gathered with the seam's wrap. A lane whose tap is silent or out of reach reads 0 and looks at sample 0.
    const double length = static_cast<double>(line.size());
    const __m256d d = _mm256_mul_pd(_mm256_set1_pd(P), _mm256_setr_pd(kSpread[0], kSpread[1], kSpread[2], kSpread[3]));
    const __m256d len = _mm256_set1_pd(length);
    __m256d pos = _mm256_sub_pd(_mm256_set1_pd(w), d);
    pos = _mm256_blendv_pd(pos, _mm256_add_pd(pos, len), _mm256_cmp_pd(pos, _mm256_setzero_pd(), _CMP_LT_OQ));
    pos = _mm256_blendv_pd(pos, _mm256_sub_pd(pos, len), _mm256_cmp_pd(pos, len, _CMP_GE_OQ));
    // The comparison's lanes narrowed to floats: a true lane (all bits set) is a NaN, a false one 0.
    const __m128 reached = _mm256_cvtpd_ps(_mm256_cmp_pd(d, _mm256_set1_pd(reach), _CMP_LE_OQ));
    const __m128 valid = _mm_and_ps(on, _mm_cmpneq_ps(reached, _mm_setzero_ps()));
    pos = _mm256_and_pd(pos, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(valid))));
    const __m128i i = _mm256_cvttpd_epi32(pos);
    const Floats4 f = (Floats4)_mm256_cvtpd_ps(_mm256_sub_pd(pos, _mm256_cvtepi32_pd(i)));
    const __m128i n = _mm_set1_epi32(static_cast<int>(line.size()));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i im1 =
        _mm_blendv_epi8(_mm_sub_epi32(i, one), _mm_sub_epi32(n, one), _mm_cmpeq_epi32(i, _mm_setzero_si128()));
    __m128i i1 = _mm_add_epi32(i, one);
    i1 = _mm_andnot_si128(_mm_cmpeq_epi32(i1, n), i1);
    __m128i i2 = _mm_add_epi32(i1, one);
    i2 = _mm_andnot_si128(_mm_cmpeq_epi32(i2, n), i2);
    const float* b = line.data();
    const Floats4 xm1 = (Floats4)_mm_i32gather_ps(b, im1, 4), x0 = (Floats4)_mm_i32gather_ps(b, i, 4);
    const Floats4 x1 = (Floats4)_mm_i32gather_ps(b, i1, 4), x2 = (Floats4)_mm_i32gather_ps(b, i2, 4);
    const Floats4 y = tolvane::dsp::hermiteCurve(xm1, x0, x1, x2, f);
    return _mm_and_ps((__m128)y, valid);
}

__m128 QuasmelEngine::rise(__m128 x, __m128 on, float k50) noexcept
{
    // The steps of one tap, on four lanes at once; a tap that is not running keeps its state and its value.
    TapLanes& r = taps;
    __m128 p = _mm_add_ps(_mm_setr_ps(0.25f, 0.5f, 0.75f, 1.0f), _mm_set1_ps(rho));
    p = _mm_sub_ps(p, _mm_floor_ps(p));
    const __m128 bell =
        _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sub_ps(_mm_set1_ps(1.0f), sine4(_mm_add_ps(p, _mm_set1_ps(0.25f)))));
    const __m128 e = _mm_mul_ps(bell, bell);
    const __m128 freq = _mm_mul_ps(_mm_set1_ps(110.0f / sampleRate), exp2Near4(_mm_mul_ps(_mm_set1_ps(5.0f), p)));
    const __m128 g =
        _mm_mul_ps(_mm_set1_ps(2.0f), sine4(_mm_mul_ps(_mm_set1_ps(0.5f), _mm_min_ps(_mm_set1_ps(0.16f), freq))));

    const __m128 lp0 = _mm_load_ps(r.riseLp.data()), bp0 = _mm_load_ps(r.riseBp.data());
    const __m128 lp = _mm_fmadd_ps(g, bp0, lp0);
    const __m128 bp = _mm_fmadd_ps(g, _mm_sub_ps(_mm_sub_ps(x, lp), _mm_mul_ps(_mm_set1_ps(0.16f), bp0)), bp0);
    const __m128 risen =
        _mm_fmadd_ps(_mm_set1_ps(1.0f - 0.35f * riseW), x, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(3.0f * riseW), e), bp));
    const __m128 k = _mm_set1_ps(k50);
    const __m128 msM0 = _mm_load_ps(r.msM.data()), msR0 = _mm_load_ps(r.msR.data());
    const __m128 msM = _mm_fmadd_ps(_mm_sub_ps(_mm_mul_ps(x, x), msM0), k, msM0);
    const __m128 msR = _mm_fmadd_ps(_mm_sub_ps(_mm_mul_ps(risen, risen), msR0), k, msR0);
    const __m128 tiny = _mm_set1_ps(1e-10f);
    const __m128 level = _mm_sqrt_ps(_mm_div_ps(_mm_add_ps(msM, tiny), _mm_add_ps(msR, tiny)));
    const __m128 held = _mm_mul_ps(_mm_min_ps(_mm_set1_ps(1.0f / 0.65f), level), risen);

    _mm_store_ps(r.riseLp.data(), _mm_blendv_ps(lp0, lp, on));
    _mm_store_ps(r.riseBp.data(), _mm_blendv_ps(bp0, bp, on));
    _mm_store_ps(r.msM.data(), _mm_blendv_ps(msM0, msM, on));
    _mm_store_ps(r.msR.data(), _mm_blendv_ps(msR0, msR, on));
    return _mm_blendv_ps(x, held, on);
}

__m128 QuasmelEngine::burnAndHold(__m128 x, __m128 on, float k20, float shaperScale, float tanh016) noexcept
{
    // Per lane: the two low-passes and the high-pass, the saturation while the burn amount is above 1e-5, the
    // sample-and-hold while the hold amount is; a tap that is not running keeps its state.
    TapLanes& t = taps;
    const __m128 one = _mm_set1_ps(1.0f), small = _mm_set1_ps(1e-5f);
    const __m128 lp = _mm_load_ps(t.lp.data()), hp = _mm_load_ps(t.hp.data());
    const __m128 s10 = _mm_load_ps(t.s1.data()), s20 = _mm_load_ps(t.s2.data()), s30 = _mm_load_ps(t.s3.data());
    const __m128 s1 = _mm_fmadd_ps(lp, s10, _mm_mul_ps(_mm_sub_ps(one, lp), x));
    const __m128 s2 = _mm_fmadd_ps(lp, s20, _mm_mul_ps(_mm_sub_ps(one, lp), s1));
    const __m128 s3 = _mm_fmadd_ps(hp, s30, _mm_mul_ps(_mm_sub_ps(one, hp), s2));
    __m128 n = _mm_sub_ps(s2, s3);

    const __m128 burn = _mm_load_ps(t.burn.data());
    const __m128 shaped = _mm_sub_ps(
        _mm_mul_ps(_mm_sub_ps(tanh4(_mm_fmadd_ps(_mm_set1_ps(4.5f), n, _mm_set1_ps(0.16f))), _mm_set1_ps(tanh016)),
                   _mm_set1_ps(shaperScale)),
        n);
    n = _mm_blendv_ps(n, _mm_fmadd_ps(burn, shaped, n), _mm_cmpgt_ps(burn, small));

    const __m128 hold0 = _mm_load_ps(t.hold.data());
    const __m128 hold = _mm_fmadd_ps(_mm_sub_ps(_mm_load_ps(t.holdT.data()), hold0), _mm_set1_ps(k20), hold0);
    const __m128 holding = _mm_and_ps(on, _mm_cmpgt_ps(hold, small));
    const __m128 phase0 = _mm_load_ps(t.holdPhase.data()), held0 = _mm_load_ps(t.held.data());
    __m128 phase = _mm_add_ps(phase0, _mm_set1_ps(holdRate));
    const __m128 step = _mm_cmpge_ps(phase, one);
    phase = _mm_blendv_ps(phase, _mm_sub_ps(phase, _mm_floor_ps(phase)), step);
    const __m128 L = _mm_set1_ps(levels);
    const __m128 held = _mm_blendv_ps(held0, _mm_div_ps(roundHalfAway4(_mm_mul_ps(L, n)), L), step);
    n = _mm_blendv_ps(n, _mm_fmadd_ps(hold, _mm_sub_ps(held, n), n), holding);

    _mm_store_ps(t.s1.data(), _mm_blendv_ps(s10, s1, on));
    _mm_store_ps(t.s2.data(), _mm_blendv_ps(s20, s2, on));
    _mm_store_ps(t.s3.data(), _mm_blendv_ps(s30, s3, on));
    _mm_store_ps(t.hold.data(), _mm_blendv_ps(hold0, hold, on));
    _mm_store_ps(t.holdPhase.data(), _mm_blendv_ps(phase0, phase, holding));
    _mm_store_ps(t.held.data(), _mm_blendv_ps(held0, held, holding));
    return n;
}

void QuasmelEngine::diffuse(const float* in, float* out, int count) noexcept
{
    // Each all-pass runs over the whole span before the next: a stretch no longer than its line reads only what
    // was written before the stretch, so its samples are independent and go eight at a time. They keep the
    // roundings the sample loop always had: 0.6 times a section's output is rounded once and serves both its
    // write and the next section's input term; the first section's input term and the last one's write are fused.
    float* scaled = span.scaled.data();
    const float* from = in;
    for (std::size_t k = 0; k < 4; ++k)
    {
        std::vector<float>& buf = diffuser[k];
        std::size_t& idx = diffuserIndex[k];
        for (int done = 0; done < count;)
        {
            const int n = static_cast<int>(std::min(buf.size() - idx, static_cast<std::size_t>(count - done)));
            float* at = buf.data() + idx;
            const float* x = from + done;
            float* y = out + done;
            float* p = scaled + done;
            const __m256 g = _mm256_set1_ps(0.6f);
            int j = 0;
            for (; j + 8 <= n; j += 8)
            {
                const __m256 v = _mm256_loadu_ps(x + j), line = _mm256_loadu_ps(at + j);
                const __m256 o = k == 0 ? _mm256_fnmadd_ps(g, v, line) : _mm256_sub_ps(line, _mm256_loadu_ps(p + j));
                if (k == 3)
                    _mm256_storeu_ps(at + j, _mm256_fmadd_ps(g, o, v));
                else
                {
                    const __m256 q = _mm256_mul_ps(g, o);
                    _mm256_storeu_ps(at + j, _mm256_add_ps(v, q));
                    _mm256_storeu_ps(p + j, q);
                }
                _mm256_storeu_ps(y + j, o);
            }
            for (; j < n; ++j)
            {
                const float v = x[j];
                const float o = k == 0 ? __builtin_fmaf(-0.6f, v, at[j]) : at[j] - p[j];
                if (k == 3)
                    at[j] = __builtin_fmaf(0.6f, o, v);
                else
                {
                    p[j] = 0.6f * o;
                    at[j] = v + p[j];
                }
                y[j] = o;
            }
            idx += static_cast<std::size_t>(n);
            if (idx >= buf.size())
                idx = 0;
            done += n;
        }
        from = out;
    }
}

void QuasmelEngine::process(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    if (numSamples <= 0 || line.empty())
        return;
    const float fs = sampleRate;

    // Period: small tempo changes glide, larger ones crossfade to the new taps.
    target = targetPeriod();
    if (P <= 0.0)
        P = target;
    if (std::abs(target - P) / std::max(P, 1.0) > 0.02)
    {
        if (xfade < 1.0)
            P = prevP + (P - prevP) * ease(xfade);
        prevP = P;
        P = target;
        xfade = 0.0;
        xfadeStep = 1.0 / std::max(0.06 * fs, 16.0);
    }

    const Weight& wt = weightOf(params.weight);
    const float shaperScale = 0.25f / std::max(std::tanh(1.125f), 1e-4f);
    holdRate = std::min(wt.holdHz / fs, 1.0f);
    levels = wt.levels;
    // The dry poles and the taps' targets follow from these knobs alone, but for a rotating bed's counts, which
    // move with the cycle; a second pass over the same knobs writes the same values, so it is skipped.
    const Shape shape{params.bed, params.weight, params.feed, params.burnDepth, params.dryburn};
    if (!shapeKnown || std::memcmp(&shape, &shapedFor, sizeof shape) != 0)
    {
        polesFor(std::pow(clamp01(params.dryburn) * clamp01(params.burnDepth), 0.7f), dryLow, dryHigh);
        computeTapTargets();
        shapedFor = shape;
        shapeKnown = true;
    }
    else if (rotating(params.bed))
        computeTapTargets();

    const float k30 = coefficient(0.030, fs), k25 = coefficient(0.025, fs), k80 = coefficient(0.080, fs);
    const float k5 = coefficient(0.005, fs), k20 = coefficient(0.020, fs), k400 = coefficient(0.400, fs);
    const float k120 = coefficient(0.120, fs), k50 = coefficient(0.050, fs);
    const float attack = coefficient(0.004, fs), release = coefficient(0.350, fs);
    const float mixT = clamp01(params.mix), smokeT = clamp01(params.wash), burnT = clamp01(params.burnMix),
                dryT = clamp01(params.dryburn);
    const float sinkT = params.shift == 0 ? 1.0f : 0.0f, riseT = params.shift == 2 ? 1.0f : 0.0f;
    const float depth = kDuckDepth[static_cast<std::size_t>(std::clamp(params.duck, 0, 2))];
    const bool rot = rotating(params.bed);
    const double lineLen = static_cast<double>(line.size());
    const double reach = lineLen - 16.0;
    const float tanh016 = tolvane::dsp::fastTanh(0.16f);
    if (firstBlock)
    {
        mixS = mixT;
        firstBlock = false;
    }

    // A glide that one step leaves as it is, bit for bit, stays so for the whole block, as its target and
    // coefficient hold: the mix, smoke, burn, sink and rise weights and the period are skipped together while
    // they all rest (the period only outside a crossfade), the dry burn amount on its own.
    const auto stepMix = [&](float& value)
    {
        tolvane::dsp::glide(value, mixT, k30);
        if (params.mix == 0.0f && value < 1e-7f)
            value = 0.0f;
    };
    const auto rests = [](auto value, auto step)
    {
        auto moved = value;
        step(moved);
        return std::memcmp(&moved, &value, sizeof value) == 0; // bit for bit, so -0 is not taken for +0
    };
    using tolvane::dsp::glideRests;
    const bool resting = xfade >= 1.0 && rests(mixS, stepMix) && glideRests(smokeS, smokeT, k30) &&
                         glideRests(burnS, burnT, k30) && glideRests(sinkW, sinkT, k25) &&
                         glideRests(riseW, riseT, k25) && glideRests(P, target, k80);
    const bool dryResting = glideRests(dryS, dryT, k30);
    const float riseStep = riseW * 0.25f / static_cast<float>(P); // the rise phase's step while they rest
    // The taps' gains, poles and burn amounts glide on four lanes each; they too are skipped while one step
    // leaves all four lanes of each as they are, until new targets are made within the block.
    const auto glideTaps = [](std::array<float, 4>& value, const std::array<float, 4>& target, float k)
    {
        const __m128 v = _mm_load_ps(value.data());
        _mm_store_ps(value.data(), _mm_fmadd_ps(_mm_sub_ps(_mm_load_ps(target.data()), v), _mm_set1_ps(k), v));
    };
    const auto tapsRest = [&](const std::array<float, 4>& value, const std::array<float, 4>& target, float k)
    {
        alignas(16) std::array<float, 4> moved = value;
        glideTaps(moved, target, k);
        return std::memcmp(moved.data(), value.data(), sizeof moved) == 0;
    };
    bool tapsResting = tapsRest(taps.gain, taps.gainT, k5) && tapsRest(taps.lp, taps.lpT, k20) &&
                       tapsRest(taps.hp, taps.hpT, k20) && tapsRest(taps.burn, taps.burnT, k20);
    tolvane::dsp::QuadratureNetwork network = quadrature; // a local, so its states stay in registers
    // The block runs in spans, each in two passes: the taps and everything whose state the cycle's targets
    // touch first, then the repeats' path to the output, which nothing in the first pass reads. The chain of
    // one sample then no longer holds back the next, as it did in one loop of everything.
    for (int done = 0; done < numSamples; done += kSpan)
    {
        const int count = std::min(kSpan, numSamples - done);
        for (int i = done; i < done + count; ++i)
        {
            const float xl = inL[i];

            if (!resting)
            {
                stepMix(mixS);
                tolvane::dsp::glide(smokeS, smokeT, k30);
                tolvane::dsp::glide(burnS, burnT, k30);
                tolvane::dsp::glide(sinkW, sinkT, k25);
                tolvane::dsp::glide(riseW, riseT, k25);
            }
            if (P > 1.0)
            {
                rho += resting ? riseStep : riseW * 0.25f / static_cast<float>(P);
                rho -= std::floor(rho);
            }

            if (xfade < 1.0)
                xfade = std::min(1.0, xfade + xfadeStep);
            else if (!resting)
                tolvane::dsp::glide(P, target, k80);

            phase += 1.0;
            if (phase >= P && P > 1.0)
            {
                phase -= P;
                ++cycleCount;
                flashLevel = 1.0f;
                computeTapTargets();
                tapsResting = false;
            }
            tolvane::dsp::glide(flashLevel, 0.0f, k120);
            if (rot)
            {
                const double f = P > 1.0 ? phase / P : 0.0;
                const int q = (f >= 0.5 ? 1 : 0) + (f >= 0.75 ? 1 : 0) + (f >= 0.875 ? 1 : 0);
                if (q != subStep)
                {
                    subStep = q;
                    computeTapTargets();
                    tapsResting = false;
                }
            }

            taken.see(xl);
            line[writeIndex] = std::abs(xl) < 1e-20f ? 0.0f : xl;
            if (++writeIndex >= line.size())
                writeIndex = 0;
            const double w = static_cast<double>(writeIndex);

            // The gains, poles and burn amounts glide on all four taps; each running tap reads its delay; then the
            // rise filters, the tap filters, saturation and hold run for all four at once.
            TapLanes& t = taps;
            if (!tapsResting)
            {
                glideTaps(t.gain, t.gainT, k5);
                glideTaps(t.lp, t.lpT, k20);
                glideTaps(t.hp, t.hpT, k20);
                glideTaps(t.burn, t.burnT, k20);
            }
            const __m128 gain = _mm_load_ps(t.gain.data());
            const __m128 silent = _mm_and_ps(_mm_cmplt_ps(gain, _mm_set1_ps(1e-5f)),
                                             _mm_cmple_ps(_mm_load_ps(t.gainT.data()), _mm_setzero_ps()));
            const __m128 on = _mm_andnot_ps(silent, _mm_castsi128_ps(_mm_set1_epi32(-1)));
            const int running = _mm_movemask_ps(on);
            __m128 m;
            if (xfade < 1.0)
            {
                const double s = ease(xfade);
                alignas(16) std::array<float, 4> read{};
                for (std::size_t j = 0; j < 4; ++j)
                {
                    if ((running & (1 << j)) == 0)
                        continue;
                    const double spread = kSpread[j];
                    const double d = P * spread;
                    read[j] = d > reach ? 0.0f : hermite(line, w - d);
                    if (prevP * spread <= reach)
                    {
                        const float old = hermite(line, w - prevP * spread);
                        read[j] = old + (read[j] - old) * static_cast<float>(s);
                    }
                }
                m = _mm_load_ps(read.data());
            }
            else
                m = readTaps(w, reach, on);
            if (riseW > 1e-5f)
                m = rise(m, on, k50);
            else
            {
                _mm_store_ps(t.msM.data(), _mm_andnot_ps(on, _mm_load_ps(t.msM.data())));
                _mm_store_ps(t.msR.data(), _mm_andnot_ps(on, _mm_load_ps(t.msR.data())));
            }
            const __m128 n = burnAndHold(m, on, k20, shaperScale, tanh016);
            const __m128 part = _mm_and_ps(on, _mm_mul_ps(gain, _mm_fmadd_ps(_mm_set1_ps(burnS), _mm_sub_ps(n, m), m)));
            alignas(16) std::array<float, 4> parts{};
            _mm_store_ps(parts.data(), part);
            const float sum = ((parts[0] + parts[1]) + parts[2]) + parts[3];

            tolvane::dsp::glide(norm, normT, k20);
            const auto k = static_cast<std::size_t>(i - done);
            span.sum[k] = sum;
            span.norm[k] = norm;
            span.sink[k] = sinkW;
            span.smoke[k] = smokeS;
            span.mix[k] = mixS;
        }
        for (int i = done; i < done + count; ++i)
        {
            const auto k = static_cast<std::size_t>(i - done);
            const float sinkNow = span.sink[k];
            const float wet = span.sum[k] * span.norm[k];
            dc = (dc - wet) * 0.99707f + wet;
            const float v = wet - dc;

            // The octave below: two read heads falling behind at half speed, each faded in and out by a half-sine.
            sink[sinkIndex] = v;
            sinkRamp += 0.5;
            if (sinkRamp >= sinkSpan)
                sinkRamp -= sinkSpan;
            double ramp2 = sinkRamp + 0.5 * sinkSpan;
            if (ramp2 >= sinkSpan)
                ramp2 -= sinkSpan;
            float y = v;
            if (sinkNow > 1e-6f) // the heads are read only while the octave is (still) heard
            {
                const double base = static_cast<double>(sinkIndex);
                const float r1 = hermite(sink, base - (sinkRamp + 4.0));
                const float r2 = hermite(sink, base - (ramp2 + 4.0));
                const float shifted = r1 * static_cast<float>(std::sin(std::numbers::pi * sinkRamp / sinkSpan)) +
                                      r2 * static_cast<float>(std::sin(std::numbers::pi * ramp2 / sinkSpan));
                y = v + sinkNow * (shifted - v);
            }
            if (++sinkIndex >= sink.size())
                sinkIndex = 0;
            span.y[k] = y;
        }
        diffuse(span.y.data(), span.diffused.data(), count);
        // The states this loop steps are held in locals, where the output stores cannot reach them.
        float env = follower, duck = duckSmoothed, meter = meterMs, delayed = delayedA, dryAmount = dryS;
        float madeAt = gainsMix, gainDry = dryGain, gainWet = wetGain;
        const auto sides = [this](float DryState::*field)
        { return _mm_setr_ps(dry[0].*field, dry[1].*field, 0.0f, 0.0f); };
        DryBurn burn{sides(&DryState::s1),
                     sides(&DryState::s2),
                     sides(&DryState::s3),
                     sides(&DryState::holdPhase),
                     sides(&DryState::held),
                     dryLow,
                     dryHigh,
                     holdRate,
                     levels,
                     dryShapeAmount,
                     dryShapeNorm};
        for (int i = done; i < done + count; ++i)
        {
            const auto k = static_cast<std::size_t>(i - done);
            const float xl = inL[i];
            const float xr = inR[i];
            const float smokeNow = span.smoke[k], mixNow = span.mix[k];
            const float y = span.y[k];
            const float smoked = y + clamp01(smokeNow) * (span.diffused[k] - y);

            const float level = std::abs(xl);
            tolvane::dsp::followEnvelope(env, level, attack, release);
            const float duckTarget = 1.0f + env / (env + 0.06f) * depth;
            tolvane::dsp::glide(duck, duckTarget, k30);
            float wetV = smoked * duck;
            if (!std::isfinite(wetV))
                wetV = 0.0f;
            const float W = std::clamp(wetV, -4.0f, 4.0f);
            tolvane::dsp::glide(meter, W * W, k400);

            using Lanes = tolvane::dsp::QuadratureNetwork::Lanes;
            const Lanes spread = network.tick(Lanes{W, W, 0.0f, 0.0f});
            const float wetL = delayed;
            delayed = spread[0];
            const float wetR = spread[1];

            if (!dryResting)
                tolvane::dsp::glide(dryAmount, dryT, k30);
            float dryL = xl, dryR = xr;
            if (dryAmount > 1e-5f)
            {
                const __m128 burnt = burnDry(burn, dryAmount, _mm_setr_ps(xl, xr, 0.0f, 0.0f));
                dryL = _mm_cvtss_f32(burnt);
                dryR = _mm_cvtss_f32(_mm_movehdup_ps(burnt));
            }
            if (mixNow != madeAt) // once the mix settles its two gains hold
            {
                madeAt = mixNow;
                gainDry = std::sqrt(1.0f - mixNow);
                gainWet = 1.35f * std::sqrt(mixNow);
            }
            outL[i] = dryL * gainDry + wetL * gainWet;
            outR[i] = dryR * gainDry + wetR * gainWet;
        }
        follower = env;
        duckSmoothed = duck;
        meterMs = meter;
        delayedA = delayed;
        dryS = dryAmount;
        gainsMix = madeAt;
        dryGain = gainDry;
        wetGain = gainWet;
        for (const auto& [field, lanes] :
             {std::pair{&DryState::s1, burn.s1}, std::pair{&DryState::s2, burn.s2}, std::pair{&DryState::s3, burn.s3},
              std::pair{&DryState::holdPhase, burn.holdPhase}, std::pair{&DryState::held, burn.held}})
        {
            dry[0].*field = _mm_cvtss_f32(lanes);
            dry[1].*field = _mm_cvtss_f32(_mm_movehdup_ps(lanes));
        }
        dryShapeAmount = burn.shapeAmount;
        dryShapeNorm = burn.shapeNorm;
    }
    quadrature = network;
    // Broken input in the captured cycles would come back as repeats for seconds: they are emptied instead.
    if (taken.tripped(tolvane::dsp::kBrokenLevel))
        clearRepeats();
}

} // namespace quasmel
