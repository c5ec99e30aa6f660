#include "plugins/merlisk/MerliskEngine.h"

#include "dsp/Exp.h"
#include "dsp/Hermite.h"
#include "dsp/OnePole.h"
#include "dsp/Tanh.h"
#include "dsp/Unfused.h"
#include "dsp/Xorshift.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace merlisk
{
namespace
{
constexpr double kPi = std::numbers::pi;

/** Four floats side by side (the four lanes of a voice set). */
using Float4 = float __attribute__((vector_size(16)));
using Mask4 = std::int32_t __attribute__((vector_size(16)));

Float4 load4(const std::array<float, 4>& a) noexcept
{
    Float4 v;
    std::memcpy(&v, a.data(), sizeof v);
    return v;
}

void store4(std::array<float, 4>& a, Float4 v) noexcept
{
    std::memcpy(a.data(), &v, sizeof v);
}

Float4 abs4(Float4 x) noexcept
{
    return reinterpret_cast<Float4>(reinterpret_cast<Mask4>(x) & 0x7fffffff);
}

Float4 sqrt4(Float4 x) noexcept
{
#if defined(__SSE__)
    return _mm_sqrt_ps(x);
#else
    return Float4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

/** tolvane::dsp::fastTanh on four lanes: the same odd polynomial below 0.5 in magnitude (so the same floats
    there), and 1 - 2 / (e^2|x| + 1) with the sign of x from there on, its exponential the dsp layer's accurate
    one. */
Float4 tanh4(Float4 x) noexcept
{
    const Float4 a = abs4(x);
    const Float4 x2 = x * x;
    const Float4 small =
        x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f + x2 * (62.0f / 2835.0f
                + x2 * (-1382.0f / 155925.0f + x2 * (21844.0f / 6081075.0f)))))));
    const Mask4 isSmall = a < 0.5f;
    if (isSmall[0] & isSmall[1] & isSmall[2] & isSmall[3])
        return small;
    const Float4 e = tolvane::dsp::accurateExp(2.0f * a);
    const Float4 large = 1.0f - 2.0f / (e + 1.0f);
    const Mask4 sign = reinterpret_cast<Mask4>(x) & static_cast<std::int32_t>(0x80000000u);
    const Float4 signedLarge = reinterpret_cast<Float4>((reinterpret_cast<Mask4>(large) & 0x7fffffff) | sign);
    return isSmall ? small : signedLarge;
}

/** A cookbook pass section designed in double precision, its coefficients stored as float. */
Filter passSection(double fs, double f, double alphaDivisor, bool high) noexcept
{
    const double w = 2.0 * kPi * f / fs;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / alphaDivisor;
    const double a0 = 1.0 + alpha;
    const double edge = high ? 1.0 + cosw : 1.0 - cosw;
    Filter out;
    out.b0 = static_cast<float>(edge * 0.5 / a0);
    out.b1 = static_cast<float>((high ? -edge : edge) / a0);
    out.b2 = out.b0;
    out.a1 = static_cast<float>(-2.0 * cosw / a0);
    out.a2 = static_cast<float>((1.0 - alpha) / a0);
    return out;
}

Filter toFloat(const tolvane::dsp::Biquad<double>& d) noexcept
{
    Filter f;
    f.b0 = static_cast<float>(d.b0), f.b1 = static_cast<float>(d.b1), f.b2 = static_cast<float>(d.b2);
    f.a1 = static_cast<float>(d.a1), f.a2 = static_cast<float>(d.a2);
    return f;
}

float timeCoef(double seconds, double fs) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * fs)));
}

float pole(double seconds, double fs) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (seconds * fs)));
}

/** The mean of the spacing to the two neighbours' centres, harmonically weighted. */
double spacing(int i) noexcept
{
    const double lo = PolyBank::centre(i) - PolyBank::centre(i - 1);
    const double hi = PolyBank::centre(i + 1) - PolyBank::centre(i);
    return 2.0 * lo * hi / (lo + hi);
}

/** Four-point Catmull-Rom read at fractional `position` of a power-of-two ring. */
template <std::size_t N>
float catmullRom(const std::array<float, N>& ring, double position) noexcept
{
    constexpr std::int64_t mask = static_cast<std::int64_t>(N) - 1;
    const double fl = std::floor(position);
    const auto n = static_cast<std::int64_t>(fl);
    const float t = static_cast<float>(position - fl);
    const float xm = ring[static_cast<std::size_t>((n - 1) & mask)];
    const float x0 = ring[static_cast<std::size_t>(n & mask)];
    const float x1 = ring[static_cast<std::size_t>((n + 1) & mask)];
    const float x2 = ring[static_cast<std::size_t>((n + 2) & mask)];
    return tolvane::dsp::hermite4(xm, x0, x1, x2, t);
}

/** max(x, 0) as a select the vectoriser takes. */
inline float positive(float x) noexcept
{
    return x > 0.0f ? x : 0.0f;
}

/** Below this a filter state is taken as silence: with denormals flushed, a float biquad can otherwise keep a
    cycle at the smallest normal numbers forever, and silence would never end in zeros. */
constexpr float kQuiet = 1.0e-30f;

void settle(Filter& f) noexcept
{
    if (std::abs(f.z1) < kQuiet && std::abs(f.z2) < kQuiet)
        f.z1 = f.z2 = 0.0f;
}

/** Whether one glide step leaves `x` as it is, to the bit (and so every later step while `target` and `share`
    hold). */
