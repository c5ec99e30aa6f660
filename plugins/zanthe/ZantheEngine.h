#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"
#include "dsp/OnePole.h"
#include "dsp/Tanh.h"

#include <array>
#include <cstdint>

/** Zanthe's sound, without JUCE: the rhythmic two-voice delay. */
namespace zanthe
{

/** A stereo delay of two voices. Voice 1 repeats at the delay time (40 ms to 1.5 s, or the tempo-synced
    division); voice 2 repeats at a ratio of it (1:1 to 1:4, or a new random ratio on every repeat), halved or
    doubled by the pace. Single runs voice 1 alone; Weave lets both voices share one pair of lines and feed each
    other; Series feeds voice 1 into voice 2's own pair. "Undertow" moves weight and feedback from voice 1 to
    voice 2, the filter darkens (below 0.5) or thins (above 0.5) the repeats, and voice 2's output can be heard
    an octave down or up.

    The processor hands over the control record (`setParams`) before every block. The controls are smoothed
    once per `process`, voice 1's free delay and voice 2's delay glide with a 45 ms time constant (voice 1 jumps in sync), and every
    value written into a line is made finite and limited to +-4 first.

    Threads: the audio thread owns everything once prepared; `prepare` allocates, `process` does not. */
class ZantheEngine
{
public:
    /** A crossfading two-tap pitch shifter on a short ring: tap A's delay drifts by 1 - ratio per sample and
        wraps inside the window, tap B runs half a window behind, and each fades out where it wraps. */
    class OctShifter
    {
    public:
        /** Sizes the ring for a window of `window` samples (at least 32) and clears it. */
        void prepare(int window);
        void reset() noexcept;
        /** Feeds x, returns x shifted by `ratio` (0.5 an octave down, 2 an octave up). */
        float process(float x, float ratio) noexcept;

        int window() const noexcept { return W; }
        int ringSize() const noexcept { return ring.size(); }

    private:
        tolvane::dsp::DelayLine ring; // W + 8 samples
        int W = 32;
        float phase = 0.0f; // tap A's delay, samples
    };

    /** The fixed ratios of voice 2 to voice 1, by ratio index 0..5 (index 6 is the random ratio). */
    static constexpr std::array<float, 6> kRatioVals{1.0f, 0.75f, 0.6667f, 0.5f, 0.3333f, 0.25f};
    /** The ratio control's labels, by ratio index. */
    static constexpr std::array<const char*, 7> kRatioNames{"1:1", "3:4", "2:3", "1:2", "1:3", "1:4", "RND"};
    static constexpr int kRandomIndex = 6;

    /** The ratio step of a ratio control value: the nearest of seven steps over 0..1, halves up. */
    static int ratioIndex(float ratio) noexcept;

    /** The control record of a block (knobs 0..1). */
    struct Params
    {
        float time = 0.45f, ratio = 0.4f, undertow = 0.45f, feedback = 0.5f, filter = 0.5f, mix = 0.5f;
        /** Repeats per second of voice 1 in tempo sync; not above 0: the time knob sets the delay. */
        float syncRate = -1.0f;
        int mode = 1;   ///< 0 Single, 1 Weave, 2 Series
        int pace = 1;   ///< 0 Half, 1 With, 2 Double
        int octave = 1; ///< 0 Down, 1 Off, 2 Up
    };

    /** The record the next `process` works from; public so a test can set one field at a time. */
    Params params;

    /** Takes the block's record; the smoothing steps toward it at the start of each `process`. */
    void setParams(const Params& record) noexcept { params = record; }

    /** Sizes the lines for 3.2 s plus 64 samples at `sampleRate` (48000 when not positive) and resets. The
        random ratio's generator keeps running across preparations. */
    void prepare(double sampleRate, int maxBlock);
    /** Clears lines, filters, smoothing and glides, as `prepare` leaves them. */
    void reset() noexcept;
    /** Renders n samples (the outputs may be the inputs, and the inputs one channel). The block-start steps
        run even for n = 0; nothing happens before `prepare`. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** What the block start worked out, for the tests. */
    struct BlockPlan
    {
        float voice1Target = 0.0f, voice2Target = 0.0f; ///< L and M, samples
        float ratio = 1.0f;
        float fb = 0.0f, fb1 = 0.0f, fb2 = 0.0f, g1 = 1.0f, g2 = 0.0f;
        float lowPass = 1.0f, lowCut = 1.0f, dark = 0.0f, bright = 0.0f;
        float mix = 0.5f;
    };
    const BlockPlan& plan() const noexcept { return now; }

    float sampleRate() const noexcept { return fs; }
    int lineLength() const noexcept { return N; }
    float voice1Delay() const noexcept { return d1; }
    float voice2Delay() const noexcept { return d2; }
    float randomRatio() const noexcept { return drawn; }
    float countdownLeft() const noexcept { return countdown; }
    const OctShifter& shifter(int channel) const noexcept { return channel == 0 ? shiftL : shiftR; }
    /** Line `index` (0 line 1 left, 1 line 1 right, 2 line 2 left, 3 line 2 right), to look inside. */
    tolvane::dsp::DelayLine& line(int index) noexcept { return lines[static_cast<std::size_t>(index)]; }

    /** A line value made safe: 0 for a non-finite or denormal-small value, else limited to +-4. */
    static float sanitise(float v) noexcept;

private:
    void startBlock(int n) noexcept;

    float fs = 48000.0f;
    int N = 0;
    std::array<tolvane::dsp::DelayLine, 4> lines;
    // Tone filters: low-pass and low-cut for each voice and channel.
    std::array<tolvane::dsp::OnePole, 4> lowPass{}, lowCut{}; // v1 L, v1 R, v2 L, v2 R
    std::array<float, 6> smoothed{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    OctShifter shiftL, shiftR;
    float d2 = -1.0f, d1 = -1.0f;
    std::uint32_t rng = 0x9e3779b9u;
    float drawn = 0.5f;
    float countdown = 0.0f;
    float glide = 0.0f; // 1 - exp(-1 / (0.045 fs))
    BlockPlan now;
};

} // namespace zanthe
