#include "tuner/Tuner.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
    #include <immintrin.h>
#endif

// ThreadSanitizer does not model stand-alone fences and GCC says so at every one. Every field of the published
// reading is an atomic, so the sanitizer still sees no race; the fences are what order the fields on real hardware.
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wtsan"
#endif

namespace tolvane::tuner
{

namespace
{
/** Samples per analysis hop on the decimated stream. */
constexpr int hopSamples = 256;
/** The decimated ring holds the long window with room to spare. */
constexpr int decimatedRingSize = 16384;
constexpr int decimatedWindow = 2048;
/** Below these values filter states are flushed to 0 (the caller flushes denormals too). */
constexpr double tinyState = 1e-30;
/** Above this frequency the full-rate analyser is asked as well. */
constexpr double decimatedOnlyHz = 180.0;
constexpr double lowestHz = 13.72;
constexpr double highestHz = 4590.0;
/** Silence between notes longer than this drops the held note. */
constexpr double gapLimitMs = 50.0;

/** Built-in string lists, highest string first: a seven-string guitar and a six-string bass. */
constexpr int guitarList[] = { 64, 59, 55, 50, 45, 40, 35 };
constexpr int bassList[] = { 48, 43, 38, 33, 28, 23 };

/** Second-order-section Q values (times two) of an 8th-order Butterworth low-pass. */
constexpr double butterworthTwoQ[] = { 1.01959116, 1.20268978, 1.79995244, 5.1258309 };

double flushTiny (double x) noexcept { return std::abs (x) < tinyState ? 0.0 : x; }

/** A note number as the reading's int32: rounded half away from zero, held inside the type's range. */
std::int32_t toNoteNumber (double x) noexcept
{
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return (std::int32_t) std::clamp (std::round (x), lo, hi);
}

void cpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}
} // namespace

//==============================================================================
void Tuner::Published::write (const Reading& reading) noexcept
{
    // Counter arithmetic in unsigned form: it wraps after 2^31 writes instead of overflowing.
    const auto start = (std::uint32_t) seq.load (std::memory_order_relaxed);
    seq.store ((std::int32_t) (start + 1u), std::memory_order_relaxed);
    // Keeps the field stores below from moving above the odd counter value.
    std::atomic_thread_fence (std::memory_order_release);
    constexpr auto relaxed = std::memory_order_relaxed;
    valid.store (reading.valid, relaxed);
    hz.store (reading.hz, relaxed);
    note.store (reading.note, relaxed);
    nearest.store (reading.nearest, relaxed);
    centsNearest.store (reading.centsNearest, relaxed);
    target.store (reading.target, relaxed);
    string.store (reading.string, relaxed);
    centsTarget.store (reading.centsTarget, relaxed);
    clarity.store (reading.clarity, relaxed);
    locked.store (reading.locked, relaxed);
    lockCount.store (reading.lockCount, relaxed);
    hop.store (reading.hop, relaxed);
    seq.store ((std::int32_t) (start + 2u), std::memory_order_release);
}

Tuner::Reading Tuner::Published::read() const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    Reading r;
    for (;;)
    {
        const auto before = seq.load (std::memory_order_acquire);
        if ((before & 1) != 0)
        {
            cpuRelax();
            continue;
        }
        r.valid = valid.load (relaxed);
        r.locked = locked.load (relaxed);
        r.hz = hz.load (relaxed);
        r.note = note.load (relaxed);
        r.centsNearest = centsNearest.load (relaxed);
        r.centsTarget = centsTarget.load (relaxed);
        r.clarity = clarity.load (relaxed);
        r.nearest = nearest.load (relaxed);
        r.target = target.load (relaxed);
        r.string = string.load (relaxed);
        r.lockCount = lockCount.load (relaxed);
        r.hop = hop.load (relaxed);
        // Keeps the field loads above from moving below the second counter load.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (seq.load (relaxed) == before)
        {
            r.seq = before;
            return r;
        }
    }
}