bool rests(float x, float target, float share) noexcept
{
    float next = x;
    tolvane::dsp::glide(next, target, share);
    return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(x);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The band bank

PolyBank::PolyBank()
{
    twelveFade.fill(1.0f);
    harmonicWeight.fill(1.0f);
    subKeep.fill(1.0f);
    twoDownKeep.fill(1.0f);
}

double PolyBank::centre(int i) noexcept
{
    return 480.0 * std::pow(2.0, 0.027 * i) - 420.0;
}

void PolyBank::findReach() noexcept
{
    // A band can weigh a harmonic h only when |c − h| < 2 · max(spread · h, half its width, 0.5) and h lies
    // below c plus its width; the bounds below hold that with room to spare for rounding. Without a usable
    // spread every harmonic reaches every band.
    reachSpread = harmonicSpread;
    const double s = std::max(0.0, static_cast<double>(harmonicSpread)) * 2.01;
    const bool bounded = s < 0.9 && std::isfinite(s);
    std::array<double, kBands> low{}, high{};
    for (std::size_t i = 0; i < kBands; ++i)
    {
        const double c = centreHz[i], b = bandwidthHz[i];
        const double r = 2.01 * std::max(0.5 * b, 0.5) + 0.01;
        low[i] = bounded ? std::min(c - r, c / (1.0 + s)) - 0.01 : -std::numeric_limits<double>::infinity();
        high[i] = bounded ? std::min(std::max(c + r, c / (1.0 - s)), c + b) + 0.01
                          : std::numeric_limits<double>::infinity();
        if (!std::isfinite(c) || !std::isfinite(b))
        {
            low[i] = -std::numeric_limits<double>::infinity();
            high[i] = std::numeric_limits<double>::infinity();
        }
    }
    // The bounds of each group of eight bands: a harmonic outside them reaches none of its bands.
    for (std::size_t g = 0; g < kGroups; ++g)
    {
        groupLow[g] = *std::min_element(low.begin() + 8 * g, low.begin() + 8 * g + 8);
        groupHigh[g] = *std::max_element(high.begin() + 8 * g, high.begin() + 8 * g + 8);
    }
}

void PolyBank::designBands(float widthFactor) noexcept
{
    reachSpread = std::numeric_limits<float>::quiet_NaN();
    designedFactor = widthFactor;
    for (int i = 0; i < kBands; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const double b = std::min(0.45 * bankRate, static_cast<double>(widthFactor) * bandSpacing[k]);
        bandwidthHz[k] = static_cast<float>(b);
        const double theta = kPi * b / bankRate;
        const double alpha = std::sin(theta) / std::numbers::sqrt2;
        const double c = (1.0 - std::cos(theta)) / (2.0 * (1.0 + alpha));
        const double a1 = -2.0 * std::cos(theta) / (1.0 + alpha);
        const double a2 = (1.0 - alpha) / (1.0 + alpha);
        bands.b0[k] = static_cast<float>(c);
        bands.b1r[k] = static_cast<float>(2.0 * c * cosW[k]);
        bands.b1i[k] = static_cast<float>(2.0 * c * sinW[k]);
        bands.b2r[k] = static_cast<float>(c * cos2W[k]);
        bands.b2i[k] = static_cast<float>(c * sin2W[k]);
        bands.a1r[k] = static_cast<float>(a1 * cosW[k]);
        bands.a1i[k] = static_cast<float>(a1 * sinW[k]);
        bands.a2r[k] = static_cast<float>(a2 * cos2W[k]);
        bands.a2i[k] = static_cast<float>(a2 * sin2W[k]);
    }
}

void PolyBank::copyDesign(const PolyBank& from) noexcept
{
    reachSpread = std::numeric_limits<float>::quiet_NaN();
    designedFactor = from.designedFactor;
    bandwidthHz = from.bandwidthHz;
    for (auto row : {&Bands::b0, &Bands::b1r, &Bands::b1i, &Bands::b2r, &Bands::b2i, &Bands::a1r, &Bands::a1i,
                     &Bands::a2r, &Bands::a2i})
        bands.*row = from.bands.*row;
}

void PolyBank::prepare(double rate) noexcept
{
    const double fs = tolvane::dsp::usableRate(rate);
    sampleRate = fs;
    decimation = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(fs / 16000.0)));
    bankRate = fs / decimation;

    const double inFc = std::min({0.49 * fs, 0.4 * bankRate, 3000.0});
    inputLowpass[0] = passSection(fs, inFc, 1.082392200292394, false);
    inputLowpass[1] = passSection(fs, inFc, 2.6131259297527527, false);
    const double outFc = std::min({0.49 * fs, 0.45 * bankRate, 7000.0});
    const std::array<double, 3> twoQ{1.035276180410083, 1.414213562373095, 3.8637033051562737};
    for (auto& chain : outputLowpass)
        for (std::size_t k = 0; k < 3; ++k)
            chain[k] = passSection(fs, outFc, twoQ[k], false);
    for (std::size_t k = 0; k < 3; ++k)
    {
        const Filter& f = outputLowpass[0][k];
        outputRows[k] = {{f.b0, f.b0, f.b0, f.b0}, {f.b1, f.b1, f.b1, f.b1}, {f.b2, f.b2, f.b2, f.b2},
                         {f.a1, f.a1, f.a1, f.a1}, {f.a2, f.a2, f.a2, f.a2}};
    }

    for (int i = 0; i < kBands; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        centreHz[k] = static_cast<float>(centre(i));
        bandSpacing[k] = spacing(i);
        const double w = 2.0 * kPi * centre(i) / bankRate;
        cosW[k] = std::cos(w);
        sinW[k] = std::sin(w);
        cos2W[k] = std::cos(2.0 * w);
        sin2W[k] = std::sin(2.0 * w);
    }
    envCoef = timeCoef(0.008, bankRate);
    weightCoef = timeCoef(0.006, bankRate);
    designBands(1.0f + 7.0f * std::pow(width, 1.5f));

    for (auto* row : {&bands.s1r, &bands.s1i, &bands.s2r, &bands.s2i, &bands.yr, &bands.yi, &bands.subr, &bands.subi,
                      &bands.env})
        row->fill(0.0f);
    bands.sign1.fill(1.0f);
    bands.sign2.fill(1.0f);
    targetsRange = -1;
    weightsSettled = fadesSettled = false;
    harmonicWeight.fill(1.0f);
    twelveFade.fill(1.0f);
    subCut.fill(0.0f);
    twoDownCut.fill(0.0f);
    subKeep.fill(1.0f);
    twoDownKeep.fill(1.0f);
    floorLevel.fill(0.0f);
    sums.fill(0.0f);
    outputZ1 = {};
    outputZ2 = {};
    phase = rootBand = detectCounter = 0;
    stepCount = gateStart = gateEnd = 0;
    gated = false;
}

int PolyBank::searchRoot() const noexcept
{
    float peak = 0.0f;
    for (float e : bands.env)
        peak = std::max(peak, e);
    const float thr = std::max(0.0002f, thresholdRatio * peak);
    auto env = [this](int k) { return k >= kBands ? 0.0f : bands.env[static_cast<std::size_t>(k)]; };
    auto grew = [this, &env](int k) { return !gated || env(k) >= 1.3f * floorLevel[static_cast<std::size_t>(k)]; };

    if (env(0) > thr && env(0) >= env(1) && env(0) >= peakRatio * env(2) && grew(0))
        return 0;
    if (env(1) > thr && env(1) >= env(2) && env(1) >= env(0) && env(1) >= peakRatio * env(3) && grew(1))
        return 1;
    for (int k = 2; k <= 78; ++k)
    {
        const float e = env(k);
        if (e > thr && e >= env(k + 1) && e >= env(k - 1) && e >= peakRatio * std::max(env(k + 2), env(k - 2))
            && grew(k))
            return k;
    }
    return -1;
}

void PolyBank::updateWeights(bool tracking, const VoiceSettings& settings) noexcept
{
    const float lowest = settings.lowestSubHz;
    if (settings.range != targetsRange || lowest != targetsLowest)
    {
        // These targets depend on the settings alone: made again only when they change.
        targetsRange = settings.range;
        targetsLowest = lowest;
        weightsSettled = fadesSettled = false;
        for (std::size_t i = 0; i < kBands; ++i)
        {
            const float c = centreHz[i];
            twelveTarget[i] = settings.range == 2 ? 1.0f - smoothStep((c - 230.0f) / 100.0f) : 1.0f;
            subTarget[i] = lowest > 0.0f ? 1.0f - smoothStep((c * 0.5f - 0.94f * lowest) / (0.12f * lowest)) : 0.0f;
            twoDownTarget[i] =
                lowest > 0.0f ? 1.0f - smoothStep((c * 0.25f - 0.94f * lowest) / (0.12f * lowest)) : 0.0f;
        }
    }
    if (tracking)
    {
        // The best of the root's first twelve harmonics for each band. The harmonics rise with j, so "up to the
        // first one at or above the band's top edge" is "those below it": a mask in place of a break, which lets
        // the bands run eight at a time. Each harmonic reaches only the bands around it: elsewhere its weight is
        // exactly 0, which leaves the target as it is, so each group of eight bands weighs only the harmonics
        // within its bounds (the maximum of the weights does not depend on the order they come in). Each group's
        // weights glide as soon as the group is weighed, so its targets stay eight floats in a register in place
        // of a row of the whole bank cleared on every step.
        if (reachSpread != harmonicSpread)
            findReach();
        const bool rising = rootHz > 0.0f && std::isfinite(rootHz);
        for (std::size_t g = 0; g < kGroups; ++g)
        {
            const double low = groupLow[g], high = groupHigh[g];
            std::array<float, 8> target{};
            // Rising harmonics below the group's lower bound are passed over from the first that may reach it
            // (one early, for rounding): j rootHz > low needs j > low / rootHz.
            int j = 1;
            if (rising && low > 0.0)
                j = std::max(1, static_cast<int>(std::min(low / rootHz, 13.0)) - 1);
            for (; j <= 12; ++j)
            {
                const float h = static_cast<float>(j) * rootHz;
                const double hd = h;
                if (!(hd < high))
                {
                    if (rising)
                        break; // and so is every harmonic above it
                    continue;
                }
                if (!(hd > low))
                    continue;
                for (std::size_t k = 0; k < 8; ++k)
                {
                    const std::size_t i = 8 * g + k;
                    const float c = centreHz[i];
                    const float spread = harmonicSpread * h, halfWidth = bandwidthHz[i] * 0.5f;
                    const float f = spread > halfWidth ? spread : halfWidth;
                    const float u = std::abs(c - h) / (f > 0.5f ? f : 0.5f) - 1.0f;
                    const float t = std::min(std::max(u, 0.0f), 1.0f);
                    // Computed whatever the mask says: arithmetic inside a condition would keep the loop scalar.
                    const float weight = 1.0f - t * t * (3.0f - 2.0f * t);
                    const float near = c + bandwidthHz[i] > h ? weight : 0.0f;
                    target[k] = near > target[k] ? near : target[k];
                }
            }
            tolvane::dsp::Floats8 weights = tolvane::dsp::loadFloats8(&harmonicWeight[8 * g]);
            tolvane::dsp::glide(weights, tolvane::dsp::loadFloats8(target.data()), weightCoef);
            tolvane::dsp::storeFloats8(&harmonicWeight[8 * g], weights);
        }
        weightsSettled = false;
    }
    // Once a step of the glides below leaves every value where it was, every later one would too, until a
    // target moves: they rest until then. The harmonic weights' glide home and the three fades rest apart, so
    // the fades rest while the root is tracked too.
    if (!tracking && !weightsSettled)
        weightsSettled = glideRow(harmonicWeight, nullptr) == 0;
    if (!fadesSettled)
    {
        fadesSettled = (glideRow(twelveFade, &twelveTarget) | glideRow(subCut, &subTarget)
                        | glideRow(twoDownCut, &twoDownTarget)) == 0;
        for (std::size_t i = 0; i < kBands; ++i)
        {
            subKeep[i] = 1.0f - subCut[i];
            twoDownKeep[i] = 1.0f - twoDownCut[i];
        }
    }
}

