#pragma once

#include "effects/SecondPlayer.h"
#include "dsp/Biquad.h"
#include "dsp/Engine.h"
#include "dsp/Recovery.h"
#include "dsp/Remembered.h"

#include <array>
#include <cstdint>
#include <limits>

/** Merlisk's sound, without JUCE: an 80-band analytic filter bank that halves and doubles each band's phase,
    the three characters built around two such banks, and the engine that adds a second player. */
namespace merlisk
{

using Filter = tolvane::dsp::Biquad<float>;

/** The per-block settings both voice sets and their banks read. */
struct VoiceSettings
{
    std::int32_t engine = 0;    ///< 0 Poly, 1 Mono, 2 Vint
    std::int32_t range = 0;     ///< 0 All, 1 Root, 2 12 String
    float lowestSubHz = 31.0f;  ///< no sub-octave is made below this
    float character = 0.0f;     ///< 0..1
    std::int32_t attack = 0;    ///< 0 Pick, 2 Swell, 3 Slow
};

/** Four voices in the order two octaves down, one down, one up, two up. */
using Voices = std::array<float, 4>;

/** The polyphonic octave generator: 80 one-sided band-passes from 60 Hz to about 1685 Hz at about 16 kHz, each
    band's phase halved (down), halved twice, doubled (up) and quadrupled, its amplitude kept. Audio thread once
    prepared; nothing allocates. */
class PolyBank
{
public:
    static constexpr int kBands = 80;
    static_assert(kBands % 8 == 0, "the bands run in groups of eight");

    /** The 80 band-pass channels, one array per quantity (so that a bank step runs eight bands at a time): the
        complex coefficients b1, b2, a1, a2 (real and imaginary parts), the complex states s1 and s2, the output y
        and octave-down value `sub` of the last step, the real coefficient b0, the envelope and the two phase
        signs. */
    struct Bands
    {
        using Row = std::array<float, 80>;
        Row b1r{}, b1i{}, b2r{}, b2i{}, a1r{}, a1i{}, a2r{}, a2i{};
        Row s2r{}, s2i{}, s1r{}, s1i{};
        Row yr{}, yi{};
        Row subr{}, subi{};
        Row b0{};
        Row env{};
        Row sign1{}, sign2{};
    };

    float thresholdRatio = 0.1f;
    float peakRatio = 1.0f;
    double onsetWindowSeconds = 0.12;
    float harmonicSpread = 0.03f;
    float rootGlide = 0.003f;
    bool rootFollow = false;
    double sampleRate = 48000.0;
    double bankRate = 16000.0;
    std::int32_t decimation = 3;
    std::int32_t phase = 0;
    std::int32_t rootBand = 0;
    std::int32_t detectCounter = 0;
    float envCoef = 0.01f;
    float weightCoef = 0.01f;
    float width = 0.0f;
    std::array<Filter, 2> inputLowpass{};
    /** The designs of the four voices' output low-passes (one design in four copies); their states are
        `outputZ1` and `outputZ2`. */
    std::array<std::array<Filter, 3>, 4> outputLowpass{};
    /** The output low-passes' two states for each section, the four voices side by side, so that the voices
        step together. */
    std::array<std::array<float, 4>, 3> outputZ1{}, outputZ2{};
    Bands bands{};
    std::array<float, kBands> centreHz{};
    std::array<float, kBands> bandwidthHz{};
    float rootHz = 100.0f;
    std::int64_t stepCount = 0;
    std::int64_t gateStart = 0, gateEnd = 0;
    bool gated = false;
    std::array<float, kBands> floorLevel{};
    std::array<float, kBands> twelveFade{};
    std::array<float, kBands> subCut{};
    std::array<float, kBands> twoDownCut{};
    std::array<float, kBands> harmonicWeight{};
    std::array<float, 4> sums{};

    PolyBank();

    /** The centre of band `i` in Hz (also defined one band beyond each end). */
    static double centre(int i) noexcept;

