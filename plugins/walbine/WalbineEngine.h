#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"
#include "dsp/Phasor.h"
#include "dsp/Smoother.h"

#include <array>

/** Walbine's sound, without JUCE: the breathing ensemble chorus and its flood wash. */
namespace walbine
{

/** A stereo chorus of two, four or six voices read from one delay line, whose depth, levels and spread follow
    the player's dynamics ("breath"), then an optional wash of eight darkening trail taps through a saturating
    feedback delay and a small all-pass diffuser, a character stage (clean, bucket-brigade with compander, or
    tape with wow and flutter), a tilt tone, a short widener on the right channel and the wet/dry mix.

    `setParams` takes the block's record before its `process`; choices arrive as indices (limited to 0..2).
    Every buffer is sized by `prepare`; `process` allocates nothing and takes no lock. An engine that was never
    prepared does nothing. A block works out its values once (`beginBlock`), then runs in spans of up to 64
    samples, each in passes, since only the input's followers and the filters after the voices feed back from
    one sample to the next: the voices' modulation (`modulateAhead`); the line is fed and the breath and onset
    followers move, the flood sets the wet share and the breathing the voices' sweep (`feedLine`,
    `followBreath`, `watchOnsets`, `floodAndMix`, `breathe`, `sweep`); the pans (`panAhead`); the voices, one at a
    time over the span (`renderVoices`); the trail and wash (`trailAndWash`) and the diffuser (`diffuse`); then
    sample by sample the character, high-pass and tilt and widener shape the result (`applyCharacter`,
    `highPassAndTilt`, `widen`).

    Threads: the audio thread owns everything; the values a face shows (`breathGainNow`, `rateSmoothed`,
    `floodAmount`, `swell`) are for the processor to publish. */
class WalbineEngine
{
public:
    /** Pan position of voice j (only 0..5 are used). */
    static constexpr std::array<float, 8> kPan{-1.0f, 1.0f, -0.4f, 0.4f, -0.75f, 0.75f, 0.0f, 0.0f};
    /** The trail taps' delays in ms, their weights and their low-pass corners in Hz. */
    static constexpr std::array<float, 8> kTrailMs{70.0f, 96.0f, 124.0f, 155.0f, 190.0f, 231.0f, 278.0f, 331.0f};
    static constexpr std::array<float, 8> kTrailW{1.0f, 0.94f, 0.87f, 0.8f, 0.73f, 0.66f, 0.58f, 0.5f};
    static constexpr std::array<float, 8> kTrailHz{5200.0f, 4800.0f, 4400.0f, 4000.0f,
                                                   3600.0f, 3300.0f, 3000.0f, 2700.0f};
    static constexpr int kMaxVoices = 6;

    /** The per-block record: knobs 0..1, choices as indices. */
    struct Params
    {
        float rate = 0.383f; ///< 0.05 Hz x 160^rate
        float depth = 0.5f;
        float breath = 0.5f; ///< 0.5 = no breathing
        float width = 0.5f;  ///< 0 on a mono output
        float tone = 0.5f;   ///< 0.5 = flat
        float mix = 0.4f;
        int voices = 1;    ///< 0, 1, 2: 2, 4, 6 voices
        int character = 0; ///< 0 Digital, 1 BBD, 2 Tape
        int shape = 0;     ///< 0 Sine, 1 Tri, 2 Swirl
        int btime = 1;     ///< 0 Fast, 1 Med, 2 Slow
        bool flood = false;
    };

    Params params;

    /** Takes the block's record. */
    void setParams(const Params& record) noexcept { params = record; }

    /** What the character stage is for a rate: its high-pass and low-pass corners and low-pass poles. */
    struct Character
    {
        float highPassHz, lowPassHz;
        int poles;
    };
    static Character characterAt(int index, double sampleRate) noexcept;