std::uint32_t PolyBank::glideRow(std::array<float, kBands>& row, const std::array<float, kBands>* target) noexcept
{
    // A count of moved values in place of a flag, which keeps the loop eight bands at a time.
    std::uint32_t moved = 0;
    for (std::size_t i = 0; i < kBands; ++i)
    {
        const float value = row[i];
        const float next = value + ((target ? (*target)[i] : 1.0f) - value) * weightCoef;
        moved += next != value ? 1u : 0u;
        row[i] = next;
    }
    return moved;
}

void PolyBank::step(float v, const VoiceSettings& settings) noexcept
{
    ++stepCount;
    const bool tracking = settings.range == 1 || rootFollow;
    const bool mayRun = !gated || (gateStart <= stepCount && stepCount <= gateEnd);
    if (mayRun && tracking)
    {
        if (detectCounter++ % 16 == 0)
        {
            const int c = searchRoot();
            if (c >= 0 && c != rootBand)
            {
                rootHz = centreHz[static_cast<std::size_t>(c)];
                rootBand = c;
            }
        }
    }
    // Untracked, with every glide at rest and the targets made for these settings, there is nothing to update.
    if (tracking || !weightsSettled || !fadesSettled || settings.range != targetsRange
        || settings.lowestSubHz != targetsLowest)
        updateWeights(tracking, settings);

    // The root band's previous output, for the frequency its phase step gives (refinement, below).
    const auto root = static_cast<std::size_t>(rootBand);
    const float rootPrevR = bands.yr[root], rootPrevI = bands.yi[root];

    // Every band on its own, without branches, so that the compiler runs eight at a time.
    Bands& b = bands;
    const bool silentIn = v == 0.0f;
    for (std::size_t k = 0; k < kBands; ++k)
    {
        const float pi = b.yi[k];
        const float yr = b.b0[k] * v + b.s1r[k];
        const float yi = b.s1i[k];
        const float s1r = b.b1r[k] * v - (b.a1r[k] * yr - b.a1i[k] * yi) + b.s2r[k];
        const float s1i = b.b1i[k] * v - (b.a1r[k] * yi + b.a1i[k] * yr) + b.s2i[k];
        const float s2r = b.b2r[k] * v - (b.a2r[k] * yr - b.a2i[k] * yi);
        const float s2i = b.b2i[k] * v - (b.a2r[k] * yi + b.a2i[k] * yr);
        b.s1r[k] = s1r;
        b.s1i[k] = s1i;
        b.s2r[k] = s2r;
        b.s2i[k] = s2i;
        b.yr[k] = yr;
        b.yi[k] = yi;
        // The phase wrapped past pi: the halved phase continues on the other sheet.
        const bool wrap1 = (yr < 0.0f) & ((yi < 0.0f) != (pi < 0.0f));
        const float sign1 = b.sign1[k] * (wrap1 ? -1.0f : 1.0f);
        b.sign1[k] = sign1;

        const float p = yr * yr + yi * yi + 1e-20f;
        const float m = std::sqrt(p);
        const float inv = 1.0f / m;
        tolvane::dsp::glide(b.env[k], m, envCoef);

        const float half = 0.5f * yr * inv;
        const float cosHalf = std::sqrt(positive(0.5f + half));
        const float sinMag = std::sqrt(positive(0.5f - half));
        const float sinHalf = sinMag * (yi < 0.0f ? -1.0f : 1.0f);
        const float prevSubI = b.subi[k];
        const float subr = sign1 * (yr * cosHalf + yi * sinHalf);
        const float subi = sign1 * (yi * cosHalf - yr * sinHalf);
        b.subr[k] = subr;
        b.subi[k] = subi;
        const bool wrap2 = (subr < 0.0f) & ((subi < 0.0f) != (prevSubI < 0.0f));
        const float sign2 = b.sign2[k] * (wrap2 ? -1.0f : 1.0f);
        b.sign2[k] = sign2;

        // The halved phasor keeps the band's magnitude (a rotation by half its angle), so |sub| is m up to
        // rounding: its reciprocal serves again in place of another square root and division.
        const float half2 = 0.5f * subr * inv;
        const float cosHalf2 = std::sqrt(positive(0.5f + half2));
        const float sinMag2 = std::sqrt(positive(0.5f - half2));
        const float sinHalf2 = sinMag2 * (subi < 0.0f ? -1.0f : 1.0f);
        const float down2 = sign2 * (cosHalf2 * subr + sinHalf2 * subi);

        const float re2 = yr * yr - yi * yi;
        const float im2 = 2.0f * yr * yi;
        const float up1 = re2 * inv;
        const float up2 = (re2 * re2 - im2 * im2) * (inv * inv * inv);

        const float d1 = subKeep[k] * subr;
        const float d2 = twoDownCut[k] * d1 + twoDownKeep[k] * down2;
        const float h = harmonicWeight[k];
        const float ht = h * twelveFade[k];
        part0[k] = d2 * h;
        part1[k] = d1 * h;
        part2[k] = up1 * ht;
        part3[k] = up2 * ht;
    }
    // Silence settles to exact zeros (see kQuiet).
    if (silentIn)
    {
        // Eight bands at a time: a band is quiet when all four states lie strictly inside (-kQuiet, kQuiet),
        // which is |s| < kQuiet without the sign bit's cast (and false for a NaN, as that is).
        using tolvane::dsp::Floats8;
        const auto inside = [](Floats8 x) { return (x < kQuiet) & (x > -kQuiet); };
        for (std::size_t k = 0; k < kBands; k += 8)
        {
            const Floats8 s1r = tolvane::dsp::loadFloats8(&b.s1r[k]), s1i = tolvane::dsp::loadFloats8(&b.s1i[k]);
            const Floats8 s2r = tolvane::dsp::loadFloats8(&b.s2r[k]), s2i = tolvane::dsp::loadFloats8(&b.s2i[k]);
            const auto quiet = inside(s1r) & inside(s1i) & inside(s2r) & inside(s2i);
            const Floats8 zero{};
            tolvane::dsp::storeFloats8(&b.s1r[k], quiet ? zero : s1r);
            tolvane::dsp::storeFloats8(&b.s1i[k], quiet ? zero : s1i);
            tolvane::dsp::storeFloats8(&b.s2r[k], quiet ? zero : s2r);
            tolvane::dsp::storeFloats8(&b.s2i[k], quiet ? zero : s2i);
        }
    }

    // The four sums, each in band order: one running sum of four voices, the parts of eight bands turned into
    // eight rows of four voices at a time.
    Float4 sum{};
#if defined(__AVX__)
    for (std::size_t k = 0; k < kBands; k += 8)
    {
        const __m256 p0 = _mm256_loadu_ps(&part0[k]), p1 = _mm256_loadu_ps(&part1[k]);
        const __m256 p2 = _mm256_loadu_ps(&part2[k]), p3 = _mm256_loadu_ps(&part3[k]);
        const __m256 t0 = _mm256_unpacklo_ps(p0, p1), t1 = _mm256_unpackhi_ps(p0, p1);
        const __m256 t2 = _mm256_unpacklo_ps(p2, p3), t3 = _mm256_unpackhi_ps(p2, p3);
        // Each holds one band in its low half and the band four higher in its high half.
        const __m256 r0 = _mm256_shuffle_ps(t0, t2, 0x44), r1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 r2 = _mm256_shuffle_ps(t1, t3, 0x44), r3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        sum += _mm256_castps256_ps128(r0);
        sum += _mm256_castps256_ps128(r1);
        sum += _mm256_castps256_ps128(r2);
        sum += _mm256_castps256_ps128(r3);
        sum += _mm256_extractf128_ps(r0, 1);
        sum += _mm256_extractf128_ps(r1, 1);
        sum += _mm256_extractf128_ps(r2, 1);
        sum += _mm256_extractf128_ps(r3, 1);
    }
#else
    for (std::size_t k = 0; k < kBands; ++k)
        sum += Float4{part0[k], part1[k], part2[k], part3[k]};
#endif
    store4(sums, sum);

    // Root refinement: the root band's phase step is its frequency, which pulls the root.
    const float yr = b.yr[root], yi = b.yi[root];
    if (tracking && yr * yr + yi * yi + 1e-20f > 1e-10f)
    {
        const float zr = yr * rootPrevR + yi * rootPrevI;
        const float zi = yi * rootPrevR - yr * rootPrevI;
        const float f = static_cast<float>(bankRate) * std::atan2(zi, zr) / (2.0f * std::numbers::pi_v<float>);
        if (f > 20.0f)
            tolvane::dsp::glide(rootHz, f, rootGlide);
    }
}

