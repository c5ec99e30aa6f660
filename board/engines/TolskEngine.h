#pragma once

#include "board/engines/Blocks.h"

#include <array>

namespace quorrel
{

/** The flanger (knobs RATE, DEPTH, FEEDBACK): a 1 to 7 ms swept delay mixed half and half with the dry signal,
    with a damped feedback path. The right channel's sweep runs a quarter cycle ahead.

    `prepare` allocates the lines; `set`, `reset` and `process` run on the audio thread and allocate nothing. */
class TolskEngine
{
public:
    static constexpr int kRatePoints = 5, kDepthPoints = 17, kFeedbackPoints = 17;

    /** Output trim in dB over RATE x DEPTH x FEEDBACK, FEEDBACK fastest (measured by tools/board-trims). */
    static const std::array<float, (std::size_t)kRatePoints * kDepthPoints * kFeedbackPoints> kTrimDb;

    /** Samples in each channel's line: 14 ms plus 12, at least 4. */
    static int lineLength(double sampleRate) noexcept;

    void prepare(double sampleRate, int maxBlock);
    void reset() noexcept;
    void set(float rate, float depth, float feedback) noexcept { setParams(rate, depth, feedback); }
    void setParams(float rate, float depth, float feedback) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    struct Ch
    {
        tolvane::dsp::DelayLine line;
        tolvane::dsp::Phasor lfo;
        tolvane::dsp::OnePole damping;
    };

    /** What both channels share at each sample of a pass: the smoothed depth, the loop gain (0 to 0.92) and the
        trim. */
    struct Pass
    {
        float depth[quorrel_engines::kPass], feedback[quorrel_engines::kPass], trim[quorrel_engines::kPass];
    };

    /** `n` (at most kPass) samples of one channel, trimmed. */
    void run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept;

    double sampleRate = 48000.0;
    float rate = 0.30f, depth = 0.60f, feedback = 0.40f;
    float trim = 1.0f;
    tolvane::dsp::Smoother smoothedDepth, smoothedFeedback, smoothedTrim;
    Ch left, right;

    /** Runs with a 0 dB trim whatever the table says (the measuring tool's setting). */
    bool unitTrim = false;
};

static_assert(tolvane::dsp::StereoEngine<TolskEngine>);

} // namespace quorrel
