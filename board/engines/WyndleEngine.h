#pragma once

#include "board/engines/Blocks.h"

#include <array>

namespace quorrel
{

/** The phaser (knobs RATE, DEPTH, MIX): four first-order all-passes swept by a shaped sine around 707 Hz, with
    feedback, mixed half and half with the dry signal at full mix. The right channel's sweep runs a quarter cycle
    ahead of the left's.

    `set`, `reset` and `process` run on the audio thread and allocate nothing. */
class WyndleEngine
{
public:
    static constexpr int kRatePoints = 5, kDepthPoints = 9, kMixPoints = 9;

    /** Output trim in dB over RATE x DEPTH x MIX, MIX fastest (measured by tools/board-trims). */
    static const std::array<float, (std::size_t)kRatePoints * kDepthPoints * kMixPoints> kTrimDb;

    void prepare(double sampleRate, int maxBlock);
    void reset() noexcept;
    void set(float rate, float depth, float mix) noexcept { setParams(rate, depth, mix); }
    void setParams(float rate, float depth, float mix) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** Centre frequency of the notches for a shaped LFO value and a depth: 250 x 2^(1.5 (s d + 1)) Hz. */
    static float centreHz(float shapedLfo, float depth) noexcept;

    struct AllPass
    {
        float coefficient = 0.0f;
        float state = 0.0f;
    };
    struct Ch
    {
        std::array<AllPass, 4> sections{};
        tolvane::dsp::Phasor lfo;
        float feedback = 0.0f;
    };

    double sampleRate = 48000.0;
    float rate = 0.35f, depth = 0.85f, mix = 0.95f;
    float trim = 1.0f;
    tolvane::dsp::Smoother smoothedDepth, smoothedMix, smoothedTrim;
    Ch left, right;

    /** Runs with a 0 dB trim whatever the table says (the measuring tool's setting). */
    bool unitTrim = false;

private:
    /** The smoothed depth, mix and trim of each sample of a pass, shared by both channels. */
    struct Pass
    {
        float depth[quorrel_engines::kPass], mix[quorrel_engines::kPass], trim[quorrel_engines::kPass];
    };

    /** The all-pass coefficient of each of `n` (at most kPass) samples of one channel, advancing its oscillator. */
    void sweep(Ch& ch, float* coefficients, int n, const Pass& pass) const noexcept;
};

static_assert(tolvane::dsp::StereoEngine<WyndleEngine>);

} // namespace quorrel