//==============================================================================
Tuner::Tuner() = default;
Tuner::~Tuner() = default;

void Tuner::prepare (double rate)
{
    const double fs = tolvane::dsp::usableRate (rate);
    sampleRate = fs;
    decimation = std::max (1, (int) std::floor (fs / 10500.0));
    decimatedRate = fs / decimation;

    // Anti-alias low-pass before keeping every D-th sample: 8th-order Butterworth at 0.42 of the decimated rate.
    for (std::size_t i = 0; i < antiAlias.size(); ++i)
        antiAlias[i] = tolvane::dsp::Biquad<double>::lowPass (fs, 0.42 * decimatedRate, 0.5 * butterworthTwoQ[i]);
    dcR = std::exp (-2.0 * std::numbers::pi * 5.0 / fs);

    decimated.prepare (decimatedRingSize);
    decimatedAnalyser.prepare (decimatedWindow, std::min ((int) std::ceil (decimatedRate / 14.0), 2032));

    // About 21 ms of full-rate window, at least 256 samples; lags down to 180 Hz.
    const double fullSpan = std::trunc (0.021 * fs);
    int fullWindow = 256;
    while (fullWindow < fullSpan)
        fullWindow *= 2;
    const int fullMaxLag = std::min ({ (int) std::ceil (fs / decimatedOnlyHz), fullWindow / 2, fullWindow - 16 });
    fullAnalyser.prepare (fullWindow, fullMaxLag);

    const double ringSpan = std::trunc (0.12 * fs);
    int fullRing = 1024;
    while (fullRing < ringSpan)
        fullRing *= 2;
    full.prepare (fullRing);
    refineScratch.assign ((std::size_t) std::max (fullRing, decimatedRingSize), 0.0f);

    reset();
}

void Tuner::reset() noexcept
{
    for (auto& s : antiAlias)
        s.reset();
    dcX1 = dcY1 = 0.0;
    decimPhase = 0;
    hopFill = 0;
    decimated.clear();
    full.clear();

    tracking = hasNote = false;
    smoothed = 0.0;
    history = {};
    historyCount = 0;
    octaveCount = 0;
    octaveNote = 0.0;
    heldMs = 0.0;
    gapMs = 1e9;
    chosenSource = Source::none;

    noReadingMs = inTuneMs = outOfTuneMs = 0.0;
    locked = false;
    lockNote = -999;
    hopCount = 0;
    lockCount = 0;

    publishCleared();
}

Tuner::Sizes Tuner::sizes() const noexcept
{
    Sizes s;
    s.sampleRate = sampleRate;
    s.decimation = decimation;
    s.decimatedRate = decimatedRate;
    s.decimatedWindow = decimatedAnalyser.window;
    s.decimatedMaxLag = decimatedAnalyser.maxLag;
    s.decimatedTransform = decimatedAnalyser.acf.n;
    s.fullWindow = fullAnalyser.window;
    s.fullMaxLag = fullAnalyser.maxLag;
    s.fullTransform = fullAnalyser.acf.n;
    s.decimatedRing = decimated.size();
    s.fullRing = full.size();
    s.hopMs = hopSamples * 1000.0 / decimatedRate;
    return s;
}

//==============================================================================
void Tuner::feed (const float* mono, int count) noexcept
{
    if (mono == nullptr || count <= 0 || full.storage.size() == 0)
        return;

    for (int i = 0; i < count; ++i)
    {
        double x = mono[i];
        if (!std::isfinite (x))
            x = 0.0;

        double y = flushTiny ((x - dcX1) + dcR * dcY1);
        if (!std::isfinite (y))
            y = 0.0;
        dcX1 = x;
        dcY1 = y;
        full.push ((float) y);

        double v = y;
        for (auto& s : antiAlias)
        {
            v = s.process (v);
            s.z1 = flushTiny (s.z1);
            s.z2 = flushTiny (s.z2);
        }
        if (!std::isfinite (v))
        {
            for (auto& s : antiAlias)
                s.reset();
            v = 0.0;
        }

        if (++decimPhase >= decimation)
        {
            decimPhase = 0;
            decimated.push ((float) v);
            if (++hopFill >= hopSamples)
            {
                hopFill = 0;
                analyse();
            }
        }
    }
}

