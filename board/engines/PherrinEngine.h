#pragma once

#include "board/engines/Blocks.h"

#include <array>
#include <limits>

namespace tolvane::pherrin
{

/** Output trim in dB over DRIVE 0, 0.1, ... 1: keeps the overdrive's loudness steady as the drive rises. */
inline constexpr std::array<float, 11> kDriveTrimDb = {4.96f,  3.49f,  2.16f,  0.99f,  0.0f,  -0.82f,
                                                       -1.51f, -2.03f, -2.39f, -2.58f, -2.62f};

/** The overdrive: DC blocker, drive-dependent high-pass, an envelope that lifts the gain, a biased tanh with
    antiderivative anti-aliasing, a second DC blocker and a tone low-pass that keeps 16 % of the band above it.

    The engine holds the state and the smoothed parameters; `quorrel_engines::PherrinAdapter` computes the targets
    and moves the smoothers. `processSample` runs on the audio thread and allocates nothing. */
class PherrinEngine
{
public:
    /** One channel's running state. */
    struct Channel
    {
        float previousInput = 0.0f;
        float dc1 = 0.0f;
        float previousDc1 = 0.0f;
        float highPass = 0.0f;
        float envelope = 0.0f;
        float previousDrive = 0.0f;
        float previousAntiderivative = 0.0f;
        /** ln(cosh) of `exactFor` in double: the next sample's quotient reuses it instead of working it out again. */
        double exactAntiderivative = 0.0;
        float exactFor = std::numeric_limits<float>::quiet_NaN();
        float previousShaped = 0.0f;
        float dc2 = 0.0f;
        float tone = 0.0f;
    };

    /** ln(cosh v), written so that it neither overflows nor loses precision for large |v|. */
    static double antiderivative(double v) noexcept;

    /** `antiderivative` of each of `n` inputs into `out`, the same values, in one vectorised loop. */
    static void antiderivatives(const float* v, double* out, int n) noexcept;

    /** One sample of one channel with the current smoothed parameters and coefficients. */
    float processSample(Channel& channel, float x) noexcept;

    /** The smoothed parameters and coefficients of each sample of a pass, shared by both channels. */
    struct Pass
    {
        float preGain[quorrel_engines::kPass], highPassCoefficient[quorrel_engines::kPass];
        float toneCoefficient[quorrel_engines::kPass], outputTrim[quorrel_engines::kPass];
        float level[quorrel_engines::kPass];
    };

    /** `n` (at most kPass) samples of both channels, the same as `processSample` on each with the pass's values. */
    void run(const float* inL, const float* inR, float* outL, float* outR, int n, const Pass& pass) noexcept;

    Channel left, right;
    double sampleRate = 48000.0;
    float drive = 0.40f, toneKnob = 0.50f, level = 0.70f;

    float preGain = 1.0f;
    float highPassHz = 70.0f;
    float toneCoefficient = 1.0f;
    float outputTrim = 1.0f;
    float smoothedLevel = 0.0f;

    float trimDrive = -1.0f;
    float trim = 1.0f;

    float smoothing = 1.0f;
    float highPassCoefficient = 0.0f;
    float toneCoefficientInUse = 1.0f;
    float dcPole = 0.0f;
    float attack = 1.0f;
    float release = 1.0f;

private:
    // The three parts of a sample. The ln(cosh) of each drive-stage input is needed only by the quotient, not by the
    // filters ahead of it, so a pass works out every input first and their ln(cosh)s in a loop of their own, where
    // the library calls of consecutive samples overlap instead of waiting on each other.

    /** The DC blocker, the high-pass and the envelope: the drive stage's input. */
    inline float driveInput(Channel& c, float x, float gain, float highPassPole) const noexcept;

    /** The anti-aliased tanh of the drive input `v`, whose ln(cosh) is `now`. */
    static inline float shape(Channel& c, float v, double now) noexcept;

    /** The second DC blocker, the tone filter and the output gains. */
    inline float finish(Channel& c, float shaped, float toneCoefficient, float trim, float level) const noexcept;
};

} // namespace tolvane::pherrin
