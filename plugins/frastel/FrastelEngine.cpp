#include "plugins/frastel/FrastelEngine.h"

#include "dsp/Exp.h"
#include "dsp/Hermite.h"
#include "dsp/Lanes.h"
#include "dsp/OnePole.h"
#include "dsp/Phasor.h"
#include "dsp/Unfused.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <cmath>
#include <numbers>

namespace frastel
{
namespace
{
using tolvane::dsp::Floats4;
using tolvane::dsp::Ints4;
using tolvane::dsp::Ints8;

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

/** Values this small are stored as 0, so feedback tails never decay into denormals. */
void write(tolvane::dsp::DelayLine& line, float value) noexcept
{
    line.push(std::fabs(value) < 1.0e-20f ? 0.0f : value);
}

/** A cubic read `samples` back from the sample just written (1 is the one before it), kept within the line's
    usable span (the line's `readCubicAt` at the clamped delay + 1), of two lines (or one line twice) side by
    side: `first` at `p` into the first result, `second` at `q` into the second. The steps are the single read's,
    lane by lane. */
__attribute__((always_inline)) inline std::array<float, 2> readTwoAfter(const tolvane::dsp::DelayLine& first, float p,
                                                                        const tolvane::dsp::DelayLine& second,
                                                                        float q) noexcept
{
    const Ints4 n{first.size(), second.size(), 4, 4};
    const Floats4 last = __builtin_convertvector(n - 3, Floats4);
    const Floats4 s{p, q, 1.0f, 1.0f};
    // std::clamp(s, 1, size - 3) as it picks, then the sample just written counts as one back; a NaN reads as no
    // delay, as the line's own read takes it.
    const Floats4 held = (s < 1.0f ? Floats4{} + 1.0f : (last < s ? last : s)) + 1.0f;
    const Floats4 d = held == held ? held : Floats4{};
    const Ints4 whole = __builtin_convertvector(d, Ints4);
    const Floats4 over = d - __builtin_convertvector(whole, Floats4);
    const Ints4 exact = over == Floats4{};
    const Floats4 f = exact ? Floats4{} : 1.0f - over;
    Ints4 i = Ints4{first.writeIndex(), second.writeIndex(), 2, 2} - (whole + 1 + exact);
    i += (i < 0) & n;
    const float* a = first.samples().data();
    const float* b = second.samples().data();
    Floats4 xm1, x0, x1, x2;
    // Mostly neither read's four neighbours cross its line's ends: then each read's four are one load, and two
    // unpacks lay them out as the neighbour rows (the rows' upper two lanes hold the same neighbours again and
    // are never used).
    const Ints4 inside = (i > 0) & (i < n - 2);
    if ((_mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(inside))) & 3) == 3)
    {
        const Floats4 p = _mm_loadu_ps(a + i[0] - 1);
        const Floats4 q = _mm_loadu_ps(b + i[1] - 1);
        const Floats4 low = _mm_unpacklo_ps(p, q);
        const Floats4 high = _mm_unpackhi_ps(p, q);
        xm1 = low;
        x0 = _mm_movehl_ps(low, low);
        x1 = high;
        x2 = _mm_movehl_ps(high, high);
    }
    else
    {
        const Ints4 im1 = i == 0 ? n - 1 : i - 1;
        const Ints4 i1 = i + 1 < n ? i + 1 : i + 1 - n;
        const Ints4 i2 = i + 2 < n ? i + 2 : i + 2 - n;
        xm1 = Floats4{a[im1[0]], b[im1[1]], 0.0f, 0.0f};
        x0 = Floats4{a[i[0]], b[i[1]], 0.0f, 0.0f};
        x1 = Floats4{a[i1[0]], b[i1[1]], 0.0f, 0.0f};
        x2 = Floats4{a[i2[0]], b[i2[1]], 0.0f, 0.0f};
    }
    const Floats4 y = tolvane::dsp::hermiteCurve(xm1, x0, x1, x2, f);
    return {y[0], y[1]};
}

/** The read of `readTwoAfter` for the six chorus voices at once (lanes 6 and 7 read 0), every step as one pass over eight lanes.
    The positions are worked out in whole samples and a float fraction rather than as the line's double-precision
    read does, with the same values: the delay's whole part and its fraction are exact in single precision, so
    the index is exact and the fraction past it, 1 - (the delay's fraction), is the one float the double
    difference rounds to. Mostly no voice's four neighbours cross the line's ends: then each voice's neighbours
    are four floats in a row, gathered a load a voice into the four neighbour rows. */