    /** Rates, filters and the design for `rate` (48 kHz when not above 0), every running state cleared except
        `rootHz`. Message thread, audio stopped. */
    void prepare(double rate) noexcept;
    /** Redesigns the 80 bands with `widthFactor` times their spacing, keeping their states (any thread that
        owns the bank, between samples). */
    void designBands(float widthFactor) noexcept;
    /** The band design of `from` (its rows, widths and factor), as `designBands` of its factor would make it here
        when both banks run at one rate, keeping this bank's states. */
    void copyDesign(const PolyBank& from) noexcept;
    /** The width factor of the bands' last design. */
    float designedFactor = std::numeric_limits<float>::quiet_NaN();
    /** One sample in, four out at the full rate. */
    Voices process(float in, const VoiceSettings& settings) noexcept;
    /** The input low-pass alone: one sample in, the bank's input (silence below 1e-30 as exact zeros) out.
        Inline in the engine's source, beside its callers, like `processFiltered`. */
    inline float filterInput(float in) noexcept;
    /** `process` for an input already through an input low-pass of this design and state (`filterInput`): a bank
        that runs beside another on the same samples takes the other's filtered input. */
    inline Voices processFiltered(float v, const VoiceSettings& settings) noexcept;

private:
    // Each band's smoothing targets of the 12-string fade and the two sub cuts, for the settings they were made for.
    std::array<float, kBands> twelveTarget{}, subTarget{}, twoDownTarget{};
    std::int32_t targetsRange = -1;
    float targetsLowest = -1.0f;
    /** The weight glides have come to rest for these targets (see `updateWeights`). */
    bool weightsSettled = false;
    /** The same for the 12-string fade and the two sub cuts, which rest apart from the weights. */
    bool fadesSettled = false;
    /** What each band's sub cuts leave of its octave down (1 - `subCut`) and of its two down (1 - `twoDownCut`),
        made again whenever the cuts glide, so that a bank step reads them in place of working them out. */
    std::array<float, kBands> subKeep{}, twoDownKeep{};
    /** Each output low-pass section's coefficients in four copies, one for each voice, so that the voices' step
        reads them as it reads their states. */
    struct OutputRows
    {
        std::array<float, 4> b0{}, b1{}, b2{}, a1{}, a2{};
    };
    std::array<OutputRows, 3> outputRows{};
    /** What a band's design takes from its centre alone at this bank rate, made by `prepare` so that a redesign
        (the character moving) works out only what its width changes: each band's spacing to its neighbours, and
        the cosine and sine of its centre's angle per step and of twice that angle. */
    std::array<double, kBands> bandSpacing{}, cosW{}, sinW{}, cos2W{}, sin2W{};
    // One step's four contributions of every band, summed in band order afterwards.
    std::array<float, kBands> part0{}, part1{}, part2{}, part3{};

    static constexpr std::size_t kGroups = kBands / 8;
    /** For each group of eight bands, the bounds of the harmonics its bands can weigh (see `findReach`), made for
        the spread `reachSpread` and the bands' last design (NaN: to be made again). */
    std::array<double, kGroups> groupLow{}, groupHigh{};
    float reachSpread = std::numeric_limits<float>::quiet_NaN();

    void findReach() noexcept;
    /** One glide step of every band's `row` towards `target` (1 where null); how many values moved. */
    std::uint32_t glideRow(std::array<float, kBands>& row, const std::array<float, kBands>* target) noexcept;
    void step(float v, const VoiceSettings& settings) noexcept;
    void updateWeights(bool tracking, const VoiceSettings& settings) noexcept;
    int searchRoot() const noexcept;
};

/** The input conditioner of the voices: DC blocker, two 420 Hz one-poles and a playing-level follower. */
struct MonoOct
{
    float sampleRate = 48000.0f;
    float lowpassCoef = 0.0f;
    float levelAttack = 0.0f;
    float levelRelease = 0.0f;
    float prevIn = 0, dcState = 0, lp1 = 0, lp2 = 0, level = 0;

