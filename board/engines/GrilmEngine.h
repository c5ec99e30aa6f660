#pragma once

#include "board/engines/Blocks.h"

#include <array>

namespace quorrel
{

/** The chorus (knobs RATE, DEPTH, MIX): two taps around 13 and 16 ms, each swept by its own LFO and both drifted
    by a slow third one, averaged and mixed with the dry signal. No feedback.

    `prepare` allocates the lines; `set`, `reset` and `process` run on the audio thread and allocate nothing. */
class GrilmEngine
{
public:
    static constexpr int kRatePoints = 9, kDepthPoints = 9, kMixPoints = 9;

    /** Output trim in dB over RATE x DEPTH x MIX, MIX fastest (measured by tools/board-trims). */
    static const std::array<float, (std::size_t)kRatePoints * kDepthPoints * kMixPoints> kTrimDb;

    /** Samples in each channel's line: 45 ms plus 12, at least 4. */
    static int lineLength(double sampleRate) noexcept;

    void prepare(double sampleRate, int maxBlock);
    void reset() noexcept;
    void set(float rate, float depth, float mix) noexcept { setParams(rate, depth, mix); }
    void setParams(float rate, float depth, float mix) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    struct Ch
    {
        tolvane::dsp::DelayLine line;
        tolvane::dsp::Phasor a, b, c;
    };

    /** The smoothed depth, mix and trim of each sample of a pass, shared by both channels. */
    struct Pass
    {
        float depth[quorrel_engines::kPass], mix[quorrel_engines::kPass], trim[quorrel_engines::kPass];
    };

    /** `n` (at most kPass) samples of one channel, trimmed. */
    void run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept;

    double sampleRate = 48000.0;
    float rate = 0.35f, depth = 0.50f, mix = 0.50f;
    float trim = 1.0f;
    tolvane::dsp::Smoother smoothedDepth, smoothedMix, smoothedTrim;
    Ch left, right;

    /** Runs with a 0 dB trim whatever the table says (the measuring tool's setting). */
    bool unitTrim = false;
};

static_assert(tolvane::dsp::StereoEngine<GrilmEngine>);

} // namespace quorrel