void Tuner::analyse() noexcept
{
    advance (measure());
}

double Tuner::levelDb (int samples) const noexcept
{
    const int n = std::clamp (samples, 1, decimated.size());
    return 20.0 * std::log10 (std::sqrt (decimated.sumOfSquaresLast (n) / n) + 1e-30);
}

Tuner::Detection Tuner::measure() noexcept
{
    Detection detection;
    const double fsd = decimatedRate;
    const double fs = sampleRate;
    detection.hopLevelDb = levelDb ((int) std::trunc (0.02 * fsd));
    const double gate = tracking ? keepClarity : acquireClarity;

    // Candidates: the long decimated window first; the full-rate one for anything above 180 Hz.
    const auto fromDecimated = decimatedAnalyser.run (decimated, std::max (2, (int) std::floor (fsd / 4500.0)),
                                                      peakThreshold, octaveMargin, octaveMinClarity);
    const bool confident = fromDecimated.found && fromDecimated.clarity >= gate;
    const double fD = fromDecimated.found ? fsd / fromDecimated.period : 0.0;

    chosenSource = Source::none;
    detail::McLeod::Result fromFull;
    if (confident && fD <= decimatedOnlyHz)
        chosenSource = Source::decimated;
    else
    {
        fromFull = fullAnalyser.run (full, std::max (2, (int) std::floor (fs / 4500.0)), peakThreshold, octaveMargin,
                                     octaveMinClarity);
        const double fF = fromFull.found ? fs / fromFull.period : 0.0;
        const bool usable = fromFull.found && fromFull.clarity >= gate && fF > fsd / 12.0;
        if (confident)
        {
            chosenSource = Source::decimated;
            if (usable)
            {
                // The full-rate estimate wins only when it agrees with a harmonic of the decimated one.
                const double ratio = fF / fD;
                const double whole = std::round (ratio);
                if (whole >= 1.0 && std::abs (ratio - whole) < 0.03 * whole)
                    chosenSource = Source::full;
            }
        }
        else if (usable)
            chosenSource = Source::full;
    }

    if (chosenSource == Source::none)
    {
        detection.clarity = fromDecimated.found ? fromDecimated.clarity : 0.0;
        return detection;
    }

    const bool isFull = chosenSource == Source::full;
    detection.clarity = isFull ? fromFull.clarity : fromDecimated.clarity;
    const double periodSeconds = isFull ? fromFull.period / fs : fromDecimated.period / fsd;

    // Refine on the decimated stream unless the period there is too short to place precisely.
    const detail::Ring* ring = &decimated;
    double rate = fsd;
    double lag = periodSeconds * fsd;
    if (lag < 24.0 && decimation >= 2)
    {
        ring = &full;
        rate = fs;
        lag = periodSeconds * fs;
    }
    const auto refined = refine (*ring, lag, rate);

    // Level over three periods, kept between 20 and 200 ms.
    const double levelSpan = std::max (0.02 * fsd, std::min (3.0 * periodSeconds * fsd, 0.2 * fsd));
    const double detectionLevelDb = levelDb ((int) std::min (16384.0, std::trunc (levelSpan)));

    const double f = refined.period > 0.0 ? rate / refined.period : 0.0;
    const bool accepted = refined.found && refined.period > 1.0 && refined.clarity >= acceptClarity
                          && detectionLevelDb >= levelFloorDb && detection.hopLevelDb >= levelFloorDb - 6.0
                          && std::isfinite (f) && f >= lowestHz && f <= highestHz;
    if (accepted)
    {
        detection.kind = Detection::Kind::accepted;
        detection.noteIn = 12.0 * std::log2 (f / 440.0) + 69.0;
    }
    else
        detection.kind = Detection::Kind::rejected;
    return detection;
}