    void prepare(float rate) noexcept;
    void reset() noexcept;
    /** Follows one input sample; the playing level is `level`. Inline in the engine's source, beside its caller. */
    inline void follow(float x) noexcept;
};

/** Gain of each bank voice, two down to two up. */
inline constexpr std::array<float, 4> kLaneTrim{1.984f, 1.968f, 1.778f, 1.852f};

/** Four octave voices from one mono sample, in the three characters (Poly, Mono, Vint) and three attack styles,
    crossfaded on a change. Owns a reference bank (width 1) and a character bank. Audio thread once prepared. */
class OctaveVoices
{
public:
    /** The four lanes' records, one row of four per quantity, so that the lanes run side by side: the level
        follower, the Mono treatment's match powers and tone low-pass, the Vint treatment's match powers and gate,
        and the Vint low-pass (coefficients and states, one design per lane). */
    struct Lanes
    {
        using Row = std::array<float, 4>;
        Row level{};
        Row monoPowerIn{}, monoPowerOut{};
        Row vintPowerIn{}, vintPowerOut{};
        Row vintGate{};
        Row toneHz{100, 100, 100, 100};
        Row toneLp1{}, toneLp2{};
        Row b0{}, b1{}, b2{}, a1{}, a2{}, z1{}, z2{};

        /** One lane's quantities, read or written in place. */
        struct Lane
        {
            float& level;
            float &monoPowerIn, &monoPowerOut;
            float &vintPowerIn, &vintPowerOut;
            float& vintGate;
            float& toneHz;
            float &toneLp1, &toneLp2;
        };
        Lane operator[](std::size_t i) noexcept
        {
            return {level[i],        monoPowerIn[i], monoPowerOut[i], vintPowerIn[i], vintPowerOut[i],
                    vintGate[i],     toneHz[i],      toneLp1[i],      toneLp2[i]};
        }
    };

    float sampleRate = 48000.0f;
    float weightCoef = 0.0f;
    float polyWeight = 1.0f, monoWeight = 0.0f, vintWeight = 0.0f;
    /** Whether the three weights' glides move under the settings last taken (false: all three rest). */
    bool weightsGlide = true;
    bool ducking = false;
    /** The character control, written by the owner once per block. */
    float character = 0.0f;
    PolyBank charBank;
    std::array<float, 4> refPower{}, charPower{};
    float matchCoef = 0.0f;
    Lanes lanes{};
    float laneAttack = 0, laneRelease = 0, laneMatchCoef = 0;
    float attackEnv = 1.0f;
    PolyBank refBank;
    MonoOct monoOct;
    Filter onsetHighpass{};
    float fastAttack = 0, fastRelease = 0, slowAttack = 0, slowRelease = 0;
    float onsetThreshold = 0.0031622776f;
    float fastEnv = 0, slowEnv = 0;
    std::int32_t cooldown = 0;
    std::int32_t cooldownLength = 0;

    void prepare(double rate) noexcept;
    /** What the settings and the character control decide for as long as they hold: the banks' widths and root
        following, the shapers' constants, and the values that rest under them. `process` takes them on every
        call; a caller whose settings hold through a block may take them once, before its first sample. A
        redesign of the character bank copies `designed` (when given) if that bank at this rate already holds the
        design for the new width. */
    void takeSettings(const VoiceSettings& settings, const PolyBank* designed = nullptr) noexcept;
    Voices process(float in, const VoiceSettings& settings) noexcept;
    /** `process` of two sets on one sample each (`xa` into `a`, `xb` into `b`) with the same settings, which each
        set has already taken (`takeSettings`) with its character as it is now: the same values as two calls, the
        two sets' lanes run side by side. */
    static void processPair(OctaveVoices& a, float xa, OctaveVoices& b, float xb, const VoiceSettings& settings,
                            Voices& outA, Voices& outB) noexcept;

    /** Picks detected since prepare (for tests and meters). */
    std::int64_t picks = 0;

