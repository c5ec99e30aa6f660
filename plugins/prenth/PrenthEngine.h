#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"
#include "dsp/Quadrature.h"
#include "dsp/Recovery.h"
#include "effects/MediaWear.h"

#include <array>

namespace prenth
{

/** The pitch drift pedal's sound: a two-voice grain pitch shifter reading a quarter-second ring of the left input.
    Voice A sits where "pitch" and "range" put it, voice B an octave below it, at its mirror image or an octave
    above it; both glide toward their offsets and wander around them with a slow two-oscillator drift of opposite
    sign. Voice A, after its warmth low-pass, is also kept in a one-second ring whose tap is fed back into the
    shifter, so with "warp" (and above all "magic") the shifted sound is shifted again. The sum becomes a stereo
    pair through a 90-degree all-pass network, passes the media wear model at the voice's amount, and meets the
    dry input by an equal-power law.

    `setParams` takes the block's record once per block, then `process` renders. Audio thread only; `prepare`
    allocates both rings and runs while no block is in progress. */
class PrenthEngine
{
public:
    struct Params
    {
        float pitch = 0.66f;
        float second = 0.4f;
        float track = 0.3f;
        float warp = 0.1f;
        float warmth = 0.4f;
        float mix = 0.5f;
        int range = 0;   ///< 0 DET, 1 4TH, 2 OCT
        int secmode = 1; ///< 0 DOWN, 1 MIRR, 2 UP
        int voice = 1;   ///< 0 PURE, 1 WARM, 2 BRKN
        bool magic = false;
    };

    /** Voice A's span in cents for a range index (clamped): 30, 500 or 1200. */
    static float rangeCents(int range) noexcept;
    /** The wear amount of a voice index (clamped): none, light (0.22), heavy (0.52). */
    static float wearAmount(int voice) noexcept;
    /** Voice A's requested offset in cents for a pitch knob (0..1) and range: linear across DET, squared
        (keeping its sign) across 4TH and OCT, so the knob's middle is fine-grained. */
    static float targetCents(float pitch, int range) noexcept;

    PrenthEngine();

    /** Sizes the rings for the rate (0 or less: 48000), clears every state and takes the default record. */
    void prepare(double sampleRate, int maxBlock);
    /** Back to the state `prepare` left, without allocating. */
    void reset() noexcept;
    /** Takes a new record (clamped) and derives every target and coefficient. */
    void setParams(const Params& p) noexcept;
    /** Renders n samples; only the left input feeds the shifter. The outputs may be the inputs. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    const Params& params() const noexcept { return current; }
    /** Voice A's and voice B's glided offsets in cents, without the drift. */
    float cents() const noexcept { return centsNow; }
    float secondCents() const noexcept { return secondNow; }
    /** The drift of the last sample, in cents (added to voice A, taken from voice B). */
    float drift() const noexcept { return driftNow; }
    /** A slow follower of the voice sum's magnitude. */
    float level() const noexcept { return levelNow; }
    float glideCoefficient() const noexcept { return glideCoef; }
    float tapDelay() const noexcept { return tapNow; }
    int inputSize() const noexcept { return inputRing.size(); }
    int voiceSize() const noexcept { return voiceRing.size(); }
    float rate() const noexcept { return sampleRate; }
    const tolvane::effects::Wear& wear() const noexcept { return wearModel; }

private:
    /** A one-pole section s = x + (s - x) a. */
    struct Pole
    {
        float s = 0.0f, a = 0.0f;
        float lowPass(float x) noexcept
        {
            s = x + (s - x) * a;
            return s;
        }
        float highPass(float x) noexcept { return x - lowPass(x); }
    };

    /** Moves both voices' two grain heads on for their playback ratios and gives each head's delay into the ring
        and its window weight, voice A's two heads first; a voice's sample is the weighted sum of its two reads. */
    void advanceHeads(float ratioA, float ratioB, double* delays, float* weights) noexcept;
    void clearState() noexcept;
    /** The sample loop; `kSettled`: the magic blend, the tap and the mix are at rest (see `process`), so what they
        feed is taken once. */
    template <bool kSettled>
    void run(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    float sampleRate = 48000.0f;
    tolvane::dsp::DelayLine inputRing; // left input plus the feedback, read by the grain heads
    float grainLength = 2400.0f;
    Params current;
    float centsTarget = 0.0f, centsNow = 0.0f, secondTarget = 0.0f, secondNow = 0.0f, driftNow = 0.0f;
    float glideCoef = 0.01f;
    float driftDepth = 0.0f;
    std::array<float, 2> lfoPhase{}, lfoInc{};
    std::array<float, 4> grains{};  // the window phases of voice A's two heads, then voice B's
    std::array<Pole, 4> warmthLp{}; // two for voice A, then two for voice B
    float feedbackGain = 0.0f;
    tolvane::dsp::DelayLine voiceRing; // voice A after its warmth, one second
    float tapTarget = 960.0f, tapNow = 960.0f;
    float envelope = 0.0f, envAttack = 0.01f, envRelease = 0.001f;
    float magicTarget = 0.0f, magicBlend = 0.0f;
    std::array<Pole, 2> dcBlock{};
    tolvane::dsp::QuadratureNetwork quadrature;
    float quadratureDelay = 0.0f;
    tolvane::effects::Wear wearModel;
    float mixSmoothed = 0.0f, mixCoef = 0.001f;
    bool mixPrimed = false;
    float levelNow = 0.0f;
    tolvane::dsp::PeakWatch taken, wetOut; ///< what the grain line took in and the voices gave, over the block
};

} // namespace prenth
