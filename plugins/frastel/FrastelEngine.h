#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"
#include "dsp/OnePole.h"
#include "dsp/Phasor.h"
#include "dsp/Smoother.h"

#include <array>
#include <cstdint>
#include <vector>

/** Frastel's sound: a stereo modulated-delay engine with three modes (a six-voice chorus, a two-rotor rotary
    speaker, a flanger sweeping around a fixed tap), a colour voice on top (Braid, Detune or Halo), three
    characters of the line (clean digital, bucket-brigade, tape), a tone and tilt stage, a Haas widener and the
    dry/wet mix. The second foot switch arrives as two flags: `ramp` speeds the rotors up, `bloom` swells
    everything and, with Braid, freezes the newest 120 ms into a loop. No JUCE, no face. */
namespace frastel
{

/** An oscillator phase in turns, kept in double precision: the slowest rotor (0.03 Hz) would drift off its
    speed in single precision. */
using Phase = tolvane::dsp::PhasorOf<double>;

/** Pan of chorus voices 0..5 at full width. */
inline constexpr std::array<float, 6> kPan{-1.0f, 1.0f, -0.4f, 0.4f, -0.75f, 0.75f};

/** The engine. `setParams` takes the block's record (`Params`) once per block; the engine only reads it,
    clamped. Everything the engine keeps is public so that tests can look at it; only `process` writes it (and
    `prepare` / `reset`).

    Phases are kept in turns (0..1) by `Phase`; times are converted from milliseconds as
    ms x 0.001 x rate. `process` runs on the audio thread, allocates nothing and takes no lock; `prepare` sizes
    every line (message thread, never during `process`). */
class FrastelEngine
{
public:
    /** The per-block record: knobs 0..1, choices as indices (limited to 0..2), the two foot-switch flags. */
    struct Params
    {
        float rate = 0.35f;
        float depth = 0.45f;
        float color = 0.0f;
        float width = 0.5f;
        float tone = 0.5f;
        float mix = 0.5f;
        int mode = 0;       ///< 0 Chorus, 1 Rotary, 2 Flange
        int colorVoice = 0; ///< 0 Braid, 1 Detune, 2 Halo
        int character = 1;  ///< 0 Digital, 1 BBD, 2 Tape
        int shape = 0;      ///< 0 Sine, 1 Triangle, 2 Swirl
        bool ramp = false;
        bool bloom = false;
    };

    Params params;
    /** The rate `prepare` was given (48000 when it was not above 0). */
    float sampleRate = 48000.0f;

    /** Takes the block's record. */
    void setParams(const Params& record) noexcept { params = record; }

    /** Sizes and clears every line for `fs` (48000 when not above 0) and resets the state. May allocate. */
    void prepare(double fs, int maxBlock = 0);
    /** Clears the lines and resets the state as `prepare` does, without sizing anything. */
    void reset() noexcept;
    /** Renders n samples; the outputs may be the inputs. Does nothing when n <= 0 or before `prepare`. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** The length of a line holding `seconds` at `fs`: max(ceil(fs x T), 56) + 8, the product in single
        precision, T the single-precision value of the milliseconds x 0.001. */
    static int lineLength(float fs, float milliseconds) noexcept;

    // Lines.
    tolvane::dsp::DelayLine inputLine, haasLine, flangeLine, rotorHighLine, rotorLowLine, freezeSourceLine, voiceLine,
        haloAllpassLine;
    std::vector<float> freezeLoop;
    int freezeLength = 0;