    /** Until the character first moves, the character bank has the reference bank's design, input and gating,
        so its every value equals the reference bank's: it is not run, the reference's output stands for it, and
        at the first move it starts from a copy of the reference. False runs it all the same (for tests). */
    bool shareTwinBank = true;
    /** Whether the character bank is still the reference bank's untouched twin (set by `prepare`). */
    bool charBankIsTwin = true;

private:
    using Lane4 = float __attribute__((vector_size(16)));
    /** What steps 1 to 7 of a sample hand to the lanes: the trimmed bank voices, the Vint gate and the pick. */
    struct Front
    {
        Lane4 p;
        float gateOpen;
        bool pick;
    };
    Front front(float x, const VoiceSettings& s) noexcept;
    /** Under Mono: glides the two down lanes' tone corners and gives the exponents of their low-passes' shares
        (lanes 0 and 1). */
    Lane4 toneArguments(const VoiceSettings& s) noexcept;
    /** The Mono treatment, with the tone shares of lanes 0 and 1 (`toneShare`, read under Mono only). */
    void monoLanes(const VoiceSettings& s, Lane4 v, Lane4 amp, Lane4 square, Lane4 toneShare, Lane4& m) noexcept;
    Voices back(Lane4 mixed, bool pick, const VoiceSettings& s) noexcept;

    /** The lanes' shaper constants for the character they were made for (NaN: none yet). */
    struct Shape
    {
        float character = std::numeric_limits<float>::quiet_NaN();
        float monoK = 0, monoNorm = 1, downDrive = 0, upDrive = 0, downNorm = 1, upNorm = 1;
        /** The Vint drives and norms by lane: the down ones on lanes 0 and 1, the up ones on 2 and 3. */
        Lane4 drive{}, norm{1, 1, 1, 1};
    } shape;
};

/** The pick meter the face shows: a decaying peak of the input (about 0.3 s) and a count of picks (none closer
    than 90 ms, none at a peak of 0.004 or less, none unless the chunk's peak stands 2.2 times over its slow
    average), followed chunk by chunk. */
struct PickMeter
{
    float peak = 0.0f;
    int picks = 0; ///< counted since construction: preparing keeps the count, so a face sees only new picks
    float slowAverage = 0.0f;
    int hold = 0;

    /** Back to rest, keeping the count. */
    void restart() noexcept;
    /** Follows `n` input samples at rate `fs`. */
    void see(const float* in, int n, double fs) noexcept;
};

/** Merlisk's signal path: main octave voices, a second player (late, detuned, its own level on every pick, a
    vibrato on held notes) through its own voice set, tone, dry mix, equal-power placement, a bypass glide and a
    soft clip at 0.9 that never passes 0.98. All buffers are fixed arrays; nothing allocates after construction.

    The block's record arrives once per block on the audio thread (`setParams`, which also designs the tone),
    before `process`; `prepare` runs on the message thread while audio is stopped. The stereo form of `process`
    feeds the effect from the left input, follows it with the pick meter and writes both sides, or the mono mix
    to the left one when the record says the output is mono. */
class MerliskEngine
{
public:
    static constexpr int kHistory = 16384;
    static constexpr int kVib = 4096;
    static constexpr int kEnvHistory = 512;

    struct Reader
    {
        float offset = 0, speed = 0, speedTarget = 0, gain = 0;
    };

    /** The block's knobs and choices, as levels and targets. */
    struct Params
    {
        float dryGain = 1.0f;
        float twoDownLevel = 0.0f, oneDownLevel = 0.7f, oneUpLevel = 0.0f, twoUpLevel = 0.0f;
        float tone = 0.5f;
        VoiceSettings settings{}; ///< its character also drives both voice sets
        bool secondOn = false;
        float player = 0.5f;
        // The second player's playing: late by, spread, detuned and louder by (given to `secondPlayer`).
        float secondOffsetMs = 8.0f, secondSpreadMs = 4.0f, secondDetuneCents = 5.0f, secondLevelDb = 1.2f;
        float vibDepthMax = 0.0f;
        float secondMixTarget = 0.0f;
        float spreadTarget = 0.5f;
        float bypassTarget = 0.0f;
        bool stereo = true; ///< false: one output, which gets the mono mix
    };

