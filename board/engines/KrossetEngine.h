#pragma once

#include "board/engines/Blocks.h"

namespace quorrel
{

/** The harmonic tremolo (knobs RATE, DEPTH, WAVE): the signal is split at 700 Hz and each band's gain swings
    between 1 - DEPTH and 1, the high band's a quarter cycle ahead of the low band's; WAVE turns the LFO from a
    near sine into a near square. Both channels modulate together.

    `set`, `reset` and `process` run on the audio thread and allocate nothing. */
class KrossetEngine
{
public:
    void prepare(double sampleRate, int maxBlock);
    void reset() noexcept;
    void set(float rate, float depth, float wave) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** LFO frequency for a RATE knob value: 0.5 x 24^RATE Hz. */
    static double lfoHz(float rate) noexcept;

    struct Ch
    {
        tolvane::dsp::OnePole low;
        tolvane::dsp::Phasor lfo;
    };

    double sampleRate = 48000.0;
    float rate = 0.40f, depth = 0.60f, wave = 0.0f;
    tolvane::dsp::Smoother smoothedDepth, smoothedWave;
    Ch left, right;

private:
    /** The two bands' gain curves at one LFO phase. */
    struct Curves
    {
        float low, high;
    };

    static Curves curves(float p, float shape, float norm) noexcept;
};

static_assert(tolvane::dsp::StereoEngine<KrossetEngine>);

} // namespace quorrel