    // State kept from block to block.
    /** Per chorus voice: the LFO's phase (the first Swirl component too: it starts and moves with it) and the
        two further Swirl components. */
    std::array<Phase, 6> chorusPhaseA{}, chorusPhaseC{}, chorusPhaseD{};
    Phase wowPhase, flutterPhase;
    std::array<tolvane::dsp::OnePole, 2> toneStage1{}, toneStage2{}, tiltLow{};
    tolvane::dsp::Smoother smoothedColor; ///< value: the colour amount, 0..1
    tolvane::dsp::Smoother dryGain, wetGain, smoothedDepth;
    float bloomAmount = 0.0f;
    Phase hornPhase, drumPhase;
    float rotorRate = -1.0f; ///< rotor speed in Hz; -1 until the first block
    tolvane::dsp::OnePole crossoverLow;
    Phase flangePhase;
    std::array<Phase, 3> flangeSwirlPhases{};
    float flangeFeedback = 0.0f;
    std::array<Phase, 3> detunePhases{};
    Phase braidHornPhase, braidDrumPhase;
    float braidRate = 1.3f; ///< Braid rotor speed in Hz
    std::array<Phase, 3> braidPhases{};
    float freezePosition = 0.0f;
    float freezeLevel = 0.0f;
    bool freezeCaptured = false;
    /** Wet samples dropped because they were not finite, counted while the wet gain is above 0. */
    std::uint64_t droppedWet = 0;

private:
    /** What a block computes once from the record. */
    struct Block
    {
        float fs = 48000.0f;
        float width = 0.0f;
        float t = 0.0f; // tone, -1..1
        float colourTarget = 0.0f;
        float rotorTarget = 0.0f;
        float braidFloor = 0.0f;
        float haasAmount = 0.0f;
        int haasDelay = 0;
        bool haas = false;
        int mode = 0, voice = 0, character = 0, shape = 0;
        float msToSamples = 48.0f;
        // Per-sample shares of the smoothers that run at a fixed time constant.
        float rotorGlide = 0.0f, freezeIn = 0.0f, freezeOut = 0.0f;
        float bloomUp = 0.0f, bloomDown = 0.0f;
        float chorusIncrement = 0.0f;
        // The depth-derived values, recomputed while the depth moves.
        float chorusSweep = 0.0f, flangeSweep = 0.0f, feedback = 0.0f, wowDepth = 0.0f;
        // Pans that do not move within a block.
        std::array<float, 6> chorusLeft{}, chorusRight{};
        std::array<float, 3> braidLeft{}, braidRight{}, detuneLeft{}, detuneRight{};
        // Glides that one step would leave where they are stay there for the whole block, so they are not
        // stepped: the colour (and with it the colour voice's amount `colourAmount`), the bloom, the freeze's
        // fade-out and the Braid rotor's speed (and with it its phases' increments).
        bool colourRests = false, bloomRests = false, freezeRests = false, braidRests = false;
        // The dry and wet gains and the depth, when all three sit on their targets, stay there for the block.
        bool levelsRest = false;
        // The tilt's two shares, and whether it tilts at all.
        bool tilt = false;
        float tiltLowShare = 1.0f, tiltHighShare = 1.0f;
        float colourAmount = 0.0f;
        float braidHornStep = 0.0f, braidDrumStep = 0.0f;
        std::array<float, 3> braidVoiceSteps{};
    };

    void beginBlock(Block& b) noexcept;
    static void deriveFromDepth(Block& b, float d) noexcept;
    /** Which glides rest for the block, and what the resting ones hold it to. */
    void restingGlides(Block& b) const noexcept;
    /** The chorus voices' LFO values for the next `m` samples (at most kAhead), into `chorusLfo`: their phases
        move with nothing else the block does. */
    void chorusAhead(const Block& b, int m) noexcept;
    /** The chorus on one sample, its six LFO values `lfo`. */
    [[gnu::always_inline]] inline void chorus(const Block& b, const float* lfo, float tapeOffset, float& L,
                                              float& R) noexcept;
    void rotary(const Block& b, float x, float tapeOffset, float& L, float& R) noexcept;
    [[gnu::always_inline]] inline void flange(const Block& b, float mono, float tapeOffset, float& L,
                                              float& R) noexcept;
    [[gnu::always_inline]] inline void colourVoice(const Block& b, float& L, float& R) noexcept;
    [[gnu::always_inline]] inline void braid(const Block& b, float m, float k, float& L, float& R) noexcept;

    /** The chorus phases within a block, A, C and D of each voice in three rows of six (`process` takes them from
        and hands them back to the voices' oscillators), and their increments. */
    std::array<double, 18> chorusTurns{}, chorusSteps{};
    /** How many samples the chorus's LFO values are worked out ahead, and they, eight a sample (six used). */
    static constexpr int kAhead = 64;
    std::array<float, 8 * kAhead> chorusLfo{};
    /** The phases behind them, 24 floats a sample: the eighteen `stepTurns` writes and six that stay 0. */
    std::array<float, 24 * kAhead> chorusPhaseRows{};

    /** Coefficients fixed by the rate (computed in `prepare`). */
    float crossoverCoefficient = 0.0f;
    float smoothShare02 = 0.0f, smoothShare012 = 0.0f;
    float toneCoefficient = 1.0f;
};

} // namespace frastel
