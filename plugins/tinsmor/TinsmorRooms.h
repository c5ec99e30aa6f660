#pragma once

#include "dsp/Lanes.h"
#include "dsp/PowerOfTwoLine.h"
#include "dsp/Recovery.h"
#include "dsp/Remembered.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <vector>

namespace tinsmor::tinsmod
{

/** A ring of samples whose length is a power of two, so indices wrap by masking. `read(d)` is the sample d
    writes back (1 is the newest), linearly interpolated; `resize` allocates (the preparing thread only). */
struct Ring
{
    tolvane::dsp::PowerOfTwoRing buffer;
    int write = 0;

    /** Sizes the ring to the smallest power of two of at least `samples`, zeroed. */
    void resize(int samples);
    /** Zeroes the samples and the write index. */
    void reset() noexcept;

    float read(float d) const noexcept
    {
        const int i = static_cast<int>(d);
        return read(i, d - static_cast<float>(i));
    }
    /** `read` of whole samples `i` plus `f` (0..1), for a caller that split the delay itself. */
    float read(int i, float f) const noexcept
    {
        const float a = buffer[write - i];
        const float b = buffer[write - i - 1];
        return a + f * (b - a);
    }
    void push(float x) noexcept
    {
        buffer[write] = x;
        write = static_cast<int>(buffer.wrap(write + 1));
    }
};

/** Eight delay lines in one ring of eight-sample frames: frame k holds every line's sample of one tick, so the
    lines share one write count and a tick's eight samples are written as one frame. The ring holds a power of two
    of frames, indices wrap by masking; `resize` allocates (the preparing thread only). */
struct FrameRing
{
    static constexpr int kLines = 8;

    std::vector<float> samples;
    int frameMask = 0;
    int write = 0;

    /** Sizes the ring to the smallest power of two of at least `frames` frames, zeroed. */
    void resize(int frames);
    /** Zeroes the samples and the write index. */
    void reset() noexcept;
    bool empty() const noexcept { return samples.empty(); }

    /** Every line's read at once: line l's sample `whole[l]` writes back (1 is the newest) plus `fraction[l]`
        (0..1) toward the one before it, linearly interpolated as `Ring::read` does. The positions, the two
        eight-sample gathers and the interpolation all run as vector lanes. */
    std::array<float, kLines> readAll(const std::array<int, kLines>& whole,
                                      const std::array<float, kLines>& fraction) const noexcept
    {
        using tolvane::dsp::Floats8;
        using tolvane::dsp::Ints8;
        const Ints8 lane{0, 1, 2, 3, 4, 5, 6, 7};
        Ints8 back;
        std::memcpy(&back, whole.data(), sizeof(back));
        const Ints8 newer = write - back;
        const Ints8 at = ((newer & frameMask) << 3) + lane;
        const Ints8 before = (((newer - 1) & frameMask) << 3) + lane;
        const float* base = samples.data();
        const auto a = static_cast<Floats8>(_mm256_i32gather_ps(base, reinterpret_cast<__m256i>(at), 4));
        const auto b = static_cast<Floats8>(_mm256_i32gather_ps(base, reinterpret_cast<__m256i>(before), 4));
        const Floats8 out = a + tolvane::dsp::loadFloats8(fraction.data()) * (b - a);
        std::array<float, kLines> values;
        tolvane::dsp::storeFloats8(values.data(), out);
        return values;
    }
    void push(const std::array<float, kLines>& frame) noexcept
    {
        std::copy(frame.begin(), frame.end(), samples.begin() + static_cast<std::ptrdiff_t>(frameAt(write)));
        advance();
    }
    /** Line `line`'s sample in the frame being written, for lines written one at a time before `advance`. */
    float& next(std::size_t line) noexcept { return samples[frameAt(write) + line]; }
    /** Moves on to the next frame. */
    void advance() noexcept { write = (write + 1) & frameMask; }

private:
    std::size_t frameAt(int count) const noexcept
    {
        return static_cast<std::size_t>(count & frameMask) * static_cast<std::size_t>(kLines);
    }
};

/** The room's delay network: eight feedback lines mixed through an 8 x 8 Hadamard matrix, each damped by a
    one-pole low-pass and slowly modulated in length. Size changes crossfade the line lengths over 15 ms. */
struct Tank
{
    static constexpr std::array<float, 8> kBaseMs{29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.3f};
    static constexpr float kLargestSize = 1.4f;

    FrameRing lines;
    std::array<float, 8> len{}, gain{}, damp{};
    float dampCoef = 0.0f;
    float modDepth = 0.0f;
    std::array<double, 8> phase{};
    double phaseInc = 0.0;
    double fs = 48000.0;
    float lastSize = -1.0f, lastDecay = -1.0f;
    std::array<float, 8> newLen{}, oldLen{};
    int xfadePos = 0, xfadeLen = 1;
    bool started = false, pending = false;