[[gnu::always_inline]] inline float PolyBank::filterInput(float in) noexcept
{
    const float v = inputLowpass[1].process(inputLowpass[0].process(in));
    return std::abs(v) < kQuiet ? 0.0f : v;
}

Voices PolyBank::process(float in, const VoiceSettings& settings) noexcept
{
    return processFiltered(filterInput(in), settings);
}

[[gnu::always_inline]] inline Voices PolyBank::processFiltered(float v, const VoiceSettings& settings) noexcept
{
    const bool stepNow = phase == 0;
    if (stepNow)
    {
        step(v, settings);
        // Silence settles to exact zeros (see kQuiet); checked once per bank step.
        for (Filter& f : inputLowpass)
            settle(f);
        for (std::size_t j = 0; j < 3; ++j)
        {
            const Float4 z1 = load4(outputZ1[j]), z2 = load4(outputZ2[j]);
            const Mask4 quiet = (abs4(z1) < kQuiet) & (abs4(z2) < kQuiet);
            store4(outputZ1[j], quiet ? Float4{} : z1);
            store4(outputZ2[j], quiet ? Float4{} : z2);
        }
    }
    // The four voices' low-passes side by side (they share one design).
    Float4 s = stepNow ? load4(sums) * static_cast<float>(decimation) : Float4{};
    for (std::size_t j = 0; j < 3; ++j)
    {
        const OutputRows& f = outputRows[j];
        Float4 z1 = load4(outputZ1[j]), z2 = load4(outputZ2[j]);
        const Float4 y = load4(f.b0) * s + z1;
        z1 = load4(f.b1) * s - load4(f.a1) * y + z2;
        z2 = load4(f.b2) * s - load4(f.a2) * y;
        store4(outputZ1[j], z1);
        store4(outputZ2[j], z2);
        s = y;
    }
    Voices out;
    store4(out, s);
    if (++phase >= decimation)
        phase = 0;
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// The voices

void MonoOct::prepare(float rate) noexcept
{
    sampleRate = rate;
    const double fs = rate;
    lowpassCoef = static_cast<float>(1.0 - std::exp(-2.0 * kPi * std::min(0.45 * fs, 420.0) / fs));
    levelAttack = timeCoef(0.0015, fs);
    levelRelease = timeCoef(0.06, fs);
}

void MonoOct::reset() noexcept
{
    prevIn = dcState = lp1 = lp2 = level = 0.0f;
}

[[gnu::always_inline]] inline void MonoOct::follow(float x) noexcept
{
    const float hp = x - prevIn + 0.999f * dcState;
    prevIn = x;
    dcState = hp;
    tolvane::dsp::glide(lp1, hp, lowpassCoef);
    tolvane::dsp::glide(lp2, lp1, lowpassCoef);
    const float a = std::abs(lp2);
    tolvane::dsp::followEnvelope(level, a, levelAttack, levelRelease);
}

void OctaveVoices::prepare(double rate) noexcept
{
    const double fs = tolvane::dsp::usableRate(rate);
    sampleRate = static_cast<float>(fs);
    refBank.prepare(fs);
    charBank.prepare(fs);
    monoOct.prepare(sampleRate);
    onsetHighpass = passSection(fs, std::min(0.49 * fs, 2000.0), 1.4142, true);
    fastAttack = pole(0.0003, fs);
    fastRelease = pole(0.008, fs);
    slowAttack = pole(0.015, fs);
    slowRelease = pole(0.12, fs);
    onsetThreshold = 0.0031622776f;
    cooldownLength = static_cast<std::int32_t>(sampleRate * 0.06f);
    weightCoef = timeCoef(0.02, fs);
    matchCoef = timeCoef(0.0016, fs);
    laneAttack = timeCoef(0.0015, fs);
    laneRelease = timeCoef(0.06, fs);
    laneMatchCoef = timeCoef(0.05, fs);
    lanes = {};
    for (std::size_t i = 0; i < 4; ++i)
    {
        const Filter f = i < 2 ? passSection(fs, std::min(0.49 * fs, i == 0 ? 700.0 : 1100.0), 1.2, false)
                               : passSection(fs, std::min(0.49 * fs, 9000.0), 1.414, false);
        lanes.b0[i] = f.b0, lanes.b1[i] = f.b1, lanes.b2[i] = f.b2, lanes.a1[i] = f.a1, lanes.a2[i] = f.a2;
    }
    monoOct.reset();
    polyWeight = 1.0f, monoWeight = 0.0f, vintWeight = 0.0f;
    weightsGlide = true;
    attackEnv = 1.0f;
    ducking = false;
    refPower.fill(0.0f);
    charPower.fill(0.0f);
    fastEnv = slowEnv = 0.0f;
    cooldown = 0;
    picks = 0;
    charBankIsTwin = true;
    shape = {};
}

namespace
{
/** Eight floats: the four lanes of two voice sets side by side. */
using Float8 = tolvane::dsp::Floats8;
using Mask8 = std::int32_t __attribute__((vector_size(32)));

Float8 sqrt8(Float8 x) noexcept
{
#if defined(__AVX__)
    return _mm256_sqrt_ps(x);
#else
    Float8 r;
    for (int i = 0; i < 8; ++i)
        r[i] = std::sqrt(x[i]);
    return r;
#endif
}

Float8 join8(Float4 lo, Float4 hi) noexcept
{
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

Float4 low4(Float8 v) noexcept
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}

Float4 high4(Float8 v) noexcept
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

/** The same lane arithmetic on four lanes or on eight (two sets): abs, max, square root and tanh4's form. */
template <typename V>
V absV(V x) noexcept
{
    if constexpr (sizeof(V) == sizeof(Float4))
        return abs4(x);
    else
        return reinterpret_cast<V>(reinterpret_cast<Mask8>(x) & 0x7fffffff);
}

template <typename V>
V maxV(V a, V b) noexcept
{
    return a < b ? b : a;
}

inline Float4 sqrtV(Float4 x) noexcept
{
    return sqrt4(x);
}

inline Float8 sqrtV(Float8 x) noexcept
{
    return sqrt8(x);
}

template <typename V>
V tanhV(V x) noexcept
{
    if constexpr (sizeof(V) == sizeof(Float4))
        return tanh4(x);
    else
    {
        using M = Mask8;
        const V a = absV(x);
        const V x2 = x * x;
        const V small = x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f
                        + x2 * (62.0f / 2835.0f + x2 * (-1382.0f / 155925.0f + x2 * (21844.0f / 6081075.0f)))))));
        const M isSmall = a < 0.5f;
#if defined(__AVX__)
        if (_mm256_movemask_ps(reinterpret_cast<__m256>(isSmall)) == 0xff)
            return small;
#else
        bool allSmall = true;
        for (std::size_t i = 0; i < 8; ++i)
            allSmall = allSmall && isSmall[i] != 0;
        if (allSmall)
            return small;
#endif
        const V e = tolvane::dsp::accurateExp(2.0f * a);
        const V large = 1.0f - 2.0f / (e + 1.0f);
        const M sign = reinterpret_cast<M>(x) & static_cast<std::int32_t>(0x80000000u);
        const V signedLarge = reinterpret_cast<V>((reinterpret_cast<M>(large) & 0x7fffffff) | sign);
        return isSmall ? small : signedLarge;
    }
}

