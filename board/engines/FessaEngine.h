#pragma once

#include "board/engines/Blocks.h"

#include <array>

namespace quorrel
{

/** The reverb (knobs DECAY, TONE, MIX): per channel four damped combs in parallel and two all-passes in series, with
    the comb and all-pass tunings and the stereo spread of the public-domain Freeverb reverberator scaled to the
    sample rate, then a softly modulated tap. The dry signal stays at full level up to half mix and then follows a
    cosine to silence while the wet gets a boost; a cap lowers the wet at long decays and high mix.

    `prepare` allocates the lines; `set`, `reset` and `process` run on the audio thread and allocate nothing. */
class FessaEngine
{
public:
    static constexpr int kDecayPoints = 17, kTonePoints = 17, kMixPoints = 17;

    /** Cap on the wet signal in dB over DECAY x TONE x MIX', MIX' = min(2 MIX, 1), MIX' fastest (made by
        tools/board-trims). */
    static const std::array<float, (std::size_t)kDecayPoints * kTonePoints * kMixPoints> kCapDb;

    /** The wet boost at full mix: the wet is multiplied by 1 + kWetBoost x min(2r - 1, 1) above half mix. */
    static constexpr float kWetBoost = 0.30299997f;

    /** Comb and all-pass lengths at 44.1 kHz and the right channel's spread. */
    static constexpr std::array<int, 4> kCombTunings = {1116, 1277, 1422, 1557};
    static constexpr std::array<int, 2> kAllPassTunings = {556, 441};
    static constexpr int kStereoSpread = 23;

    /** A tuning scaled to `sampleRate`, plus `spread`; 1 when that is below 2. */
    static int scaledLength(int tuning, double sampleRate, int spread) noexcept;

    /** Samples in the modulated line: 12 ms plus 12, at least 4. */
    static int modulatedLength(double sampleRate) noexcept;

    /** Dry gain for a ramped mix r: 1 up to 0.5, then cos((2r - 1) pi / 2), exactly 0 from 1 on. */
    static float dryGainFor(float ramp) noexcept;

    /** Wet gain for the smoothed mix, the ramped mix and the smoothed cap: cap x min(2 mS, 1), boosted above half
        mix. */
    static float wetGainFor(float smoothedMix, float ramp, float cap) noexcept;

    /** Comb feedback and damping for the smoothed decay and tone. */
    static float feedbackFor(float decay) noexcept { return 0.7f + 0.278f * decay; }
    static float dampingFor(float tone) noexcept { return (1.0f - tone) * 0.5f; }

    void prepare(double sampleRate, int maxBlock);
    void reset() noexcept;
    void set(float decay, float tone, float mix) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    struct Comb
    {
        tolvane::dsp::DelayLine line;
        float store = 0.0f;
    };
    struct Modulated
    {
        tolvane::dsp::DelayLine line;
        tolvane::dsp::Phasor lfo;
    };
    struct Ch
    {
        std::array<Comb, 4> combs;
        std::array<tolvane::dsp::DelayLine, 2> allPasses;
        Modulated modulated;
    };

    /** The per-sample values both channels share over one pass: comb feedback and damping, wet and dry gains. */
    struct Pass
    {
        float feedback[quorrel_engines::kPass], damping[quorrel_engines::kPass];
        float wet[quorrel_engines::kPass], dry[quorrel_engines::kPass];
    };

    /** Runs `n` (at most kPass) samples of one channel through its combs, all-passes and modulated tap. */
    void run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept;

    double sampleRate = 48000.0;
    float decay = 0.50f, mix = 0.15f, tone = 0.50f;
    float cap = 1.0f;
    tolvane::dsp::Smoother smoothedMix, smoothedDecay, smoothedTone, smoothedCap;

    float ramp = 0.0f;
    float rampTarget = 0.0f;
    float rampStep = 0.0f;
    int rampRemaining = 0;
    int rampLength = 1;
    bool rampStarted = false;

    float dryRamp = -1.0f;
    float dryGain = 1.0f;

    Ch left, right;

    /** Runs with a 0 dB cap whatever the table says (the measuring tool's setting). */
    bool unitCap = false;

private:
    void lookUpCap() noexcept;
};

static_assert(tolvane::dsp::StereoEngine<FessaEngine>);

} // namespace quorrel