__attribute__((always_inline)) inline void readSixAfter(const tolvane::dsp::DelayLine& line,
                                                        tolvane::dsp::Floats8 samples,
                                                        std::array<float, 8>& out) noexcept
{
    using tolvane::dsp::Floats8;
    constexpr std::size_t kLanes = 8;
    const int n = line.size();
    // The delays come in as a vector, not as a row of floats stored one by one: loaded back as a vector, the
    // row would wait for every store.
    const Floats8 s = samples;
    const Floats8 one = Floats8{} + 1.0f;
    const Floats8 last = Floats8{} + static_cast<float>(n - 3);
    // std::clamp(s, 1, size - 3) as selects (a NaN, which no knob makes, counts as 1), then the sample just
    // written counts as one back.
    const Floats8 delay = (s > one ? (last < s ? last : s) : one) + 1.0f;
    const Ints8 whole = __builtin_convertvector(delay, Ints8);
    const Floats8 over = delay - __builtin_convertvector(whole, Floats8);
    const Ints8 exact = over == Floats8{}; // all ones where the delay is a whole number of samples
    const Floats8 f = exact ? Floats8{} : 1.0f - over;
    Ints8 at = line.writeIndex() - (whole + 1 + exact);
    at += (at < 0) & n;

    const float* d = line.samples().data();
    std::array<int, kLanes> i;
    std::memcpy(i.data(), &at, sizeof(at));
    const Ints8 inside = (at > 0) & (at < n - 2);
    Floats8 xm1, x0, x1, x2;
    if (_mm256_movemask_ps(_mm256_castsi256_ps(reinterpret_cast<__m256i>(inside))) == 0xff)
        tolvane::dsp::DelayLine::gatherRows(d, at, xm1, x0, x1, x2);
    else
    {
        std::array<float, kLanes> before, p0, p1, p2;
        for (std::size_t k = 0; k < kLanes; ++k)
        {
            const int j = i[k];
            const int jm1 = j == 0 ? n - 1 : j - 1;
            const int j1 = j + 1 < n ? j + 1 : j + 1 - n;
            const int j2 = j + 2 < n ? j + 2 : j + 2 - n;
            before[k] = d[jm1], p0[k] = d[j], p1[k] = d[j1], p2[k] = d[j2];
        }
        xm1 = tolvane::dsp::loadFloats8(before.data());
        x0 = tolvane::dsp::loadFloats8(p0.data());
        x1 = tolvane::dsp::loadFloats8(p1.data());
        x2 = tolvane::dsp::loadFloats8(p2.data());
    }
    tolvane::dsp::storeFloats8(out.data(), tolvane::dsp::hermite4(xm1, x0, x1, x2, f));
    out[6] = out[7] = 0.0f;
}

/** The same read, one line at a time, for a line whose slot for this sample has not been written yet. */
__attribute__((always_inline)) inline float readBefore(const tolvane::dsp::DelayLine& line, float samples) noexcept
{
    const float d = std::clamp(samples, 1.0f, static_cast<float>(line.size() - 3));
    return line.readCubicAt(tolvane::dsp::DelayLine::splitCubic(d));
}

/** sin(2 pi t) for a phase `t` in turns, to within 1e-7: the phase is folded onto a quarter turn either side of
    zero and the sine's series taken to its x^11 term (at pi/2 the next term is below 6e-8). The engine takes
    dozens of sines a sample; the library's full argument reduction would cost several times as much. */
float sineTurns(float t) noexcept
{
    const float r = t - std::nearbyint(t); // -0.5 .. 0.5
    // Past a quarter turn the sine falls again: sin(2 pi r) = sin(2 pi (1/2 - r)). Without a branch, so that a
    // row of sines can run side by side.
    const float folded = std::copysign(std::min(std::fabs(r), 0.5f - std::fabs(r)), r);
    return tolvane::dsp::Phasor::sineSeries(kTwoPi * folded);
}

/** tanh(x) to within 2e-7: a short series near zero, else 1 - 2 / (e^2|x| + 1) with the sign of x (|x| held
    below 20, where tanh is 1 in single precision), the exponential the DSP layer's polynomial one. The library's
    tanh costs twice as much, and the engine's saturation stages take up to seven a sample. A NaN stays NaN. */
__attribute__((always_inline)) inline float saturate(float x) noexcept
{
    const float a = std::fabs(x);
    if (a < 0.0625f)
    {
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));
    }
    const float e = tolvane::dsp::fastExp(2.0f * std::min(a, 20.0f));
    return std::copysign(1.0f - 2.0f / (e + 1.0f), x);
}

/** sin(2 pi t) of up to four phases in turns side by side (`sineTurns` in each lane, step for step; unused lanes
    take 0). The phases go into one register as they are: a row of floats stored one by one and loaded back as a
    vector would wait for every store. */
__attribute__((always_inline)) inline std::array<float, 4> sineFour(float a, float b, float c = 0.0f,
                                                                    float d = 0.0f) noexcept
{
    const Floats4 t = _mm_setr_ps(a, b, c, d);
    const Floats4 r = t - Floats4(_mm_round_ps(t, _MM_FROUND_CUR_DIRECTION | _MM_FROUND_NO_EXC));
    const Ints4 bits = reinterpret_cast<Ints4>(r);
    const Ints4 magnitudeBits = bits & 0x7fffffff;
    const Floats4 magnitude = reinterpret_cast<Floats4>(magnitudeBits);
    const Floats4 rest = 0.5f - magnitude;
    const Floats4 smaller = Floats4(_mm_min_ps(magnitude, rest));
    const Ints4 foldedBits = reinterpret_cast<Ints4>(smaller) | (bits & static_cast<int>(0x80000000u));
    const Floats4 y = tolvane::dsp::Phasor::sineSeries(kTwoPi * reinterpret_cast<Floats4>(foldedBits));
    return {y[0], y[1], y[2], y[3]};
}

/** `saturate` of eight values side by side, each lane the float `saturate` gives: both of its forms are worked
    out in every lane with the same steps and the lane takes the one its size picks. */
tolvane::dsp::Floats8 saturateEight(tolvane::dsp::Floats8 x) noexcept
{
    using tolvane::dsp::Floats8;
    const Ints8 bits = reinterpret_cast<Ints8>(x);
    const Ints8 magnitude = bits & 0x7fffffff;
    const Floats8 a = reinterpret_cast<Floats8>(magnitude);
    const Floats8 x2 = x * x;
    const Floats8 series = x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));
    // std::min(a, 20) as it picks: 20 only when it is below a (a NaN stays).
    const Floats8 held = 20.0f < a ? Floats8{} + 20.0f : a;
    const Floats8 e = tolvane::dsp::fastExp(2.0f * held);
    const Floats8 size = 1.0f - 2.0f / (e + 1.0f);
    const Ints8 signedSize = reinterpret_cast<Ints8>(size) | (bits & static_cast<int>(0x80000000u));
    return a < 0.0625f ? series : reinterpret_cast<Floats8>(signedSize);
}