/** The lanes' rows of one voice set, as four-lane vectors. */
struct OneSet
{
    OctaveVoices::Lanes& l;
    using V = Float4;
    V get(const OctaveVoices::Lanes::Row OctaveVoices::Lanes::*row) const noexcept { return load4(l.*row); }
    void put(OctaveVoices::Lanes::Row OctaveVoices::Lanes::*row, V v) const noexcept { store4(l.*row, v); }
};

/** The lanes' rows of two voice sets, the first set's four lanes then the second's. */
struct TwoSets
{
    OctaveVoices::Lanes& a;
    OctaveVoices::Lanes& b;
    using V = Float8;
    V get(const OctaveVoices::Lanes::Row OctaveVoices::Lanes::*row) const noexcept
    {
        return join8(load4(a.*row), load4(b.*row));
    }
    void put(OctaveVoices::Lanes::Row OctaveVoices::Lanes::*row, V v) const noexcept
    {
        store4(a.*row, low4(v));
        store4(b.*row, high4(v));
    }
};

using Lanes = OctaveVoices::Lanes;

/** Step 8.1 on every lane: the level follower; gives the shapers' amplitude and the square both match powers
    of a lane take, rounded once (a fused multiply-add would round otherwise). */
template <typename Io, typename V = typename Io::V>
void followLanes(const Io& io, V v, float attack, float release, V& amp, V& square) noexcept
{
    const V av = absV(v);
    V level = io.get(&Lanes::level);
    level += (av - level) * (av > level ? V{} + attack : V{} + release);
    io.put(&Lanes::level, level);
    amp = maxV(V{} + 1e-6f, 1.4f * level);
    square = tolvane::dsp::unfused(v * v);
}

/** Steps 8.3 and 8.4 on every lane: the Vint treatment and the three characters' crossfade. */
template <typename Io, typename V = typename Io::V>
V finishLanes(const Io& io, V v, V m, V amp, V square, V drive, V norm, V gateOpen, float matchCoef, V polyWeight,
              V monoWeight, V vintWeight) noexcept
{
    const V sat = amp * tanhV(drive * v / amp) / norm;
    V powerIn = io.get(&Lanes::vintPowerIn), powerOut = io.get(&Lanes::vintPowerOut), gate = io.get(&Lanes::vintGate);
    powerIn += (square - powerIn) * matchCoef;
    powerOut += (sat * sat - powerOut) * matchCoef;
    gate += (gateOpen - gate) * 0.05f;
    io.put(&Lanes::vintPowerIn, powerIn);
    io.put(&Lanes::vintPowerOut, powerOut);
    io.put(&Lanes::vintGate, gate);
    const V x = sqrtV((powerIn + 1e-12f) / (powerOut + 1e-12f)) * sat * gate;
    // The Vint low-pass, each lane with its own design.
    V z1 = io.get(&Lanes::z1), z2 = io.get(&Lanes::z2);
    const V vint = io.get(&Lanes::b0) * x + z1;
    z1 = io.get(&Lanes::b1) * x - io.get(&Lanes::a1) * vint + z2;
    z2 = io.get(&Lanes::b2) * x - io.get(&Lanes::a2) * vint;
    io.put(&Lanes::z1, z1);
    io.put(&Lanes::z2, z2);
    return v * polyWeight + m * monoWeight + vint * vintWeight;
}
} // namespace

void OctaveVoices::takeSettings(const VoiceSettings& s, const PolyBank* designed) noexcept
{
    const float cs = s.character;
    // 1. The reference bank keeps width 0; the character bank follows the control in steps of 0.01.
    if (std::abs(refBank.width) >= 0.01f)
    {
        refBank.width = 0.0f;
        refBank.designBands(1.0f);
    }
    refBank.rootFollow = charBank.rootFollow = s.engine == 1;
    const float c = std::clamp(character, 0.0f, 1.0f);
    if (std::abs(c - charBank.width) >= 0.01f)
    {
        if (charBankIsTwin && shareTwinBank)
            charBank = refBank; // what it would hold had it run all along
        charBankIsTwin = false;
        charBank.width = c;
        const float factor = 1.0f + 7.0f * std::pow(c, 1.5f);
        if (designed != nullptr && designed->designedFactor == factor && designed->bankRate == charBank.bankRate)
            charBank.copyDesign(*designed);
        else
            charBank.designBands(factor);
    }
    if (cs != shape.character) // the shapers' drives and norms follow the character alone
    {
        shape.character = cs;
        shape.monoK = 10.0f * std::pow(cs, 1.5f);
        shape.monoNorm = cs > 0.0f ? tolvane::dsp::fastTanh(shape.monoK) : 1.0f;
        // One product for both drives, rounded on its own (a fused multiply-add would round each sum otherwise).
        const float nine = tolvane::dsp::unfused(9.0f * cs);
        shape.downDrive = 3.0f + nine;
        shape.upDrive = 2.0f + nine;
        shape.downNorm = tolvane::dsp::fastTanh(shape.downDrive);
        shape.upNorm = tolvane::dsp::fastTanh(shape.upDrive);
        shape.drive = Float4{shape.downDrive, shape.downDrive, shape.upDrive, shape.upDrive};
        shape.norm = Float4{shape.downNorm, shape.downNorm, shape.upNorm, shape.upNorm};
    }
    // What every sample would leave where it is while the settings hold: the level match's powers at 0 outside
    // Poly with character, the Mono treatment's rows at 0 outside Mono, and the characters' weights once all
    // three glides rest.
    if (!(s.engine == 0 && character > 0.0f))
    {
        refPower.fill(0.0f);
        charPower.fill(0.0f);
    }
    if (s.engine != 1)
        for (std::size_t i = 0; i < 2; ++i)
            lanes.monoPowerIn[i] = lanes.monoPowerOut[i] = lanes.toneLp1[i] = lanes.toneLp2[i] = 0.0f;
    weightsGlide = !(rests(polyWeight, s.engine == 0 ? 1.0f : 0.0f, weightCoef)
                     && rests(monoWeight, s.engine == 1 ? 1.0f : 0.0f, weightCoef)
                     && rests(vintWeight, s.engine == 2 ? 1.0f : 0.0f, weightCoef));
}

[[gnu::always_inline]] inline OctaveVoices::Front OctaveVoices::front(float x, const VoiceSettings& s) noexcept
{
    const float cs = s.character;
    // 2, 3. Under Poly with character above 0 the character bank gives the spectrum, the reference bank the level.
    // Both banks' input low-passes have one design, start from one state (cleared, or the copy above) and see the
    // same samples: the reference bank's filtered input serves the character bank too.
    const float filtered = refBank.filterInput(x);
    const Voices r = refBank.processFiltered(filtered, s);
    const bool twin = charBankIsTwin && shareTwinBank;
    const Voices cv = twin ? r : charBank.processFiltered(filtered, s);
    std::array<float, 4> p{};
    if (s.engine == 0 && character > 0.0f)
    {
        for (std::size_t i = 0; i < 4; ++i)
        {
            tolvane::dsp::glide(refPower[i], r[i] * r[i], matchCoef);
            tolvane::dsp::glide(charPower[i], cv[i] * cv[i], matchCoef);
            const float g = std::clamp(std::sqrt((refPower[i] + 1e-12f) / (charPower[i] + 1e-12f)), 0.1f, 4.0f);
            p[i] = cv[i] * g;
        }
    }
    else
        p = r; // the powers rest at 0 (see takeSettings)

    // 4, 5.
    monoOct.follow(x);
    for (std::size_t i = 0; i < 4; ++i)
        p[i] *= kLaneTrim[i];

    // 6. The pick detector on the raw input opens both banks' root windows.
    const float h = std::abs(onsetHighpass.process(x));
    fastEnv = h + (fastEnv - h) * (h > fastEnv ? fastAttack : fastRelease);
    slowEnv = fastEnv + (slowEnv - fastEnv) * (fastEnv > slowEnv ? slowAttack : slowRelease);
    bool pick = false;
    if (cooldown > 0)
        --cooldown;
    else if (fastEnv > 1.5f * slowEnv && fastEnv > onsetThreshold)
    {
        pick = true;
        ++picks;
        cooldown = cooldownLength;
        for (PolyBank* bank : {&refBank, &charBank})
        {
            if (twin && bank == &charBank)
                continue;
            for (std::size_t k = 0; k < PolyBank::kBands; ++k)
                bank->floorLevel[k] = bank->bands.env[k];
            bank->gated = true;
            bank->gateStart = bank->stepCount + static_cast<std::int64_t>(0.008 * bank->bankRate);
            bank->gateEnd = bank->stepCount + static_cast<std::int64_t>(bank->onsetWindowSeconds * bank->bankRate);
        }
    }

    // 7.
    if (weightsGlide)
    {
        tolvane::dsp::glide(polyWeight, (s.engine == 0 ? 1.0f : 0.0f), weightCoef);
        tolvane::dsp::glide(monoWeight, (s.engine == 1 ? 1.0f : 0.0f), weightCoef);
        tolvane::dsp::glide(vintWeight, (s.engine == 2 ? 1.0f : 0.0f), weightCoef);
    }

    const float gateOpen = monoOct.level > 0.016f * cs + 0.006f ? 1.0f : 0.0f;
    return {load4(p), gateOpen, pick};
}