    float sampleRate = 48000.0f;
    float levelCoef = 0.001f;
    float switchCoef = 0.001f;
    Params params;
    OctaveVoices mainVoices, secondVoices;
    /** The second player's settings and pick-detector settings (a record only: its own processing is not used). */
    tolvane::effects::SecondPlayer secondPlayer;
    float thresholdLin = 0.0f;
    float glideCoef = 0.0f;
    float fastEnv = 0, slowEnv = 0;
    std::int32_t holdCount = 0;
    std::int32_t fadeCount = 0, fadeLength = 1;
    std::int32_t activeReader = 0;
    std::uint32_t pickRng = 1;
    std::int32_t pickCount = 0;
    std::array<float, 8> pinkRows{};
    std::array<float, kEnvHistory> envHistory{};
    std::array<Reader, 2> readers{};
    std::int64_t writeIndex = 0;
    std::array<float, kHistory> history{};
    std::array<float, kVib> vibBuffer{};
    std::int64_t vibIndex = 0;
    float vibRate = 48000.0f;
    float vibPhase = 0.0f, vibDepth = 0.0f, vibHz = 5.0f;
    tolvane::dsp::Remembered vibRatio; ///< the vibrato's pitch ratio for its last depth in cents
    std::int32_t sincePick = 0;
    std::uint32_t vibRng = 1;
    std::array<Filter, 2> mainTone{}, secondTone{};
    float lastTone = -1.0f;
    float secondMix = 0.0f;
    float dryGainS = 1.0f, twoDownS = 0, oneDownS = 0, oneUpS = 0, twoUpS = 0;
    float secondOnS = 0, spreadS = 0;
    float bypassMix = 0;
    tolvane::dsp::PeakWatch voicesOut; ///< both players' voices after their tone filters, over the block

    /** Prepares for `rate` (48 kHz when not a positive finite number); `maxBlock` is not needed (no buffer
        depends on it). */
    void prepare(double rate, int maxBlock = 0) noexcept;
    /** Back to the state `prepare` leaves, at the prepared rate. */
    void reset() noexcept;
    /** Designs both tone chains for `t` unless it is within 0.002 of the last design. */
    void setTone(float t) noexcept;
    /** Takes the block's record: both voice sets' character, the second player's playing and the tone design. */
    void setParams(const Params& record) noexcept;
    /** `n` mono samples in; the mono mix to `outL` when not `stereo`, else both sides. `in` may be `outL`. */
    void process(const float* in, float* outL, float* outR, int n, bool stereo) noexcept;
    /** The stereo engine form: the left input feeds the effect and the pick meter, the right one is not read. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** The delay in samples the latest pick chose for the second player (`-offset` of the reader it set). */
    float lastPickDelay = 0.0f;
    /** The attack already heard (samples) at the latest pick. */
    float lastPickAttack = 0.0f;
    /** The input's pick meter (stereo form only). */
    PickMeter meter;

private:
    double preparedRate = 48000.0;
    Filter hp{};
    float fastRise = 0, fastFall = 0, slowRise = 0, slowFall = 0;
    bool stereoNow = true;
    /** Whether the levels' glides move in this block (false: every one rests where it is). */
    bool levelsGlide = true;
    /** The equal-power gains of the main and second players for the spread they were made for (NaN: none). */
    struct Pan
    {
        float spread = std::numeric_limits<float>::quiet_NaN();
        float mainLeft = 0, mainRight = 0, secondLeft = 0, secondRight = 0;
    } pan;
    float sample(float x, float& right) noexcept;
    void onPick() noexcept;
    float uniform(std::uint32_t& state) noexcept;
    float gaussian(std::uint32_t& state) noexcept;
    /** Everything `prepare` sets but the meter: also the recovery from a runaway. */
    void restart(double rate) noexcept;
};

/** S(t) = t^2 (3 - 2t) for t clamped to 0..1. */
inline float smoothStep(float t) noexcept
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace merlisk