/** Equal-power pan of `p` (clamped to -1..1): left cos, right sin of (0.5 p + 0.5) pi / 2. */
void pan(float p, float& left, float& right) noexcept
{
    // theta = (0.5 p + 0.5) pi / 2, a quarter turn at most: left cos theta, right sin theta.
    const float quarter = (0.5f * std::clamp(p, -1.0f, 1.0f) + 0.5f) * 0.25f;
    left = sineTurns(quarter + 0.25f);
    right = sineTurns(quarter);
}

/** `pan` of two positions at once, `p` into `pl` and `pr`, `q` into `ql` and `qr`: the four sines side by side. */
__attribute__((always_inline)) inline void panTwo(float p, float q, float& pl, float& pr, float& ql, float& qr) noexcept
{
    const float quarterP = (0.5f * std::clamp(p, -1.0f, 1.0f) + 0.5f) * 0.25f;
    const float quarterQ = (0.5f * std::clamp(q, -1.0f, 1.0f) + 0.5f) * 0.25f;
    const auto sines = sineFour(quarterP + 0.25f, quarterP, quarterQ + 0.25f, quarterQ);
    pl = sines[0], pr = sines[1], ql = sines[2], qr = sines[3];
}

float smoothstep(float x) noexcept
{
    const float c = std::clamp(x, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}

float sine(const Phase& p) noexcept
{
    return sineTurns(static_cast<float>(p.phase));
}

/** `Phase::next` of a row of eighteen phases in turns, `m` times: row j of `rows` (24 floats apart) gets each
    phase before its j-th step. Built knowing no floating-point trap is enabled, so that the wrap is a select and
    the row steps side by side (the values are the same either way); a function of its own, so that the rest of
    the engine is compiled as it always was. */
[[gnu::noinline, gnu::optimize("no-trapping-math")]] void stepTurns(std::array<double, 18>& turns,
                                                                    const std::array<double, 18>& steps, float* rows,
                                                                    int m) noexcept
{
    std::array<double, 18> now = turns;
    for (int j = 0; j < m; ++j)
        for (std::size_t k = 0; k < 18; ++k)
        {
            const double before = now[k];
            const double moved = before + steps[k];
            now[k] = moved >= 1.0 ? moved - 1.0 : moved;
            rows[24 * j + static_cast<int>(k)] = static_cast<float>(before);
        }
    turns = now;
}

/** A phase in radians as turns, wrapped into 0..1. */
float turns(double radians) noexcept
{
    const double twoPi = 2.0 * std::numbers::pi;
    double r = std::fmod(radians, twoPi);
    if (r < 0.0)
        r += twoPi;
    return static_cast<float>(r / twoPi);
}

/** A choice index limited to the three there are. */
int band(int choice) noexcept
{
    return std::clamp(choice, 0, 2);
}

constexpr int kDigital = 0, kTape = 2;
constexpr int kChorus = 0, kRotary = 1;
constexpr int kBraid = 0, kDetune = 1;
constexpr int kSine = 0, kTriangle = 1;
} // namespace

int FrastelEngine::lineLength(float fs, float milliseconds) noexcept
{
    const float seconds = milliseconds * 0.001f;
    const float product = fs * seconds;
    return std::max(static_cast<int>(std::ceil(product)), 56) + 8;
}

void FrastelEngine::prepare(double fs, int)
{
    sampleRate = static_cast<float>(tolvane::dsp::usableRate(fs));
    const float r = sampleRate;
    inputLine.resize(lineLength(r, 55.0f));
    haasLine.resize(lineLength(r, 2.0f));
    flangeLine.resize(lineLength(r, 30.0f));
    rotorHighLine.resize(lineLength(r, 12.0f));
    rotorLowLine.resize(lineLength(r, 12.0f));
    freezeSourceLine.resize(lineLength(r, 130.0f));
    voiceLine.resize(lineLength(r, 40.0f));
    haloAllpassLine.resize(lineLength(r, 12.0f));
    freezeLength = std::min(freezeSourceLine.size() - 8, static_cast<int>(std::floor(0.12 * static_cast<double>(r))));
    freezeLoop.assign(static_cast<std::size_t>(std::max(64, freezeLength)), 0.0f);

    crossoverCoefficient = static_cast<float>(1.0 - std::exp(-5026.54834 / static_cast<double>(r)));
    smoothShare02 = tolvane::dsp::smoothingCoefficient(0.02, r);
    smoothShare012 = tolvane::dsp::smoothingCoefficient(0.12, r);
    reset();
}

void FrastelEngine::reset() noexcept
{
    for (auto* line : {&inputLine, &haasLine, &flangeLine, &rotorHighLine, &rotorLowLine, &freezeSourceLine, &voiceLine,
                       &haloAllpassLine})
        line->reset();
    std::fill(freezeLoop.begin(), freezeLoop.end(), 0.0f);

    const double third = std::numbers::pi / 3.0;
    for (int v = 0; v < 6; ++v)
    {
        const auto i = static_cast<std::size_t>(v);
        chorusPhaseA[i].phase = turns(v * third);
        chorusPhaseC[i].phase = turns(0.7 + 1.61 * v * third);
        chorusPhaseD[i].phase = turns(1.3 + 2.71 * v * third);
    }
    wowPhase.phase = flutterPhase.phase = 0.0f;
    for (auto* stages : {&toneStage1, &toneStage2, &tiltLow})
        for (auto& s : *stages)
            s.state = 0.0f;

    for (auto* s : {&dryGain, &wetGain, &smoothedDepth})
    {
        s->coefficient = smoothShare02;
        s->tolerance = 1.0e-5f;
    }
    dryGain.jumpTo(-1.0f); // not yet set: the first block starts at its targets
    wetGain.jumpTo(0.0f);
    smoothedDepth.jumpTo(-1.0f);
    smoothedColor.coefficient = smoothShare012;
    smoothedColor.jumpTo(0.0f);
    bloomAmount = 0.0f;

    hornPhase.phase = drumPhase.phase = 0.0f;
    rotorRate = -1.0f;
    crossoverLow.state = 0.0f;
    crossoverLow.coefficient = crossoverCoefficient;
    flangePhase.phase = 0.0f;
    flangeSwirlPhases[0].phase = 0.0f;
    flangeSwirlPhases[1].phase = turns(0.7);
    flangeSwirlPhases[2].phase = turns(1.3);
    flangeFeedback = 0.0f;
    for (auto& p : detunePhases)
        p.phase = 0.0f;
    braidHornPhase.phase = braidDrumPhase.phase = 0.0f;
    braidRate = 1.3f;
    braidPhases[0].phase = 0.0f;
    braidPhases[1].phase = turns(2.1);
    braidPhases[2].phase = turns(4.2);
    freezePosition = 0.0f;
    freezeLevel = 0.0f;
    freezeCaptured = false;
    droppedWet = 0;
}