[[gnu::always_inline]] inline OctaveVoices::Lane4 OctaveVoices::toneArguments(const VoiceSettings& s) noexcept
{
    // The two tone low-passes' corners glide, and give the exponents of their shares.
    Lanes& l = lanes;
    Float4 toneArg{};
    for (std::size_t i = 0; i < 2; ++i)
    {
        const float mult = i == 0 ? 0.25f : 0.5f;
        const float target = std::clamp(mult * refBank.rootHz * (10.2f * s.character + 1.8f), 30.0f, 6000.0f);
        tolvane::dsp::glide(l.toneHz[i], target, 0.02f);
        toneArg[i] = -2.0f * std::numbers::pi_v<float> * l.toneHz[i] / sampleRate;
    }
    return toneArg;
}

[[gnu::always_inline]] inline void OctaveVoices::monoLanes(const VoiceSettings& s, Float4 v, Float4 amp,
                                                           Float4 square, Float4 toneShare, Float4& m) noexcept
{
    // The Mono treatment of the two down lanes, one lane at a time.
    const float cs = s.character;
    Lanes& l = lanes;
    m = v;
    if (s.engine == 1)
    {
        for (std::size_t i = 0; i < 2; ++i)
        {
            const float vi = v[i], ampi = amp[i];
            const float shaped =
                cs > 0.0f ? ampi * tolvane::dsp::fastTanh(shape.monoK * vi / ampi) / shape.monoNorm : vi;
            const float a = toneShare[i];
            tolvane::dsp::glide(l.toneLp1[i], shaped, a);
            tolvane::dsp::glide(l.toneLp2[i], l.toneLp1[i], a);
            tolvane::dsp::glide(l.monoPowerIn[i], square[i], laneMatchCoef);
            tolvane::dsp::glide(l.monoPowerOut[i], l.toneLp2[i] * l.toneLp2[i], laneMatchCoef);
            const float g = std::clamp(std::sqrt((l.monoPowerIn[i] + 1e-12f) / (l.monoPowerOut[i] + 1e-12f)),
                                       0.5f, 2.5f);
            m[i] = g * l.toneLp2[i];
        }
    }
    // Outside Mono its rows rest at 0 (see takeSettings).
}

[[gnu::always_inline]] inline Voices OctaveVoices::back(Float4 mixed, bool pick, const VoiceSettings& s) noexcept
{
    // 9. The attack style.
    float gain;
    if (s.attack == 2 || s.attack == 3)
    {
        if (pick && !ducking)
        {
            attackEnv = smoothStep(attackEnv);
            ducking = true;
        }
        if (ducking)
        {
            attackEnv -= 1.0f / (0.006f * sampleRate);
            if (attackEnv <= 0.0f)
            {
                attackEnv = 0.0f;
                ducking = false;
                gain = 0.0f;
            }
            else
                gain = attackEnv;
        }
        else
        {
            // Risen to 1, the envelope stays there (whatever it would add): its step is not worked out.
            const float t = s.attack == 2 ? 0.5f : 1.5f;
            if (attackEnv != 1.0f)
                attackEnv = std::min(1.0f, attackEnv + 1.0f / (t * sampleRate));
            gain = smoothStep(attackEnv);
        }
    }
    else
    {
        ducking = false;
        if (attackEnv != 1.0f) // as above
            attackEnv = std::min(1.0f, attackEnv + 1.0f / (0.01f * sampleRate));
        gain = attackEnv;
    }
    if (gain < 1.0f)
        mixed *= gain;
    Voices out;
    store4(out, mixed);
    return out;
}

Voices OctaveVoices::process(float x, const VoiceSettings& s) noexcept
{
    takeSettings(s);
    const Front f = front(x, s);
    // 8. The four lanes run side by side; only the Mono treatment of the two down lanes steps one lane at a time.
    const OneSet io{lanes};
    Float4 amp, square, m;
    followLanes(io, f.p, laneAttack, laneRelease, amp, square);
    const Float4 toneShare = s.engine == 1 ? 1.0f - tolvane::dsp::accurateExp(toneArguments(s)) : Float4{};
    monoLanes(s, f.p, amp, square, toneShare, m);
    const Float4 mixed = finishLanes(io, f.p, m, amp, square, shape.drive, shape.norm, Float4{} + f.gateOpen,
                                     laneMatchCoef, Float4{} + polyWeight, Float4{} + monoWeight,
                                     Float4{} + vintWeight);
    return back(mixed, f.pick, s);
}

void OctaveVoices::processPair(OctaveVoices& a, float xa, OctaveVoices& b, float xb, const VoiceSettings& s,
                               Voices& outA, Voices& outB) noexcept
{
    // The two sets share nothing: each runs its banks and detectors alone, and their lanes run as one row of eight.
    const Front fa = a.front(xa, s);
    const Front fb = b.front(xb, s);
    const TwoSets io{a.lanes, b.lanes};
    const Float8 v = join8(fa.p, fb.p);
    // One set's constants per half (the sets are prepared at one rate, but each keeps its own).
    const auto halves = [](float x, float y) noexcept { return Float8{x, x, x, x, y, y, y, y}; };
    Float8 amp, square;
    if (a.laneAttack == b.laneAttack && a.laneRelease == b.laneRelease)
        followLanes(io, v, a.laneAttack, a.laneRelease, amp, square);
    else
    {
        Float4 ampA, ampB, squareA, squareB;
        followLanes(OneSet{a.lanes}, fa.p, a.laneAttack, a.laneRelease, ampA, squareA);
        followLanes(OneSet{b.lanes}, fb.p, b.laneAttack, b.laneRelease, ampB, squareB);
        amp = join8(ampA, ampB);
        square = join8(squareA, squareB);
    }
    Float4 mA, mB;
    // Under Mono both sets' tone shares take one exponential, the first set's two lanes then the second's.
    Float4 shareA{}, shareB{};
    if (s.engine == 1)
    {
        const Float4 argA = a.toneArguments(s), argB = b.toneArguments(s);
        const Float4 share = 1.0f - tolvane::dsp::accurateExp(__builtin_shufflevector(argA, argB, 0, 1, 4, 5));
        shareA = share;
        shareB = __builtin_shufflevector(share, share, 2, 3, 2, 3);
    }
    a.monoLanes(s, fa.p, low4(amp), low4(square), shareA, mA);
    b.monoLanes(s, fb.p, high4(amp), high4(square), shareB, mB);
    const Float8 drive = join8(a.shape.drive, b.shape.drive);
    const Float8 norm = join8(a.shape.norm, b.shape.norm);
    Float8 mixed;
    if (a.laneMatchCoef == b.laneMatchCoef)
        mixed = finishLanes(io, v, join8(mA, mB), amp, square, drive, norm, halves(fa.gateOpen, fb.gateOpen),
                            a.laneMatchCoef, halves(a.polyWeight, b.polyWeight), halves(a.monoWeight, b.monoWeight),
                            halves(a.vintWeight, b.vintWeight));
    else
    {
        const Float4 mixedA = finishLanes(OneSet{a.lanes}, fa.p, mA, low4(amp), low4(square), low4(drive),
                                          low4(norm), Float4{} + fa.gateOpen, a.laneMatchCoef, Float4{} + a.polyWeight,
                                          Float4{} + a.monoWeight, Float4{} + a.vintWeight);
        const Float4 mixedB = finishLanes(OneSet{b.lanes}, fb.p, mB, high4(amp), high4(square), high4(drive),
                                          high4(norm), Float4{} + fb.gateOpen, b.laneMatchCoef,
                                          Float4{} + b.polyWeight, Float4{} + b.monoWeight, Float4{} + b.vintWeight);
        mixed = join8(mixedA, mixedB);
    }
    outA = a.back(low4(mixed), fa.pick, s);
    outB = b.back(high4(mixed), fb.pick, s);
}