//==============================================================================
detail::McLeod::Result Tuner::refine (const detail::Ring& ring, double period, double rate) noexcept
{
    if (!(period > 0.0) || !std::isfinite (period) || !(rate > 0.0))
        return {};

    const double f0 = rate / period;
    const int span = (int) std::ceil (std::max (2.0 * period, (double) 0.02f * rate));
    const int periods = (int) std::max (1L, std::lround (0.02 * rate / period));
    const int reach = (int) std::ceil (periods * period);
    // Room for the band-pass to settle before the compared samples.
    const int settle = (int) std::ceil (24.0 * rate / (std::numbers::pi * f0));
    const int n = std::min ({ span + settle + reach + 4, ring.size(), (int) refineScratch.size() });
    if (n < span + reach + 12)
        return {};

    float* const x = refineScratch.data();
    ring.copyLast (x, n);

    // Two constant-peak band-passes (Q = 2) centred on the estimate.
    const auto band = tolvane::dsp::Biquad<double>::bandPass (rate, f0, 2.0);
    const double b0 = band.b0, b2 = band.b2, a1 = band.a1, a2 = band.a2;
    // Both passes in one sweep, the first pass's output rounded to float as if it had been stored in between:
    // the two recursions do not wait on each other, so the processor overlaps them. The section's own step is
    // not used here: b1 is zero, and the states are flushed of tiny values as they go.
    double s1 = 0.0, s2 = 0.0, t1 = 0.0, t2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double in = x[i];
        const double first = b0 * in + s1;
        s1 = flushTiny (-a1 * first + s2);
        s2 = flushTiny (b2 * in - a2 * first);
        const double mid = (float) first;
        const double second = b0 * mid + t1;
        t1 = flushTiny (-a1 * second + t2);
        t2 = flushTiny (b2 * mid - a2 * second);
        x[i] = (float) second;
    }

    // NSDF over the `span` newest pairs at a lag. Four partial sums keep the additions from waiting on each other.
    const auto nsdfAt = [x, n, span] (long tau) -> double
    {
        const long end = n - tau;
        if (tau < 0 || end - span < 0)
            return 0.0;
        const float* const a = x + (end - span);
        const float* const b = a + tau;
        double r[4] {}, m[4] {};
        int j = 0;
        for (; j + 4 <= span; j += 4)
            for (int lane = 0; lane < 4; ++lane)
            {
                const double p = a[j + lane], q = b[j + lane];
                r[lane] += p * q;
                m[lane] += p * p + q * q;
            }
        for (; j < span; ++j)
        {
            const double p = a[j], q = b[j];
            r[0] += p * q;
            m[0] += p * p + q * q;
        }
        const double rs = (r[0] + r[1]) + (r[2] + r[3]);
        const double ms = (m[0] + m[1]) + (m[2] + m[3]);
        return ms > 1e-30 ? 2.0 * rs / ms : 0.0;
    };

    // Hill climb to the nearest NSDF peak and place it on a parabola. A move reuses two of the three values.
    const auto climb = [&nsdfAt] (double from, double& clarity) -> double
    {
        long tau = std::max (2L, std::lround (from));
        double left = nsdfAt (tau - 1), c = nsdfAt (tau), right = nsdfAt (tau + 1);
        for (int moves = 0;; ++moves)
        {
            int step = 0;
            if (left > c && left >= right)
                step = -1;
            else if (right > c)
                step = 1;
            if (step == 0)
            {
                const double curvature = left - 2.0 * c + right;
                const double delta =
                    std::abs (curvature) < 1e-18 ? 0.0 : std::clamp (0.5 * (left - right) / curvature, -0.5, 0.5);
                clarity = c - 0.25 * (left - right) * delta;
                return (double) tau + delta;
            }
            if (moves == 8)
            {
                clarity = c;
                return (double) tau;
            }
            tau += step;
            if (step < 0)
            {
                right = c;
                c = left;
                left = nsdfAt (tau - 1);
            }
            else
            {
                left = c;
                c = right;
                right = nsdfAt (tau + 1);
            }
        }
    };

    // Climb again at growing multiples of the period (up to the periods in 20 ms): the error of the peak's place
    // shrinks with the multiple.
    double clarity = 0.0;
    double lag = climb (period, clarity);
    if (periods >= 2)
    {
        int multiple = 1;
        int next = 1;
        do
        {
            next = 4 * multiple;
            multiple = std::min (next, periods);
            lag = climb (lag * multiple, clarity) / multiple;
        } while (next < periods);
    }
    return { true, lag, clarity };
}

