#pragma once

#include <functional>
#include <string>
#include <vector>

/** The board's level measurements: how much quieter (or louder) a pedal plays a fixed test signal than the signal
    itself, which is the trim that brings it back to the input's level. */
namespace boardtrims
{

inline constexpr double kRate = 48000.0;

/** The test signals. */
enum class Signal
{
    pinkNoise, // the amp's loudness reference: one second of pink noise, looped
    plucks     // a deterministic sequence of decaying plucked notes across the guitar's range, looped
};

/** How a level is taken. */
enum class Weighting
{
    plain,    // mean square of the samples
    kWeighted // mean square after the ITU-R BS.1770 K-weighting the amp uses for its loudness comparisons
};

struct Measure
{
    Signal signal = Signal::pinkNoise;
    Weighting weighting = Weighting::kWeighted;
};

/** One second (or, for the plucks, a few seconds) of the signal at 48 kHz; loops seamlessly. */
std::vector<float> testSignal(Signal signal);

/** Runs a stereo block of `n` samples through the pedal under test (in place). */
using Render = std::function<void(float* left, float* right, int n)>;

/** Level of the pedal's output against its input in dB (output minus input), both channels together, over
    `measureSamples` samples after `warmSamples` samples that let lines fill and smoothers settle. */
double levelChangeDb(
    const Render& render, const std::vector<float>& signal, Weighting weighting, int warmSamples, int measureSamples);

/** Sums over the measured samples of both channels: input x input, input x output and output x output. A pedal
    whose output is x + m (y - x) for a mix m can then be measured at every mix from one run at m = 1. */
struct Powers
{
    double xx = 0.0, xy = 0.0, yy = 0.0;

    /** Power of (1 - a) x + a y relative to the input's, in dB. */
    double mixDb(double a) const;
    /** Power of x + a y relative to the input's, in dB. */
    double addedDb(double a) const;
};

Powers powersOf(
    const Render& render, const std::vector<float>& signal, Weighting weighting, int warmSamples, int measureSamples);

/** Samples that cover whole cycles of an LFO of `hz`, at least `minimumSeconds` long. */
int wholeCycles(double hz, double minimumSeconds);

/** Runs `job(i)` for i in 0..count-1 on the machine's cores; results must go to slot i. */
void parallelFor(int count, const std::function<void(int)>& job);

} // namespace boardtrims