void FrastelEngine::deriveFromDepth(Block& b, float d) noexcept
{
    const float depthNow = std::max(d, 0.0f);
    b.chorusSweep = 10.0f * std::pow(depthNow, 1.5f);
    b.flangeSweep = 5.0f * depthNow;
    b.feedback = std::min(0.8f, 0.25f + 0.45f * depthNow);
    b.wowDepth = 1.2f * (0.45f + 0.9f * depthNow);
}

void FrastelEngine::beginBlock(Block& b) noexcept
{
    using tolvane::dsp::knob;
    const float fs = sampleRate;
    b.fs = fs;
    b.msToSamples = static_cast<float>(0.001 * static_cast<double>(fs)); // whole samples stay whole
    const float r = knob(params.rate);
    const float d = knob(params.depth);
    const float mx = knob(params.mix);
    b.width = knob(params.width);
    b.t = 2.0f * knob(params.tone) - 1.0f;

    smoothedDepth.target = d;
    dryGain.target = std::min(1.0f, 2.0f * (1.0f - mx));
    wetGain.target = std::min(1.0f, 2.0f * mx);
    if (smoothedDepth.value < 0.0f)
        smoothedDepth.jump();
    if (dryGain.value < 0.0f)
    {
        dryGain.jump();
        wetGain.jump();
    }
    b.colourTarget = params.bloom ? 1.0f : knob(params.color);

    b.mode = band(params.mode);
    b.voice = band(params.colorVoice);
    b.character = band(params.character);
    b.shape = band(params.shape);

    // LFO speeds: chorus 0.05..10 Hz, flanger 0.05..3 Hz.
    const float chorusHz = 0.05f * std::pow(200.0f, r);
    const float flangeHz = 0.05f * std::pow(60.0f, r);
    b.chorusIncrement = chorusHz / fs;
    for (std::size_t v = 0; v < 6; ++v)
    {
        chorusPhaseA[v].increment = b.chorusIncrement;
        chorusPhaseC[v].increment = 1.61f * b.chorusIncrement;
        chorusPhaseD[v].increment = 2.71f * b.chorusIncrement;
    }
    flangePhase.increment = flangeHz / fs;
    flangeSwirlPhases[0].increment = flangeHz / fs;
    flangeSwirlPhases[1].increment = 1.61f * flangeHz / fs;
    flangeSwirlPhases[2].increment = 2.71f * flangeHz / fs;
    wowPhase.increment = 0.7f / fs;
    flutterPhase.increment = 9.0f / fs;
    for (std::size_t v = 0; v < 3; ++v)
        detunePhases[v].increment = (0.13f + 0.07f * static_cast<float>(v)) / fs;

    // Rotor speed: 0.03 Hz at 0, 0.4 Hz at 0.15, 8 Hz at 1; the ramp holds it within 7..10 Hz.
    float rotor = r <= 0.15f ? 0.03f * std::pow(13.333f, r / 0.15f) : 0.4f * std::pow(20.0f, (r - 0.15f) / 0.85f);
    if (params.ramp)
        rotor = std::clamp(2.5f * rotor, 7.0f, 10.0f);
    b.rotorTarget = rotor;
    if (rotorRate < 0.0f)
        rotorRate = rotor;

    const float cutoff =
        b.character == kDigital ? 20000.0f : (b.character == 1 ? 3800.0f : 3200.0f * std::exp2(0.7f * b.t));
    toneCoefficient = tolvane::dsp::lowPassCoefficient(std::min(0.45f * fs, cutoff), fs);
    for (std::size_t c = 0; c < 2; ++c)
    {
        toneStage1[c].coefficient = toneStage2[c].coefficient = toneCoefficient;
        tiltLow[c].coefficient = crossoverCoefficient;
    }
    deriveFromDepth(b, smoothedDepth.value);
    b.tilt = std::fabs(b.t) > 0.001f;
    b.tiltLowShare = 1.0f - 0.9f * b.t;
    b.tiltHighShare = 1.0f + 0.9f * b.t;

    const float h = (b.width - 0.7f) / 0.3f;
    b.haas = h > 0.0f;
    b.haasAmount = std::min(1.0f, h);
    b.haasDelay = b.haas ? static_cast<int>(0.0016f * fs * b.haasAmount) : 0;

    b.braidFloor = params.ramp ? 6.5f : 0.0f;
    b.rotorGlide = tolvane::dsp::smoothingCoefficient(0.42, fs);
    b.freezeIn = tolvane::dsp::smoothingCoefficient(0.08, fs);
    b.freezeOut = tolvane::dsp::smoothingCoefficient(0.3, fs);
    b.bloomUp = 1.0f / (4.0f * fs);
    b.bloomDown = 1.0f / (0.4f * fs);

    restingGlides(b);

    for (std::size_t v = 0; v < 6; ++v)
        pan(kPan[v] * b.width, b.chorusLeft[v], b.chorusRight[v]);
    for (std::size_t v = 0; v < 3; ++v)
    {
        const float side = static_cast<float>(v) - 1.0f;
        pan(side * 0.7f * b.width, b.braidLeft[v], b.braidRight[v]);
        pan(side * 0.6f * b.width, b.detuneLeft[v], b.detuneRight[v]);
    }
}