//==============================================================================
void Tuner::advance (const Detection& detection) noexcept
{
    ++hopCount;
    const double hopMs = hopSamples * 1000.0 / decimatedRate;

    HopState state = HopState::none;
    switch (detection.kind)
    {
        case Detection::Kind::accepted:
            state = track (detection.noteIn, hopMs);
            break;
        case Detection::Kind::rejected:
            if (detection.hopLevelDb < levelFloorDb || !tracking)
                state = noDetection (detection.hopLevelDb, hopMs);
            else
            {
                gapMs = 0.0;
                state = holdOrDrop (hopMs);
            }
            break;
        case Detection::Kind::none:
            state = noDetection (detection.hopLevelDb, hopMs);
            break;
    }
    publish (state, detection.clarity, hopMs);
}

Tuner::HopState Tuner::noDetection (double hopLevelDb, double hopMs) noexcept
{
    gapMs += hopMs;
    if (hopLevelDb < levelFloorDb || gapMs > gapLimitMs)
    {
        tracking = false;
        return HopState::none;
    }
    return tracking ? HopState::held : HopState::none;
}

Tuner::HopState Tuner::holdOrDrop (double hopMs) noexcept
{
    heldMs += hopMs;
    if (heldMs <= dropoutMs)
        return HopState::held;
    tracking = false;
    return HopState::none;
}

void Tuner::restart (double noteIn) noexcept
{
    smoothed = noteIn;
    history = { noteIn, noteIn, noteIn };
    historyCount = 1;
}

Tuner::HopState Tuner::track (double noteIn, double hopMs) noexcept
{
    const int holdHops = (int) std::ceil (holdMs / hopMs);
    if (!hasNote || !tracking)
    {
        octaveCount = 0;
        restart (noteIn);
    }
    else
    {
        if (holdHops < 1)
            octaveCount = 0;
        else
        {
            // An octave jump (within a semitone) is believed only after it has repeated for holdHops hops.
            const double deviation = noteIn - smoothed;
            const double octaves = std::round (deviation / 12.0);
            if (octaves != 0.0 && std::abs (deviation - 12.0 * octaves) < 1.0)
            {
                if (octaveCount >= 1 && std::abs (noteIn - octaveNote) < 1.0)
                    ++octaveCount;
                else
                {
                    octaveCount = 1;
                    octaveNote = noteIn;
                }
                if (octaveCount <= holdHops)
                    return holdOrDrop (hopMs);
            }
            octaveCount = 0;
        }

        if (std::abs (noteIn - smoothed) * 100.0 > sameNoteCents)
            restart (noteIn);
        else
        {
            const int previousCount = historyCount;
            history = { noteIn, history[0], history[1] };
            historyCount = std::min (historyCount, 2) + 1;
            double value = noteIn;
            if (previousCount >= 2)
                value = std::max (std::min (history[0], history[1]),
                                  std::min (std::max (history[0], history[1]), history[2]));
            dsp::glide(smoothed, value, (1.0 - std::exp(-hopMs / std::max((double)smoothingMs, 1.0))));
        }
    }

    tracking = hasNote = true;
    gapMs = heldMs = 0.0;
    return HopState::fresh;
}