// ---------------------------------------------------------------------------------------------------------------
// The engine

float MerliskEngine::uniform(std::uint32_t& state) noexcept
{
    return (static_cast<float>((state = tolvane::dsp::xorshift32(state)) >> 8) + 0.5f) * 5.9604644775390625e-8f;
}

float MerliskEngine::gaussian(std::uint32_t& state) noexcept
{
    const float u1 = uniform(state);
    const float u2 = uniform(state);
    return std::sqrt(-2.0f * std::log(u1)) * std::cos(2.0f * std::numbers::pi_v<float> * u2);
}

void MerliskEngine::prepare(double rate, int) noexcept
{
    restart(rate);
    meter.restart();
}

void MerliskEngine::restart(double rate) noexcept
{
    const double fs = tolvane::dsp::usableRate(rate);
    preparedRate = fs;
    sampleRate = static_cast<float>(fs);
    mainVoices.prepare(fs);
    secondVoices.prepare(fs);

    secondPlayer.sampleRate = sampleRate;
    fastRise = pole(secondPlayer.fastRiseMs * 0.001, fs);
    fastFall = pole(secondPlayer.fastFallMs * 0.001, fs);
    slowRise = pole(secondPlayer.slowRiseMs * 0.001, fs);
    slowFall = pole(secondPlayer.slowFallMs * 0.001, fs);
    thresholdLin = std::pow(10.0f, secondPlayer.floorDb / 20.0f);
    hp = passSection(fs, std::min(0.49 * fs, static_cast<double>(secondPlayer.highPassHz)), 1.4142136, true);
    glideCoef = timeCoef(0.03, fs);

    pinkRows = {1.3418268f, 0.3241913f, -0.4111991f, 1.6060354f, -0.3921331f, -0.8076794f, -0.2070915f, -0.1023868f};
    pickRng = 0x47493487u;
    fastEnv = slowEnv = 0.0f;
    holdCount = pickCount = 0;
    envHistory.fill(0.0f);
    history.fill(0.0f);
    writeIndex = 0;

    secondPlayer.seed = 0x135288Bu;
    secondPlayer.resetWander();

    for (Reader& r : readers)
        r = {-(secondPlayer.offsetMs * 0.001f * sampleRate), 1.0f, 1.0f, 1.0f};
    fadeCount = 0, fadeLength = 1, activeReader = 0;
    lastPickDelay = lastPickAttack = 0.0f;

    vibRate = sampleRate;
    vibRng = 0x135288Cu;
    vibBuffer.fill(0.0f);
    vibIndex = 0;
    vibPhase = 0.0f, vibDepth = 0.0f, vibHz = 5.0f;
    vibRatio = {};
    sincePick = 1 << 30;

    levelCoef = timeCoef(0.025, fs);
    switchCoef = timeCoef(0.040, fs);

    lastTone = -1.0f;
    setTone(0.5f);
    for (auto* chain : {&mainTone, &secondTone})
        for (Filter& f : *chain)
            f.reset();

    dryGainS = 1.0f;
    twoDownS = oneDownS = oneUpS = twoUpS = 0.0f;
    secondOnS = spreadS = bypassMix = 0.0f;
    secondMix = 0.0f;
}

void MerliskEngine::reset() noexcept
{
    restart(preparedRate);
}

void PickMeter::restart() noexcept
{
    peak = 0.0f;
    slowAverage = 0.0f;
    hold = 0;
}

void PickMeter::see(const float* in, int n, double fs) noexcept
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max(p, std::abs(in[i]));
    const float decayed = peak * static_cast<float>(std::exp(-n / (0.3 * fs)));
    peak = std::max(decayed, p);
    hold -= n;
    if (p > 0.004f && hold < 1 && p > 2.2f * slowAverage)
    {
        ++picks;
        hold = static_cast<int>(0.09 * fs);
    }
    else
        hold = std::max(hold, 0);
    tolvane::dsp::glide(slowAverage, p, static_cast<float>(1.0 - std::exp(-n / (0.12 * fs))));
}

void MerliskEngine::setTone(float t) noexcept
{
    if (!std::isfinite(t) || std::abs(t - lastTone) < 0.002f)
        return;
    lastTone = t;
    const double fs = sampleRate;
    const double c = t >= 0.5f ? 20000.0 : 18000.0 * std::pow(0.019444444444444445, (0.5 - t) * 2.0);
    const Filter low = passSection(fs, std::min(0.49 * fs, c), 1.414, false);
    const double gainDb = t > 0.5f ? (t - 0.5) * 20.0 : 0.0;
    const Filter shelf = toFloat(tolvane::dsp::Biquad<double>::highShelf(fs, std::min(0.49 * fs, 1200.0), gainDb,
                                                                         1.0 / std::numbers::sqrt2));
    for (auto* chain : {&mainTone, &secondTone})
    {
        (*chain)[0].setCoefficients(low);
        (*chain)[1].setCoefficients(shelf);
    }
}

void MerliskEngine::onPick() noexcept
{
    const float fs = sampleRate;
    holdCount = static_cast<std::int32_t>(secondPlayer.holdMs * 0.001f * fs);
    ++pickCount;
    const int row = std::min(7, std::countr_zero(static_cast<std::uint32_t>(pickCount)));
    pinkRows[static_cast<std::size_t>(row)] = gaussian(pickRng);
    float pink = 0.0f;
    for (float r : pinkRows)
        pink += r;
    pink /= 2.828427f;

    const float offsetMs = secondPlayer.offsetMs, spreadMs = secondPlayer.spreadMs;
    const float t = offsetMs + pink * spreadMs;
    const float timing = t < 4.0f ? 4.0f : std::min(t, std::clamp(offsetMs + 2.5f * spreadMs, 4.0f, 45.0f));
    const float tS = timing * 0.001f * fs;

    const float cents = secondPlayer.detuneCents;
    const float limit = cents <= 14.0f ? 12.0f : 12.0f + 6.0f * (cents - 14.0f);
    const float d = std::clamp(gaussian(pickRng) * cents, -limit, limit);
    const float g = std::clamp(gaussian(pickRng) * secondPlayer.levelDb, -18.0f, 18.0f);

    // How much of this attack has already gone by: the run of recent envelope values above a threshold.
    const float m = std::min(fastEnv, slowEnv);
    const float thr = m + 0.2f * (fastEnv - m);
    int heard = 0;
    while (heard < 511
           && envHistory[static_cast<std::size_t>((writeIndex - heard) & (kEnvHistory - 1))] > thr)
        ++heard;
    const float attack = static_cast<float>(heard);
    lastPickAttack = attack;

    const float c = std::max(attack + 0.0003f * fs + 0.001f * fs, tS);
    Reader& active = readers[static_cast<std::size_t>(activeReader)];
    const float room = std::min(c, -active.offset) - attack - 0.0003f * fs;
    const float speed = std::exp2(d / 1200.0f);
    const float level = std::pow(10.0f, g / 20.0f);
    if (room < 0.0005f * fs)
    {
        active.speedTarget = speed;
        active.gain = level;
        lastPickDelay = -active.offset;
    }
    else
    {
        fadeLength = fadeCount = std::max(1, static_cast<int>(std::min(0.004f * fs, room)));
        activeReader ^= 1;
        readers[static_cast<std::size_t>(activeReader)] = {-c, 1.0f, speed, level};
        lastPickDelay = c;
    }

    vibHz = 4.6f + 1.2f * uniform(vibRng);
    vibDepth = (0.6f + 0.8f * uniform(vibRng)) * params.vibDepthMax;
}