void FrastelEngine::restingGlides(Block& b) const noexcept
{
    using tolvane::dsp::glideRests;
    b.colourRests = glideRests(smoothedColor.value, b.colourTarget, smoothedColor.coefficient);
    b.colourAmount = b.mode == kChorus ? smoothstep(2.0f * smoothedColor.value - 1.0f) : smoothedColor.value;
    // The bloom rests at either end of its range: it is clamped there.
    b.bloomRests = params.bloom ? bloomAmount == 1.0f : bloomAmount == 0.0f;
    b.levelsRest = dryGain.value == dryGain.target && wetGain.value == wetGain.target &&
                   smoothedDepth.value == smoothedDepth.target;
    b.freezeRests = !params.bloom && glideRests(freezeLevel, 0.0f, b.freezeOut);
    b.braidRests = b.bloomRests &&
                   glideRests(braidRate, std::max(1.3f * (1.0f + 4.5f * bloomAmount), b.braidFloor), b.rotorGlide);
    b.braidHornStep = braidRate / b.fs;
    b.braidDrumStep = 0.75f * braidRate / b.fs;
    for (std::size_t v = 0; v < 3; ++v)
        b.braidVoiceSteps[v] = (0.42f + 0.19f * static_cast<float>(v)) * (braidRate / 1.3f) / b.fs;
}

void FrastelEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= 0 || inputLine.size() == 0)
        return;
    Block b;
    beginBlock(b);
    const bool tape = b.character == kTape;
    // The chorus's eighteen phases step as one row through the block and go back to their oscillators after it.
    const bool chorusMode = b.mode == kChorus;
    if (chorusMode)
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t c = 0; c < 3; ++c)
            {
                const Phase& p = (c == 0 ? chorusPhaseA : c == 1 ? chorusPhaseC : chorusPhaseD)[i];
                chorusTurns[6 * c + i] = p.phase;
                chorusSteps[6 * c + i] = p.increment;
            }

    // The input, with any sample that is not finite counted as silence, is taken for up to kAhead samples at a
    // time eight samples side by side; so is the line's input, which hangs on the input alone: the characters that
    // colour it saturate it eight samples side by side.
    std::array<float, kAhead> cleanL, cleanR, driven;
    for (int i = 0; i < n; ++i)
    {
        if (i % kAhead == 0)
        {
            using tolvane::dsp::Floats8;
            const bool drive = b.character != kDigital;
            const int m = std::min(kAhead, n - i);
            // Whole rows of eight straight from the input; a last part row through a padded copy.
            const auto finite = [](Floats8 v) noexcept
            {
                const Ints8 bits = reinterpret_cast<Ints8>(v);
                return (bits & 0x7fffffff) < 0x7f800000 ? v : Floats8{};
            };
            int j = 0;
            for (; j + 8 <= m; j += 8)
            {
                const Floats8 l = finite(tolvane::dsp::loadFloats8(inL + i + j));
                const Floats8 r = finite(tolvane::dsp::loadFloats8(inR + i + j));
                tolvane::dsp::storeFloats8(cleanL.data() + j, l);
                tolvane::dsp::storeFloats8(cleanR.data() + j, r);
                if (drive)
                    tolvane::dsp::storeFloats8(driven.data() + j, 0.55f * saturateEight(2.2f * (0.5f * (l + r))));
            }
            if (j < m)
            {
                std::array<float, 8> l{}, r{};
                std::copy(inL + i + j, inL + i + m, l.begin());
                std::copy(inR + i + j, inR + i + m, r.begin());
                const Floats8 finiteL = finite(tolvane::dsp::loadFloats8(l.data()));
                const Floats8 finiteR = finite(tolvane::dsp::loadFloats8(r.data()));
                tolvane::dsp::storeFloats8(cleanL.data() + j, finiteL);
                tolvane::dsp::storeFloats8(cleanR.data() + j, finiteR);
                if (drive)
                    tolvane::dsp::storeFloats8(driven.data() + j,
                                               0.55f * saturateEight(2.2f * (0.5f * (finiteL + finiteR))));
            }
        }
        // The processor never hands over a non-finite sample; one that arrives anyway counts as silence, so no
        // smoother or line keeps it.
        const float xL = cleanL[static_cast<std::size_t>(i % kAhead)];
        const float xR = cleanR[static_cast<std::size_t>(i % kAhead)];
        const float mono = 0.5f * (xL + xR);

        float dry = dryGain.value, wet = wetGain.value;
        if (!b.levelsRest)
        {
            dry = dryGain.step();
            wet = wetGain.step();
            const float depthBefore = smoothedDepth.value;
            if (smoothedDepth.step() != depthBefore)
                deriveFromDepth(b, smoothedDepth.value);
        }
    b.tilt = std::fabs(b.t) > 0.001f;
    b.tiltLowShare = 1.0f - 0.9f * b.t;
    b.tiltHighShare = 1.0f + 0.9f * b.t;

        const float x = b.character == kDigital ? mono : driven[static_cast<std::size_t>(i % kAhead)];
        write(inputLine, x);
        float tapeOffset = 0.0f;
        if (tape)
        {
            // The wow's and the flutter's sines side by side, summed in the fused step the tape has always
            // rounded them with.
            const float wow = static_cast<float>(wowPhase.next());
            const auto sines = sineFour(wow, static_cast<float>(flutterPhase.next()));
            tapeOffset = std::fma(sines[1], 0.3f, sines[0] * b.wowDepth);
        }

        if (!b.colourRests)
            smoothedColor.next(b.colourTarget);
        if (!b.bloomRests)
            bloomAmount =
                params.bloom ? std::min(1.0f, bloomAmount + b.bloomUp) : std::max(0.0f, bloomAmount - b.bloomDown);

        float L = 0.0f, R = 0.0f;
        if (b.mode == kChorus)
        {
            if (i % kAhead == 0)
                chorusAhead(b, std::min(kAhead, n - i));
            chorus(b, chorusLfo.data() + 8 * (i % kAhead), tapeOffset, L, R);
        }
        else if (b.mode == kRotary)
            rotary(b, x, tapeOffset, L, R);
        else
            flange(b, mono, tapeOffset, L, R);

        colourVoice(b, L, R);

        // Tone, tape saturation and tilt, per channel.
        const auto toneChannel = [&](std::size_t c, float v) noexcept
        {
            toneStage1[c].process(v);
            toneStage2[c].process(toneStage1[c].state);
            if (b.character != kDigital)
                v = toneStage2[c].state;
            if (tape)
                v = 0.7f * saturate(1.6f * v);
            if (b.tilt)
            {
                const float low = tiltLow[c].process(v);
                v = low * b.tiltLowShare + (v - low) * b.tiltHighShare;
            }
            else
                tiltLow[c].state = v;
            return v;
        };
        L = toneChannel(0, L);
        R = toneChannel(1, R);

        write(haasLine, R);
        if (b.haas)
            R = haasLine.readWhole(b.haasDelay + 1) * b.haasAmount + R * (1.0f - b.haasAmount);

        // A wet channel that is not finite is dropped for this sample; its filters start again from silence, so
        // the next samples are heard again.
        const auto keepFinite = [&](std::size_t c, float& v) noexcept
        {
            if (std::isfinite(v))
                return;
            v = 0.0f;
            toneStage1[c].state = toneStage2[c].state = tiltLow[c].state = 0.0f;
            if (wet > 0.0f)
                ++droppedWet;
        };
        keepFinite(0, L);
        keepFinite(1, R);

        float yL = dry * xL + wet * L;
        float yR = dry * xR + wet * R;
        yL = std::isfinite(yL) ? std::clamp(yL, -4.0f, 4.0f) : 0.0f;
        yR = std::isfinite(yR) ? std::clamp(yR, -4.0f, 4.0f) : 0.0f;
        outL[i] = yL;
        outR[i] = yR;
    }
    if (chorusMode)
        for (std::size_t i = 0; i < 6; ++i)
        {
            chorusPhaseA[i].phase = chorusTurns[i];
            chorusPhaseC[i].phase = chorusTurns[6 + i];
            chorusPhaseD[i].phase = chorusTurns[12 + i];
        }
}

