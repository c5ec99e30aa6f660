// Accuracy of the tracker on synthesised notes across the guitar and bass range.
//
// Each note sounds for one second after 200 ms of silence (or noise). Every valid hop from 400 ms to 1000 ms after
// the onset is compared with the true note; every valid hop from the onset on is checked for octave errors (6
// semitones or more off). Gates: clean sines within 0.1 cent, anything with noise at 30 dB SNR (and clean plucked
// tones) within 1 cent, no octave error anywhere, and a reading on every hop of the compared span. The table the
// test prints gives, per row, the worst error over the seven detunings and the longest time from the onset to the
// first valid reading.

#include "TunerSignals.h"

#include "tuner/Tuner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using tolvane::tuner::Tuner;
using namespace tolvane::tuner::test;

constexpr double leadIn = 0.2;
constexpr double toneSeconds = 1.0;
constexpr double compareFrom = 0.4, compareTo = 1.0;
constexpr double snrDb = 30.0;

const double detunings[] = { -50.0, -17.0, -3.0, 0.0, 0.5, 7.0, 33.0 };

struct Run
{
    double worstCents = 0.0;
    double firstValidMs = 1e9;
    int octaveErrors = 0;
    int comparedHops = 0;
    int validComparedHops = 0;
};

Run runNote (double rate, Timbre timbre, bool noisy, double trueNote, unsigned seed)
{
    auto x = makeTone (timbre, noteToHz (trueNote), rate, leadIn, toneSeconds, seed);
    if (noisy)
    {
        const auto from = (std::size_t) ((leadIn + compareFrom) * rate);
        const auto to = (std::size_t) ((leadIn + compareTo) * rate);
        addNoise (x, rmsOf (x, from, to) * std::pow (10.0, -snrDb / 20.0), seed + 1000);
    }

    Tuner tuner;
    tuner.prepare (rate);
    Run run;
    for (const auto& hop : feedAndCollect (tuner, x))
    {
        const double t = hop.seconds - leadIn;
        const auto& r = hop.reading;
        const bool compared = t >= compareFrom && t <= compareTo;
        run.comparedHops += compared ? 1 : 0;
        if (!r.valid)
            continue;
        const double cents = ((double) r.note - trueNote) * 100.0;
        if (std::abs (cents) >= 600.0)
            ++run.octaveErrors;
        if (t >= 0.0)
            run.firstValidMs = std::min (run.firstValidMs, t * 1000.0);
        if (compared)
        {
            ++run.validComparedHops;
            run.worstCents = std::max (run.worstCents, std::abs (cents));
        }
    }
    return run;
}

struct Row
{
    double rate;
    Timbre timbre;
    bool noisy;
    int note;
};

std::string noteName (int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return std::string (names[note % 12]) + std::to_string (note / 12 - 1);
}

void runTable (const std::vector<Row>& rows, const std::vector<double>& detuneSet)
{
    std::printf ("%-7s %-9s %-5s %-4s %12s %14s %8s\n", "rate", "signal", "noise", "note", "worst cents",
                 "first valid ms", "valid %");
    unsigned seed = 1;
    for (const auto& row : rows)
    {
        double worst = 0.0, firstValid = 0.0;
        int compared = 0, valid = 0, octaveErrors = 0;
        for (const double detune : detuneSet)
        {
            const double trueNote = row.note + detune / 100.0;
            const auto run = runNote (row.rate, row.timbre, row.noisy, trueNote, seed++);
            worst = std::max (worst, run.worstCents);
            firstValid = std::max (firstValid, run.firstValidMs);
            compared += run.comparedHops;
            valid += run.validComparedHops;
            octaveErrors += run.octaveErrors;

            const std::string where = std::to_string ((int) row.rate) + " Hz " + timbreName (row.timbre)
                                      + (row.noisy ? " noisy " : " clean ") + noteName (row.note) + " "
                                      + std::to_string (detune) + " cents";
            EXPECT_EQ (run.octaveErrors, 0) << where;
            EXPECT_EQ (run.validComparedHops, run.comparedHops) << where;
            const double gate = row.timbre == Timbre::sine && !row.noisy ? 0.1 : 1.0;
            EXPECT_LT (run.worstCents, gate) << where;
        }
        std::printf ("%-7.0f %-9s %-5s %-4s %12.4f %14.0f %8.1f\n", row.rate, timbreName (row.timbre),
                     row.noisy ? "30dB" : "clean", noteName (row.note).c_str(), worst, firstValid,
                     compared > 0 ? 100.0 * valid / compared : 0.0);
    }
    std::fflush (stdout);
}

// E1 to E6 on a guitar's strings, bass B0 and E1, and a high note near 1 kHz (B5).
const int notes[] = { 23, 28, 40, 45, 50, 55, 59, 64, 83 };
const Timbre timbres[] = { Timbre::sine, Timbre::pluck, Timbre::pluckStrongSecond };

TEST (TunerAccuracy, GuitarAndBassNotesAt44100And48000)
{
    std::vector<Row> rows;
    for (const double rate : { 44100.0, 48000.0 })
        for (const auto timbre : timbres)
            for (const bool noisy : { false, true })
                for (const int note : notes)
                    rows.push_back ({ rate, timbre, noisy, note });
    runTable (rows, std::vector<double> (std::begin (detunings), std::end (detunings)));
}

TEST (TunerAccuracy, ASubsetAt96000)
{
    std::vector<Row> rows;
    for (const auto timbre : { Timbre::sine, Timbre::pluckStrongSecond })
        for (const bool noisy : { false, true })
            for (const int note : { 23, 40, 64, 83 })
                rows.push_back ({ 96000.0, timbre, noisy, note });
    runTable (rows, { -17.0, 0.0, 33.0 });
}

} // namespace