    /** Sizes and zeroes every buffer for `sampleRate` (48000 when not positive) and resets the state. */
    void prepare(double sampleRate, int maxBlock);
    /** Back to the state `prepare` left. */
    void reset() noexcept;
    /** Renders n samples; the outputs may be the inputs. Nothing when n <= 0 or not prepared. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    double sampleRate() const noexcept { return fs; }
    bool prepared() const noexcept { return line.size() > 0; }

    // Looked at by the tests.
    /** Voice j's delay in ms at the last sample. */
    float voiceDelayMs(int j) const noexcept { return lastDelayMs[static_cast<std::size_t>(j)]; }
    /** Trail tap k's fade level. */
    float trailLevel(int k) const noexcept { return tapLevel[static_cast<std::size_t>(k)]; }
    /** Whether the trail and wash ran at the last sample. */
    bool trailRan() const noexcept { return trailRunning; }
    float voiceGain(int j) const noexcept { return gain[static_cast<std::size_t>(j)]; }

    // What a face shows, as the last block left it (audio thread: the processor publishes them).
    /** The breathing factor, 0..1 (1: not breathing). */
    float breathGainNow() const noexcept { return breathNow; }
    /** The modulation speed in Hz after its glide; -1 before the first block. */
    float rateSmoothed() const noexcept { return static_cast<float>(rateNow); }
    /** How far the flood has risen, 0..1. */
    float floodAmount() const noexcept { return static_cast<float>(floodNow); }
    /** The swell the onsets kick, 0..1. */
    float swell() const noexcept { return swellGlide.value; }

private:
    /** What a block works out once from the record and the rate. */
    struct Block
    {
        float rateHz = 0.05f; ///< the voices' modulation speed the glide heads for
        float baseDepthMs = 0.0f, wowDepthMs = 0.0f;
        float breath = 0.0f, breathAmount = 0.0f; ///< -1..1 (0: no breathing) and its magnitude
        float attack = 0.0f, release = 0.0f, recoveryStep = 0.0f;
        Character character{};
        bool bbd = false, tape = false, saturateInput = false;
        float lowCoefficient = 0.0f, hpPole = 0.0f;
        float mix = 0.0f, plainWet = 0.0f, plainDry = 0.0f;
        int voiceCount = 2;
        float voiceNorm = 1.0f;
        float width = 0.0f, diffuserWidth = 0.0f;
        bool tilt = false;
        float lowTilt = 1.0f, highTilt = 1.0f, tiltCoefficient = 0.0f;
        float flood = 0.0f; ///< 0 or 1
        bool washActive = false;
        int holdOff = 0, shape = 0;
        double floodRise = 0.0, floodFall = 0.0, rateGlide = 0.0;
        float trailGlide = 0.0f, kickDecay = 0.0f, washCoefficient = 0.0f, compFast = 0.0f, compSlow = 0.0f;
        float msToSamples = 48.0f;
        double washTapA = 0.0, washTapB = 0.0;
        bool washTapsWhole = false; ///< both wash taps lie on samples (48 and 96 kHz): the curve gives the samples
        float invFs = 0.0f;
    };
    /** The wash amount of a sample and the wet and dry gains it leaves. */
    struct Mix
    {
        float wash, wet, dry;
    };
    /** A sample's sweep of the voices: depth and tape wobble in ms, the spread and the pan it opens to. */
    struct Sweep
    {
        float depthMs, wobbleMs, spread, pan;
    };