void FrastelEngine::chorusAhead(const Block& b, int m) noexcept
{
    // Rows of 24 a sample: the eighteen phases and six that stay 0, three whole vectors of sines. Swirl's three
    // components of every voice are one row of eighteen sines.
    // The rows' last six stay 0 from the start: only the eighteen phases are written.
    float* const phases = chorusPhaseRows.data();
    stepTurns(chorusTurns, chorusSteps, phases, m);
    const std::size_t vectors = b.shape == 2 ? 3 : 1;
    for (int j = 0; j < m; ++j)
    {
        const float* phase = phases + 24 * j;
        std::array<float, 24> sines;
        for (std::size_t v = 0; v < vectors; ++v)
            for (std::size_t k = 8 * v; k < 8 * v + 8; ++k)
                sines[k] = sineTurns(phase[k]);
        float* lfo = chorusLfo.data() + 8 * j;
        if (b.shape == kSine)
            for (std::size_t i = 0; i < 6; ++i)
                lfo[i] = sines[i];
        else if (b.shape == kTriangle)
            for (std::size_t i = 0; i < 6; ++i)
                lfo[i] = std::asin(sines[i]) * (2.0f / std::numbers::pi_v<float>);
        else
        {
            // The three components of the six voices as three rows of eight, lane i voice i; lanes 6 and 7
            // are kept at 0.
            using tolvane::dsp::Floats8;
            using tolvane::dsp::loadFloats8;
            const Floats8 sum =
                (loadFloats8(sines.data()) + loadFloats8(sines.data() + 6)) + loadFloats8(sines.data() + 12);
            const Ints8 voice{0, 1, 2, 3, 4, 5, 6, 7};
            tolvane::dsp::storeFloats8(lfo, voice < 6 ? sum / 3.0f : Floats8{});
        }
    }
}