//==============================================================================
void Tuner::publish (HopState state, double clarity, double hopMs) noexcept
{
    Reading r;
    r.clarity = (float) clarity;
    r.hop = hopCount;
    r.valid = state != HopState::none && hasNote;

    int target = -999;
    double cents = 0.0;
    if (r.valid)
    {
        float a4 = a4Hz.load (std::memory_order_relaxed);
        if (!std::isfinite (a4) || a4 <= 0.0f)
            a4 = 440.0f;
        const double note = smoothed - 12.0 * std::log2 ((double) a4 / 440.0);
        const double nearest = std::round (note);
        r.hz = (float) (440.0 * std::exp2 ((smoothed - 69.0) / 12.0));
        r.note = (float) note;
        r.nearest = toNoteNumber (nearest);
        r.centsNearest = (float) ((note - nearest) * 100.0);

        // The owner writes the string notes before the count and the mode.
        const int instrument = mode.load (std::memory_order_acquire);
        const int count = std::min (stringCount.load (std::memory_order_acquire), 8);
        const double shift = transpose.load (std::memory_order_relaxed);
        const double v = note - shift;
        double t = 0.0;
        int string = 0;
        if (instrument == 0)
            t = std::round (v);
        else
        {
            int list[8] {};
            int size = 0;
            const auto use = [&list, &size] (const auto& builtIn)
            {
                size = (int) std::size (builtIn);
                std::copy (std::begin (builtIn), std::end (builtIn), list);
            };
            if (instrument != 1)
                use (bassList);
            else if (count < 1)
                use (guitarList);
            else
            {
                size = count;
                for (int i = 0; i < count; ++i)
                    list[i] = strings[(std::size_t) i].load (std::memory_order_relaxed);
            }
            // Strict comparison: on a tie the earlier (higher) string wins.
            int best = 0;
            for (int i = 1; i < size; ++i)
                if (std::abs (v - list[i]) < std::abs (v - list[best]))
                    best = i;
            t = list[best];
            string = best + 1;
        }
        target = toNoteNumber (shift + t);
        cents = (v - t) * 100.0;
        r.target = target;
        r.string = string;
        r.centsTarget = (float) cents;
    }

    // String lock, on the unrounded cents.
    if (!r.valid)
    {
        noReadingMs += hopMs;
        if (noReadingMs >= lockResetMs)
        {
            inTuneMs = outOfTuneMs = 0.0;
            locked = false;
            lockNote = -999;
        }
    }
    else
    {
        noReadingMs = 0.0;
        if (state == HopState::fresh)
        {
            if (target == lockNote && locked)
            {
                if (std::abs (cents) <= (double) inTuneCents + unlockExtraCents)
                    outOfTuneMs = 0.0;
                else
                {
                    outOfTuneMs += hopMs;
                    if (outOfTuneMs >= releaseMs)
                    {
                        inTuneMs = outOfTuneMs = 0.0;
                        locked = false;
                    }
                }
            }
            else
            {
                if (target != lockNote)
                {
                    inTuneMs = outOfTuneMs = 0.0;
                    locked = false;
                    lockNote = target;
                }
                if (std::abs (cents) > inTuneCents)
                    inTuneMs = 0.0;
                else
                {
                    inTuneMs += hopMs;
                    if (inTuneMs >= lockMs)
                    {
                        locked = true;
                        ++lockCount;
                    }
                }
            }
        }
    }
    r.locked = locked;
    r.lockCount = lockCount;
    published.write (r);
}

void Tuner::publishCleared() noexcept
{
    published.write (Reading {});
}

} // namespace tolvane::tuner