    /** Works out the block's values (and starts the rate glide on the first block). */
    [[gnu::always_inline]] Block beginBlock() noexcept;
    // The steps of one sample, in the order they run; each is inlined into `process`.
    [[gnu::always_inline]] float feedLine(const Block& k, tolvane::dsp::DelayLine::Cursor& feed, float xl,
                                          float xr) noexcept;
    [[gnu::always_inline]] float followBreath(const Block& k, float a) noexcept;
    [[gnu::always_inline]] float watchOnsets(const Block& k, float a) noexcept;
    [[gnu::always_inline]] Mix floodAndMix(const Block& k, float swellNow) noexcept;
    [[gnu::always_inline]] float breathe(const Block& k, float q) noexcept;
    [[gnu::always_inline]] Sweep sweep(const Block& k, float breathing, float wash) noexcept;
    /** The voices' modulation for the next `m` samples (at most kSpan): the rate glide, each voice's phases and
        its sweep value, worked out ahead because none of it hears the audio, so that a row of sines runs side
        by side. */
    static constexpr int kSpan = 64;
    using Ahead = std::array<std::array<float, 8>, kSpan>; // [sample][voice], lanes past the voices unused
    [[gnu::always_inline]] void modulateAhead(const Block& k, int m, Ahead& lfo) noexcept;
    /** The sine and cosine of each mirrored voice pair's pan angle for the span's samples. */
    struct PanAhead
    {
        std::array<std::array<float, kSpan>, kMaxVoices / 2> cosine, sine;
    };
    [[gnu::always_inline]] static void panAhead(const float* spread, int m, PanAhead& pans) noexcept;
    /** The span's breathing factor and the sweep's depth and wobble in ms, sample by sample. */
    struct SpanSweep
    {
        std::array<float, kSpan> breathing, depthMs, wobbleMs;
    };
    /** The voices' sums over the span's `m` samples (the line holds all of them already). */
    [[gnu::always_inline]] void renderVoices(const Block& k, const SpanSweep& sw, const Ahead& lfoAhead,
                                             const PanAhead& pans, int m, float* left, float* right) noexcept;
    /** `echoAhead`: the wash taps' read for this sample worked out ahead, or null to read them here. */
    [[gnu::always_inline]] bool trailAndWash(const Block& k, float wash, int later, const float* echoAhead,
                                             float& diffuserIn) noexcept;
    [[gnu::always_inline]] void diffuse(const Block& k, const float* in, int m, float* left, float* right) noexcept;
    [[gnu::always_inline]] void applyCharacter(const Block& k, float (&s)[2]) noexcept;
    [[gnu::always_inline]] void highPassAndTilt(const Block& k, float (&s)[2]) noexcept;
    [[gnu::always_inline]] void widen(float spread, float (&s)[2]) noexcept;

    void resetState() noexcept;
    /** How far back in the line a voice or tap reads for a delay in samples: at least 1, at most L - 3. */
    [[gnu::always_inline]] double readPosition(double delay) const noexcept;

    double fs = 48000.0;
    float smooth10ms = 1.0f, peakFall = 1.0f;
    int lineLength = 0;

    tolvane::dsp::DelayLine line, haasLine, washLine;
    std::array<tolvane::dsp::DelayLine, 4> allPass; // left 1, right 1, left 2, right 2

    // State.
    float env = 0.0f, envPeak = 0.0f;
    float breathNow = 1.0f;
    // The two slow glides run in double: in float their steps would stall a fraction of a per cent short.
    double rateNow = -1.0;
    double floodNow = 0.0;
    float kick = 0.0f;
    tolvane::dsp::Smoother swellGlide, onsetFast, onsetSlow;
    int holdCount = 1048576;
    float recovery = 1.0f;
    tolvane::dsp::Phasor trailPhase, wowPhase, flutterPhase;
    // The trail taps, one array per quantity so that the per-tap steps vectorise: fade level, low-pass state and
    // low-pass coefficient.
    std::array<float, 8> tapLevel{}, tapState{}, tapCoefficient{};
    float washState = 0.0f;
    std::array<tolvane::dsp::Phasor, kMaxVoices> phaseA{}, phaseB{}, phaseC{};
    std::array<float, kMaxVoices> gain{};
    std::array<std::array<float, 2>, 4> lowPass{};
    float compFast = 0.0f, compSlow = 0.0f;
    std::array<float, 2> hpIn{}, hpOut{};
    std::array<float, 2> toneLow{};
    bool trailRunning = false;
    std::array<float, kMaxVoices> lastDelayMs{};
};

} // namespace walbine