[[gnu::always_inline]] inline void
FrastelEngine::chorus(const Block& b, const float* lfo, float tapeOffset, float& L, float& R) noexcept
{
    const float nv = 2.0f + 4.0f * smoothstep(2.0f * smoothedColor.value);
    const float sweep = (1.0f + 1.6f * bloomAmount) * b.chorusSweep;

    // The six voices' gains first (side by side), then their reads at the LFO values worked out ahead.
    std::array<float, 6> gain{};
    float gainSum = 0.0f;
    for (std::size_t i = 0; i < 6; ++i)
    {
        const float over = nv - static_cast<float>(i);
        gain[i] = i < 2 ? 1.0f : (over < 0.0f ? 0.0f : std::min(1.0f, over));
        gainSum += gain[i];
    }
    // Every voice's read side by side; a voice faded out is read but not heard. The voice's time is spelled out
    // in fused steps, lfo x sweep x sign + 9, then + 0.7 i, as the voice has always rounded it: with the voice
    // number a constant in each lane, the compiler would otherwise fold 0.7 i and round the sum differently.
    using tolvane::dsp::Floats8;
    const Floats8 voice{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    const Floats8 sign{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    const Floats8 swept = tolvane::dsp::loadFloats8(lfo) * sweep;
    const Floats8 ms = _mm256_fmadd_ps(Floats8{} + 0.7f, voice, _mm256_fmadd_ps(swept, sign, Floats8{} + 9.0f)) +
                       tapeOffset;
    std::array<float, 8> tap{};
    readSixAfter(inputLine, ms * b.msToSamples, tap);
    float left = 0.0f, right = 0.0f;
    for (std::size_t i = 0; i < 6; ++i)
    {
        if (gain[i] <= 0.0001f)
            continue;
        const float heard = tap[i] * gain[i];
        left += heard * b.chorusLeft[i];
        right += heard * b.chorusRight[i];
    }
    const float scale = 1.0f / std::sqrt(std::max(1.0f, gainSum));
    L = left * scale;
    R = right * scale;
}

void FrastelEngine::rotary(const Block& b, float x, float tapeOffset, float& L, float& R) noexcept
{
    // Written out rather than through the shared glide: only in this form does GCC pair this step with the
    // crossover's one-pole into one fused multiply-add, and the other rounding would move the rotor.
    rotorRate += (b.rotorTarget - rotorRate) * b.rotorGlide;
    const float low = crossoverLow.process(x);
    write(rotorHighLine, x - low);
    write(rotorLowLine, low);
    const auto sines = sineFour(static_cast<float>(hornPhase.phase), static_cast<float>(drumPhase.phase));
    const float sH = sines[0];
    const float sD = sines[1];
    // The two reads side by side, their times in the steps they have always been rounded with: each sine's share
    // fused, the tape's share one product of its own for both.
    const float wobble = tolvane::dsp::unfused(0.6f * tapeOffset);
    const auto taps = readTwoAfter(rotorHighLine, (std::fma(2.8f, sH, 3.0f) + wobble) * b.msToSamples, rotorLowLine,
                                   (std::fma(2.2f, sD, 4.0f) + wobble) * b.msToSamples);
    const float horn = taps[0] * (0.6f + 0.4f * sH);
    const float drum = taps[1] * (0.78f + 0.22f * sD);
    float hl, hr, dl, dr;
    panTwo(sH * b.width, 0.5f * sD * b.width, hl, hr, dl, dr);
    // The sums spelled out as the fused steps the rotor has always rounded them with: their pans now come from
    // one batch of sines, which leaves the compiler free to fuse the other product.
    L = std::fma(horn, hl, drum * dl);
    R = std::fma(horn, hr, drum * dr);
    hornPhase.increment = rotorRate / b.fs;
    drumPhase.increment = 0.75f * rotorRate / b.fs;
    hornPhase.next();
    drumPhase.next();
}

[[gnu::always_inline]] inline void
FrastelEngine::flange(const Block& b, float mono, float tapeOffset, float& L, float& R) noexcept
{
    const float f = std::isfinite(flangeFeedback) ? flangeFeedback : 0.0f;
    float y = mono + f;
    if (b.character != kDigital)
        y = 0.55f * saturate(2.2f * y);
    write(flangeLine, y);
    float lfo;
    if (b.shape == kSine)
        lfo = sine(flangePhase);
    else if (b.shape == kTriangle)
        lfo = std::asin(sine(flangePhase)) * (2.0f / std::numbers::pi_v<float>);
    else
        lfo = (sine(flangeSwirlPhases[0]) + sine(flangeSwirlPhases[1]) + sine(flangeSwirlPhases[2])) / 3.0f;
    const auto taps = readTwoAfter(flangeLine, 6.0f * b.msToSamples, flangeLine,
                                   (6.0f + lfo * b.flangeSweep + 0.35f * tapeOffset) * b.msToSamples);
    const float fixed = taps[0];
    const float moving = taps[1];
    flangeFeedback = b.feedback * moving;
    L = R = 0.5f * (fixed + moving);
    flangePhase.next();
    for (auto& p : flangeSwirlPhases)
        p.next();
}

[[gnu::always_inline]] inline void FrastelEngine::colourVoice(const Block& b, float& L, float& R) noexcept
{
    const float k = b.colourRests ? b.colourAmount
                                  : (b.mode == kChorus ? smoothstep(2.0f * smoothedColor.value - 1.0f)
                                                       : smoothedColor.value);
    if (k <= 0.0001f)
        return;
    const float m = 0.5f * (L + R);
    if (b.voice == kBraid)
    {
        braid(b, m, k, L, R);
        return;
    }
    const float level = 1.45f * (1.0f + 2.2f * bloomAmount) * k;
    if (b.voice == kDetune)
    {
        float vl = 0.0f, vr = 0.0f;
        const float sweep = 1.2f + 4.0f * bloomAmount;
        const float first = static_cast<float>(detunePhases[0].next());
        const float second = static_cast<float>(detunePhases[1].next());
        const auto sines = sineFour(first, second, static_cast<float>(detunePhases[2].next()));
        // The three reads side by side (the other lanes read at the shortest time, unheard).
        std::array<float, 8> at{}, taps{};
        for (std::size_t v = 0; v < 3; ++v)
        {
            const float ms = 12.0f + 3.0f * static_cast<float>(v) + sines[v] * sweep;
            at[v] = ms * b.msToSamples;
        }
        readSixAfter(inputLine, tolvane::dsp::Floats8{at[0], at[1], at[2]}, taps);
        // The sums spelled out as the fused steps the voices have always rounded them with: apart from their reads,
        // the compiler would leave the products unfused.
        for (std::size_t v = 0; v < 3; ++v)
        {
            vl = std::fma(taps[v], b.detuneLeft[v], vl);
            vr = std::fma(taps[v], b.detuneRight[v], vr);
        }
        L += level * 0.9f * vl;
        R += level * 0.9f * vr;
        return;
    }

    // Halo: a saturated feedback loop at 8 ms and an all-pass that splits it into two sides.
    const float g = readBefore(voiceLine, 8.0f * b.msToSamples);
    const float fb = std::min(0.95f, 0.55f + 0.28f * k + 0.2f * bloomAmount);
    float loop = 1.25f * saturate(0.8f * (m + fb * g));
    if (!std::isfinite(loop))
        loop = 0.0f;
    write(voiceLine, loop);
    const float a = readBefore(haloAllpassLine, 5.0f * b.msToSamples);
    const float y = a - 0.5f * g;
    write(haloAllpassLine, g + 0.5f * y);
    L += level * y;
    R += level * g;
}

[[gnu::always_inline]] inline void FrastelEngine::braid(const Block& b, float m, float k, float& L, float& R) noexcept
{
    write(freezeSourceLine, m);
    if (params.bloom)
    {
        if (!freezeCaptured)
        {
            // The newest freezeLength samples, oldest first, ending with the one just written.
            const auto& source = freezeSourceLine.samples();
            const int size = freezeSourceLine.size();
            int from = freezeSourceLine.writeIndex() - freezeLength;
            if (from < 0)
                from += size;
            for (int j = 0; j < freezeLength; ++j)
            {
                const int at = from + j < size ? from + j : from + j - size;
                freezeLoop[static_cast<std::size_t>(j)] = source[static_cast<std::size_t>(at)];
            }
            freezeCaptured = true;
            freezePosition = 0.0f;
        }
        tolvane::dsp::glide(freezeLevel, 1.0f, b.freezeIn);
    }
    else
    {
        freezeCaptured = false;
        if (!b.freezeRests)
            tolvane::dsp::glide(freezeLevel, 0.0f, b.freezeOut);
    }

    float s = m;
    if (freezeLevel > 0.0001f && freezeLength >= 9)
    {
        const int length = freezeLength;
        const float span = static_cast<float>(length);
        const auto head = [this, length](float p) noexcept
        {
            const int i = std::clamp(static_cast<int>(p), 0, length - 1);
            const int next = i + 1 < length ? i + 1 : 0;
            const float f = p - static_cast<float>(i);
            const float a = freezeLoop[static_cast<std::size_t>(i)];
            return a + (freezeLoop[static_cast<std::size_t>(next)] - a) * f;
        };
        const float p1 = freezePosition;
        float p2 = p1 + 0.5f * span;
        if (p2 >= span)
            p2 -= span;
        // Half a loop apart, the two heads' raised-cosine windows add up to one.
        const float w1 = 0.5f - 0.5f * sineTurns(p1 / span + 0.25f);
        const float w2 = 0.5f - 0.5f * sineTurns(p2 / span + 0.25f);
        const float loop = head(p1) * w1 + head(p2) * w2;
        s = m * (1.0f - freezeLevel) + loop * freezeLevel;
        freezePosition += 1.0f;
        if (freezePosition >= span)
            freezePosition -= span;
    }

    if (!b.braidRests)
        tolvane::dsp::glide(braidRate, std::max(1.3f * (1.0f + 4.5f * bloomAmount), b.braidFloor), b.rotorGlide);

    float vl = 0.0f, vr = 0.0f;
    if (b.mode == kChorus)
    {
        // A second rotary speaker on the source.
        const float low = crossoverLow.process(s);
        write(rotorHighLine, s - low);
        write(rotorLowLine, low);
        const auto sines =
            sineFour(static_cast<float>(braidHornPhase.phase), static_cast<float>(braidDrumPhase.phase));
        const float hb = sines[0];
        const float de = sines[1];
        const auto taps = readTwoAfter(rotorHighLine, (3.5f + 5.5f * hb) * b.msToSamples, rotorLowLine,
                                       (5.0f + 4.0f * de) * b.msToSamples);
        const float horn = taps[0] * (0.45f + 0.55f * hb);
        const float drum = taps[1] * (0.65f + 0.35f * de);
        float hl, hr, dl, dr;
        panTwo(hb * b.width, 0.5f * de * b.width, hl, hr, dl, dr);
        // Fused as the rotor's own sums are, for the same reason (here the drum's product has always been the
        // fused one).
        vl = 1.1f * std::fma(drum, dl, horn * hl);
        vr = 1.1f * std::fma(drum, dr, horn * hr);
        braidHornPhase.increment = b.braidRests ? b.braidHornStep : braidRate / b.fs;
        braidDrumPhase.increment = b.braidRests ? b.braidDrumStep : 0.75f * braidRate / b.fs;
        braidHornPhase.next();
        braidDrumPhase.next();
    }
    else
    {
        // Three slow voices on the source.
        write(voiceLine, s);
        const float sweep = 7.0f * (1.0f + 1.2f * bloomAmount);
        const auto sines = sineFour(static_cast<float>(braidPhases[0].phase), static_cast<float>(braidPhases[1].phase),
                                    static_cast<float>(braidPhases[2].phase));
        // The three reads side by side (the other lanes read at the shortest time, unheard).
        std::array<float, 8> at{}, taps{};
        for (std::size_t v = 0; v < 3; ++v)
        {
            const float ms = 9.0f + 0.9f * static_cast<float>(v) + sines[v] * sweep;
            at[v] = ms * b.msToSamples;
        }
        readSixAfter(voiceLine, tolvane::dsp::Floats8{at[0], at[1], at[2]}, taps);
        for (std::size_t v = 0; v < 3; ++v)
        {
            vl += taps[v] * b.braidLeft[v];
            vr += taps[v] * b.braidRight[v];
            braidPhases[v].increment = b.braidRests ? b.braidVoiceSteps[v]
                                                    : (0.42f + 0.19f * static_cast<float>(v)) * (braidRate / 1.3f) / b.fs;
            braidPhases[v].next();
        }
        vl *= 0.7f;
        vr *= 0.7f;
    }
    L += 1.15f * saturate(1.45f * k * vl / 1.15f);
    R += 1.15f * saturate(1.45f * k * vr / 1.15f);
}

} // namespace frastel
