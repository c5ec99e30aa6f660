#pragma once

#include "board/engines/Blocks.h"

#include <array>

namespace quorrel
{

/** The fuzz (knobs FUZZ, TONE, LEVEL): DC blocker, a 100 Hz split that drops the lows, an envelope that makes the
    gain sag, a biased clipper of tanh and hard clip, a second DC blocker and a tone low-pass.

    `prepare` may allocate (it does not); `set`, `reset` and `process` run on the audio thread. */
class HarnetEngine
{
public:
    /** Output trim in dB over FUZZ 0, 0.1, ... 1. */
    static constexpr std::array<float, 11> kFuzzTrimDb = {16.52f, 12.59f, 8.91f,  5.64f,  2.92f, 0.83f,
                                                          -0.68f, -1.67f, -2.27f, -2.61f, -2.8f};

    /** Where the gain and the level start after `prepare` and `reset`, gliding to their targets from there. */
    static constexpr float kStartGain = 2.0f;
    static constexpr float kStartLevel = 0.3020199f;

    void prepare(double sampleRate, int maxBlock);
    void reset() noexcept;
    void set(float fuzz, float tone, float level) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** The gain the FUZZ knob asks for: 2 x 120^FUZZ. */
    static float gainTarget(float fuzz) noexcept;

    /** The clipper: 0.7 tanh v + 0.3 clamp(v / 2, -1, 1); never beyond 1 in magnitude. */
    static float clip(float v) noexcept;

    struct Ch
    {
        tolvane::dsp::DcBlocker inputBlocker;   // 18 Hz, on the input
        tolvane::dsp::DcBlocker clippedBlocker; // 18 Hz, on the clipper's output
        tolvane::dsp::OnePole low;              // 100 Hz split
        tolvane::dsp::OnePole tone;             // 1200 to 5000 Hz
        float envelope = 0.0f;
    };

    double sampleRate = 48000.0;
    float fuzz = 0.55f, toneKnob = 0.50f, level = 0.70f;
    float attack = 1.0f, release = 1.0f;
    float gain = kStartGain, gainCoefficient = 1.0f;
    float smoothedLevel = kStartLevel, levelCoefficient = 1.0f;
    Ch left, right;

private:
    /** The smoothed gain and level of each sample of a pass, shared by both channels. */
    struct Pass
    {
        float gain[quorrel_engines::kPass], level[quorrel_engines::kPass];
    };

    /** `n` (at most kPass) samples of one channel. */
    void run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept;
    void clearChannels() noexcept;
};

static_assert(tolvane::dsp::StereoEngine<HarnetEngine>);

} // namespace quorrel