float MerliskEngine::sample(float x, float& right) noexcept
{
    const float fs = sampleRate;
    if (levelsGlide)
    {
        tolvane::dsp::glide(bypassMix, params.bypassTarget, 0.002f);
        tolvane::dsp::glide(dryGainS, params.dryGain, levelCoef);
        tolvane::dsp::glide(twoDownS, params.twoDownLevel, levelCoef);
        tolvane::dsp::glide(oneDownS, params.oneDownLevel, levelCoef);
        tolvane::dsp::glide(oneUpS, params.oneUpLevel, levelCoef);
        tolvane::dsp::glide(twoUpS, params.twoUpLevel, levelCoef);
        tolvane::dsp::glide(secondMix, params.secondMixTarget, switchCoef);
        tolvane::dsp::glide(secondOnS, (params.secondOn ? 1.0f : 0.0f), switchCoef);
        tolvane::dsp::glide(spreadS, params.spreadTarget, switchCoef);
    }

    history[static_cast<std::size_t>(writeIndex & (kHistory - 1))] = x;

    // The second player's own pick detector.
    const float h = std::abs(hp.process(x));
    fastEnv = h + (fastEnv - h) * (h > fastEnv ? fastRise : fastFall);
    slowEnv = fastEnv + (slowEnv - fastEnv) * (fastEnv > slowEnv ? slowRise : slowFall);
    envHistory[static_cast<std::size_t>(writeIndex & (kEnvHistory - 1))] = fastEnv;
    bool pick = false;
    if (holdCount > 0)
        --holdCount;
    else if (fastEnv > secondPlayer.onsetRatio * slowEnv && fastEnv > thresholdLin)
    {
        pick = true;
        onPick();
    }

    // The two read heads, crossfaded after a pick that moved the delay.
    const float shortest = 0.001f * fs;
    const float longest = std::min(0.08f * fs, static_cast<float>(kHistory - 4));
    float p = 0.0f;
    for (int k = 0; k < 2; ++k)
    {
        const bool isActive = k == activeReader;
        if (!isActive && fadeCount <= 0)
            continue;
        Reader& r = readers[static_cast<std::size_t>(k)];
        float target = r.speedTarget;
        const float delay = -r.offset;
        if ((target > 1.0f && delay < 0.003f * fs) || (target < 1.0f && delay > 0.078f * fs))
            target = 1.0f;
        const float y = catmullRom(history, static_cast<double>(writeIndex) + r.offset);
        tolvane::dsp::glide(r.speed, target, glideCoef);
        r.offset = std::clamp(r.offset + r.speed - 1.0f, -longest, -shortest);
        const float share = fadeCount > 0 ? static_cast<float>(fadeCount) / static_cast<float>(fadeLength) : 0.0f;
        p += y * r.gain * (isActive ? 1.0f - share : share);
    }
    if (fadeCount > 0)
        --fadeCount;
    ++writeIndex;

    // The vibrato grows in from 250 ms to 650 ms after the pick.
    std::int32_t age;
    if (pick)
    {
        sincePick = 1;
        age = 0;
    }
    else
    {
        age = sincePick;
        if (sincePick < (1 << 30))
            ++sincePick;
    }
    vibBuffer[static_cast<std::size_t>(vibIndex & (kVib - 1))] = p;
    vibPhase += vibHz / vibRate;
    if (vibPhase >= 1.0f)
        vibPhase -= 1.0f;
    const float grow = std::clamp((static_cast<float>(age) / vibRate - 0.25f) / 0.4f, 0.0f, 1.0f);
    const float cents = grow * grow * (3.0f - 2.0f * grow) * vibDepth;
    // The depth in cents rests once the vibrato has grown in (and before it starts): so does its ratio.
    const float ratio = vibRatio(cents, [](float c) noexcept {
        return c == 0.0f ? 1.0f : std::exp2(c / 1200.0f); // no vibrato yet: 2^0 is 1
    });
    const float twoPi = 2.0f * std::numbers::pi_v<float>;
    // Before the vibrato grows in the swing is nothing, whatever the sine: it is not worked out.
    const float swing = ratio == 1.0f ? 0.0f : std::sin(twoPi * vibPhase) * (ratio - 1.0f);
    const float vibDelay = 0.0015f * vibRate + swing * vibRate / (twoPi * vibHz);
    const float q = catmullRom(vibBuffer, static_cast<double>(vibIndex) - vibDelay);
    ++vibIndex;
    // The main voices take the input, the second player's the line's read: the two sets share nothing, so they
    // run together.
    Voices a, b;
    OctaveVoices::processPair(mainVoices, x, secondVoices, q, params.settings, a, b);

    float m0 = twoDownS * a[0] + oneDownS * a[1] + oneUpS * a[2] + twoUpS * a[3];
    m0 = mainTone[1].process(mainTone[0].process(m0));
    float s0 = twoDownS * b[0] + oneDownS * b[1] + oneUpS * b[2] + twoUpS * b[3];
    s0 = secondTone[1].process(secondTone[0].process(s0));
    voicesOut.see(m0);
    voicesOut.see(s0);
    const float k = secondOnS * secondMix;
    const float main = (1.0f - 0.29289323f * k) * m0;
    const float second = 0.70710677f * k * s0;
    const float dry = dryGainS * x;

    float left, rightMix;
    if (stereoNow)
    {
        const float s = k * spreadS;
        if (s != pan.spread) // the placement settles once the switches' glides have
        {
            const float quarter = std::numbers::pi_v<float> * 0.25f;
            const float angleSecond = (1.0f + s) * quarter;
            const float angleMain = (1.0f - s) * quarter;
            pan = {s, std::cos(angleMain), std::sin(angleMain), std::cos(angleSecond), std::sin(angleSecond)};
        }
        left = dry + std::numbers::sqrt2_v<float> * (main * pan.mainLeft + second * pan.secondLeft);
        rightMix = dry + std::numbers::sqrt2_v<float> * (main * pan.mainRight + second * pan.secondRight);
    }
    else
        left = rightMix = dry + main + second;

    auto finish = [this, x](float v) noexcept {
        v = (1.0f - bypassMix) * v + bypassMix * x;
        const float av = std::abs(v);
        if (av > 0.9f)
            v = std::copysign(0.9f + 0.08f * tolvane::dsp::fastTanh((av - 0.9f) / 0.08f), v);
        return v;
    };
    right = finish(rightMix);
    return finish(left);
}

void MerliskEngine::setParams(const Params& record) noexcept
{
    params = record;
    mainVoices.character = record.settings.character;
    secondVoices.character = record.settings.character;
    secondPlayer.offsetMs = record.secondOffsetMs;
    secondPlayer.spreadMs = record.secondSpreadMs;
    secondPlayer.detuneCents = record.secondDetuneCents;
    secondPlayer.levelDb = record.secondLevelDb;
    secondPlayer.wanderAmount = 0.0f;
    setTone(record.tone);
}

void MerliskEngine::process(const float* in, float* outL, float* outR, int n, bool stereo) noexcept
{
    stereoNow = stereo && outR != nullptr;
    if (n > 0)
    {
        // The record and the character hold through the block.
        // Both sets' character banks follow one character at one rate: the second takes the first's new design.
        mainVoices.takeSettings(params.settings);
        secondVoices.takeSettings(params.settings, &mainVoices.charBank);
        // A glide whose next step leaves its value as it is leaves it so for the whole block (its target and share
        // hold): when all of the levels' glides rest, the block's samples skip them.
        levelsGlide = !(rests(bypassMix, params.bypassTarget, 0.002f) && rests(dryGainS, params.dryGain, levelCoef)
                        && rests(twoDownS, params.twoDownLevel, levelCoef)
                        && rests(oneDownS, params.oneDownLevel, levelCoef)
                        && rests(oneUpS, params.oneUpLevel, levelCoef) && rests(twoUpS, params.twoUpLevel, levelCoef)
                        && rests(secondMix, params.secondMixTarget, switchCoef)
                        && rests(secondOnS, params.secondOn ? 1.0f : 0.0f, switchCoef)
                        && rests(spreadS, params.spreadTarget, switchCoef));
    }
    for (int i = 0; i < n; ++i)
    {
        float right = 0.0f;
        const float left = sample(in[i], right);
        outL[i] = left;
        if (stereoNow)
            outR[i] = right;
    }
    // The output's soft clip hides how far a stage ran away, so the voices are watched before it. The voices,
    // their tone filters, the second player's line and its pick detector feed one another: a runaway in any
    // of them (past any level the bounded input reaches, or not finite) starts them all again.
    const bool voicesRanAway = voicesOut.tripped(tolvane::dsp::kRunawayLevel);
    if (voicesRanAway || tolvane::dsp::anyBeyond({fastEnv, slowEnv}))
        reset();
}

void MerliskEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    (void)inR; // the effect is fed from the left input alone
    meter.see(inL, n, preparedRate);
    process(inL, outL, outR, n, params.stereo);
}

} // namespace merlisk
