#pragma once

#include "dsp/Engine.h"
#include "dsp/PowerOfTwoLine.h"
#include "dsp/Recovery.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tolvane::morvask
{

/** The harmonizer: up to four pitch-shifted copies of the mono input sum, each read from one ring by two taps
    half a window apart whose delays sweep at the voice's ratio and are crossfaded at equal power. Voices 0 and 2
    (the interval up, an octave up) sum to bus A, voices 1 and 3 (the interval down, an octave down) to bus B.
    Both buses pass one tone knob (a 3 kHz low-pass below the middle, a 250 Hz high-pass blend above), are
    spread across the stereo field and mixed with the untouched dry input; above the middle of the mix the dry
    falls on a quarter cosine while the wet rises to 1.3785.

    The block's knobs and choices arrive in one record (`setParams`, before every `process`), from which the
    voices are set up. Threads: the audio thread, except voice 0's ratio, which may be read from any thread
    (relaxed); the processor publishes it for the face. */
class MorvaskEngine
{
public:
    static constexpr int kRingSize = 4096;
    static constexpr float kWindow = 1536.0f;   ///< the tap window, samples
    static constexpr float kMinDelay = 64.0f;   ///< the shortest tap delay, samples
    static constexpr float kSilent = 0.0001f;   ///< a voice at or below this level is not rendered

    /** The block's knobs and choices. */
    struct Params
    {
        std::int32_t interval = 7;  ///< semitones
        float glide = 0.0f;         ///< 0..1
        float detune = 0.0f;        ///< cents
        float filter = 0.5f;        ///< 0..1, flat in the middle
        float spread = 0.0f;        ///< 0..1
        float mix = 0.5f;           ///< 0..1
        std::int32_t voiceMode = 0; ///< 0 "1", 1 "2", 2 "Uni"
        std::int32_t dirMode = 0;   ///< 0 "Above", 1 "Both", 2 "Below"
    };

    double sampleRate = 48000.0;
    Params params;

    struct Voice
    {
        float phase = 0.0f;
        std::atomic<float> ratio{1.0f}; ///< the glided ratio; voice 0's is read by the face
        float targetRatio = 1.0f;
        float gain = 0.0f;
    };
    std::array<Voice, 4> voices;

    tolvane::dsp::PowerOfTwoLine<kRingSize> ring;
    std::uint64_t writePos = 0;
    float glideCoeff = 1.0f;
    std::array<float, 4> toneState{}; ///< A at 3 kHz, A at 250 Hz, B at 3 kHz, B at 250 Hz
    std::array<float, 2> toneCoeff{}; ///< 3 kHz, 250 Hz
    float mixSmoothed = 0.5f;
    float spreadSmoothed = 0.0f;
    bool firstBlock = true;
    float lastMix = -1.0f;
    float wetGain = 1.0f;
    float dryGain = 1.0f;
    tolvane::dsp::PeakWatch taken; ///< what the ring took in over the block

    MorvaskEngine();

    /** A rate of 1000 Hz or less counts as 48000. Voices back to unison and silence, the tone states and the
        smoothed mix and spread to their resting values; the ring, glide coefficient and mix-law gains stay. */
    void prepare(double rate, int maxBlock);
    /** `prepare` at the present rate. */
    void reset() noexcept;

    /** Takes the block's record and sets the voices up from it (`setUpBlock`). */
    void setParams(const Params& record) noexcept
    {
        params = record;
        setUpBlock();
    }

    /** Derives the voices' targets and levels and the glide coefficient from the record (`interval`,
        `voiceMode`, `dirMode`, `detune`, `glide`). */
    void setUpBlock() noexcept;

    /** Renders n samples; the outputs may be the inputs and the two inputs may be one buffer. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** Voice 0's glided ratio (any thread). */
    float displayRatio() const noexcept { return voices[0].ratio.load(std::memory_order_relaxed); }

private:
    void restart() noexcept;
};

} // namespace tolvane::morvask