    /** Silences the lines and forgets the lengths (the modulation phases run on). */
    void clear() noexcept;
};

/** The rooms voice behind the chorus: an optional note-gated pre-delay ("bloom"), four all-pass diffusers per
    channel, the tank and a mix law that keeps large rooms from getting louder. One stereo frame per `tick`.

    Threads: audio thread only, except `prepare` (allocates). */
class ModFx
{
public:
    /** One all-pass diffuser: its delay in samples and its coefficient (its line is one of `diffuserLines`). */
    struct AllpassStage
    {
        float length = 1.0f;
        float coef = 0.0f;
        int whole = 1;         ///< the whole samples of `length`
        float fraction = 0.0f; ///< and the rest
    };

    /** Sizes everything for `sampleRate` (48000 when not above 0) and clears. */
    void prepare(double sampleRate);
    /** Silences every line and restarts the onset, swell and pre-delay machinery; the bloom level and the
        tank's modulation phases are kept. */
    void clear() noexcept;
    /** `clear`, and the tank's modulation phases back where `prepare` starts them. */
    void reset() noexcept;
    /** Processes one frame in place. `space` is the room amount, `mix` the mix control, `inputGain` scales what
        enters the room, `taps` (null or four floats) receives {dry L, dry R, wet L, wet R}, `size` is the room
        size (a negative size means `space`). */
    void tick(float& left,
              float& right,
              float space,
              float mix,
              float inputGain,
              bool bloom,
              float* taps,
              float size) noexcept;
    /** Runs x through the four diffusers of one channel, given what every diffuser's line reads this tick
        (`diffuserLines.readAll` of `diffuserWhole` and `diffuserFraction`, made before any of the tick's writes, as
        each stage read its line before writing it); `tick` moves the lines on once both channels ran. */
    void diffuse(int channel, float& x, const std::array<float, FrameRing::kLines>& reads) noexcept;
    /** Clears the room (`clear`, and the bloom level) when a stage of it ran away since the last call: the tank's
        input or a follower past any level the bounded input reaches, or not finite. The output clamps keep such a
        room silent or pinned rather than loud, so it is asked once a block. */
    void recoverIfRanAway() noexcept;
    /** Takes over the onset, swell, gate and bloom state of `other` (a room swap keeps a bloom going). */
    void takeDynamicsFrom(const ModFx& other) noexcept;

    double fs = 48000.0;
    Tank tank;
    std::array<Ring, 2> bloomLine;
    std::array<std::array<AllpassStage, 4>, 2> diffusers;
    FrameRing diffuserLines; // line 4 c + s is stage s of channel c
    std::array<int, FrameRing::kLines> diffuserWhole{};       // each line's `whole`
    std::array<float, FrameRing::kLines> diffuserFraction{};  // and `fraction`
    float envFast = 0.0f, envSlow = 0.0f;
    float fastAttack = 0.0f, fastRelease = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
    float swell = 1.0f, swellRamp = 1.0f;
    float bloomLevel = 0.0f, bloomCoef = 0.0f;
    float sinceOnset = 1e9f;
    float duck = 1.0f, duckCoef = 0.0f;
    bool armed = true;
    float gateFrom = 1.0f, holdCount = 0.0f, gate = 1.0f;
    bool onset = false;
    float bloomDelay = -1.0f, bloomDelayOld = 0.0f;
    int bloomXfadePos = 1, bloomXfadeLen = 1;
    float sizeSeen = -1.0f, swellSeconds = 0.05f, decaySeen = 1.5f; // the swell time and T60 of the last size
    tolvane::dsp::PeakWatch ranAway;                                // what the tank was fed since the last check
    tolvane::dsp::Remembered swellCosine; // the swell's cosine for its last angle, which rests at pi between onsets
    tolvane::dsp::Remembered mixCosine;   // the mix law's dry shape, whose angle rests with the mix

    /** The mix law for one mix and room amount: the room's share `k`, the wet gain and the dry shape. */
    struct MixLaw
    {
        float mix = std::numeric_limits<float>::quiet_NaN(), space = std::numeric_limits<float>::quiet_NaN();
        float k = 0.0f, wet = 0.0f, shape = 1.0f;
    };
    MixLaw mixLaw(float mix, float space) noexcept;
    MixLaw law; // the last mix law made, for the mix and room amount it was made for
    static constexpr std::array<float, 9> kLoudnessTrim{1.0f,        0.9874156f,  0.9616123f, 0.89433455f, 0.8531001f,
                                                        0.86099374f, 0.79524326f, 0.7387543f, 0.7473087f};
};

} // namespace tinsmor::tinsmod
