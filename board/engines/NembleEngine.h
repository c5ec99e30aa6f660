#pragma once

#include "board/engines/Blocks.h"

#include <array>

namespace quorrel
{

/** The delay (knobs TIME, FEEDBACK, MIX): 40 to 800 ms with a slight wow, repeats that darken on every pass through
    a 3200 Hz damping in the feedback loop, and a TIME knob that glides (bending the repeats' pitch) instead of
    jumping. The right channel's wow runs 0.4 of a cycle ahead.

    `prepare` allocates the lines; `set`, `reset` and `process` run on the audio thread and allocate nothing. */
class NembleEngine
{
public:
    static constexpr int kTimePoints = 3, kFeedbackPoints = 17, kMixPoints = 17;

    /** Output trim in dB over TIME x FEEDBACK x MIX, MIX fastest (measured by tools/board-trims). */
    static const std::array<float, (std::size_t)kTimePoints * kFeedbackPoints * kMixPoints> kTrimDb;

    /** Samples in each channel's line: 0.9 s plus 12, at least 4. */
    static int lineLength(double sampleRate) noexcept;

    /** The delay TIME asks for, in samples: (40 + 760 x TIME) ms. */
    static double delaySamples(float time, double sampleRate) noexcept;

    void prepare(double sampleRate, int maxBlock);
    void reset() noexcept;
    void set(float time, float feedback, float mix) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    struct Ch
    {
        tolvane::dsp::DelayLine line;
        tolvane::dsp::OnePole damping;
        tolvane::dsp::Phasor wow;
    };

    /** What both channels share at each sample of a pass: the gliding delay in samples, the loop gain (0 to 0.95),
        the mix and the trim. */
    struct Pass
    {
        double delay[quorrel_engines::kPass];
        float feedback[quorrel_engines::kPass], mix[quorrel_engines::kPass], trim[quorrel_engines::kPass];
    };

    /** `n` (at most kPass) samples of one channel, trimmed. */
    void run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept;

    double sampleRate = 48000.0;
    float time = 0.35f, feedback = 0.35f, mix = 0.35f;
    float trim = 1.0f;
    double smoothedDelay = 0.0;
    double delayCoefficient = 1.0;
    tolvane::dsp::Smoother smoothedFeedback, smoothedMix, smoothedTrim;
    Ch left, right;

    /** Runs with a 0 dB trim whatever the table says (the measuring tool's setting). */
    bool unitTrim = false;

private:
    void lookUpTrim() noexcept;
};

static_assert(tolvane::dsp::StereoEngine<NembleEngine>);

} // namespace quorrel
