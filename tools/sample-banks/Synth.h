#pragma once

// The small synthesis kit the sample banks are made with: a seeded random source, smooth random curves,
// formant filters, a voiced source, noise and struck partials, and the two ways a recording is finished (a
// one-shot faded at both ends, or a loop whose end runs into its start). Everything is computed in double
// precision from fixed seeds, so a run gives the same samples every time.

#include "tools/sample-banks/Encoders.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tolvane::samplegen
{

/** A 32-bit linear congruential generator: the only source of chance in the banks. */
class Random
{
public:
    explicit Random(std::uint32_t seed) : state(seed) {}

    /** A value in [0, 1). */
    double unit()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) * (1.0 / 16777216.0);
    }
    /** A value in [-1, 1). */
    double bipolar() { return unit() * 2.0 - 1.0; }
    /** A value in [lo, hi). */
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint32_t state;
};

/** A smooth random curve: values drawn at `pointsPerSecond` from `seed`, joined by cosine steps; a pure function
    of time, so a voice can ask for any moment. */
class Wander
{
public:
    Wander(std::uint32_t seed, double pointsPerSecond, double lo, double hi);
    double at(double seconds) const;

private:
    std::uint32_t seed;
    double rate, lo, hi;
};

/** The frequency of a (fractional) MIDI note, A4 = 440 Hz. */
double midiToHz(double note);

/** One resonance of a vocal tract or body: centre (Hz), gain and Q. */
struct Formant
{
    double hz = 500.0;
    double gain = 1.0;
    double q = 5.0;
};

using Curve = std::function<double(double seconds)>;

/** A curve that is `value` at every moment. */
Curve constant(double value);

/** A pitched voice: a band-limited sawtooth at `pitch` mixed with `breath` parts of noise, through the formants
    in parallel, scaled by `level`. `formants`, when set, may move the resonances with time (asked every 32
    samples). */
struct Voice
{
    Curve pitch = constant(200.0);
    Curve level = constant(1.0);
    double breath = 0.0;
    std::vector<Formant> resonances;
    std::function<void(double seconds, std::vector<Formant>&)> formants;
};

/** A mono buffer being made, at its rate. */
struct Take
{
    Take(int sampleRate, double seconds);
    Take(int sampleRate, long frameCount);

    int rate;
    std::vector<double> x;

    long frames() const { return static_cast<long>(x.size()); }
    long at(double seconds) const { return static_cast<long>(seconds * rate); }

    /** Adds `voice`, starting at `start` seconds, for `seconds` (clipped at the end of the take). */
    void addVoice(const Voice& voice, double start, double seconds, Random& random);
    /** Adds noise through `resonances` (or unfiltered when none) at `level`. */
    void
    addNoise(const Curve& level, const std::vector<Formant>& resonances, double start, double seconds, Random& random);
    /** Adds struck partials {Hz, amplitude, decay time constant in seconds}, each with a 1 ms attack. */
    struct Partial
    {
        double hz, amplitude, decay;
    };
    void addPartials(const std::vector<Partial>& partials, double start, double seconds);
    /** Filters everything so far through a second-order high or low pass. */
    void highPass(double hz);
    void lowPass(double hz);
};

/** Attack-hold-release shape: rises over `attack`, holds until `release` before `length`, falls to 0 at
    `length`; 0 outside. */
double swell(double t, double attack, double release, double length);

/** A struck sound: rises over `attack` seconds, then decays with the time constant `decay`. */
double strike(double t, double attack, double decay);

/** Ends a one-shot: removes its mean, sets its peak to `peakDb` dBFS, fades in over 10 ms, and out over 10 ms
    followed by 80 ms of silence. */
Recording oneShot(Take take, double peakDb);

/** Ends a recording that starts and ends in silence by itself: mean removed, peak set to `peakDb`. */
Recording asIs(Take take, double peakDb);

/** Ends a loop of `frames` samples from a take at least 0.5 s longer: the take's overhang is cross-faded into
    its first 0.5 s, so the last sample runs on into the first; mean removed, peak set to `peakDb`. */
Recording loop(Take take, long frames, double peakDb);

} // namespace tolvane::samplegen
