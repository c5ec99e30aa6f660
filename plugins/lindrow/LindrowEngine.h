#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"
#include "dsp/Recovery.h"
#include "plugins/lindrow/LindrowSpace.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace lindrow
{

/** The reverse answer. The last twelve seconds of the mono input live in a ring; a gate follows the level and
    measures each phrase from its last opening. In Gap mode, once the player has been silent long enough, one of
    three voices plays the end of the ring backwards over the phrase's length (bounded by the answer knob), at
    full, half or double speed, swelling in and fading out, once, as falling echoes or as a palindrome. In Flow
    mode two windowed readers half a window apart play the newest input backwards all the time, and the wet
    level is raised to keep the loudness when the mix favours the wet side. New playing ducks the answers. The
    space stage reverberates either the answers (Tape) or the input before it is stored (Inhale).

    The block's record arrives once per block (`setParams`), then `process` runs, both on the audio thread. The
    face reads only `published()` (through its processor): relaxed atomics stored once at the end of every
    block. */
class LindrowEngine
{
public:
    /** The per-block record: the knobs 0..1, the choices as their index. */
    struct Params
    {
        float listen = 0.55f;
        float answer = 0.5f;
        float swell = 0.35f;
        float space = 0.3f;
        float duck = 0.65f;
        float mix = 0.25f;
        std::int32_t mode = 0;  ///< 0 Gap, 1 Flow
        std::int32_t speed = 0; ///< 0 Full, 1 Half, 2 Double
        std::int32_t tail = 0;  ///< 0 Tape, 1 Inhale
        std::int32_t echo = 0;  ///< 0 Off, 1 Echo, 2 Palin
    };

    struct Voice
    {
        bool active = false;
        bool released = false;
        bool forward = false;
        int start = 0;
        int length = 0;
        int duration = 0;
        int age = 0;
        double position = 0.0;
        float rate = 1.0f;
        float swellGain = 0.0f;
        float releaseGain = 1.0f;
        float echoGain = 1.0f;
    };

    /** What the face may read from another thread: each value whole, at most one block old. */
    struct Published
    {
        struct VoiceView
        {
            std::atomic<bool> active{false};
            std::atomic<bool> released{false};
            std::atomic<int> age{0};
            std::atomic<int> duration{0};
        };

        std::atomic<float> mode{0.0f};
        std::array<VoiceView, 3> voices;
        std::atomic<float> duckAmount{0.0f};
        std::atomic<bool> phraseActive{false};
        std::atomic<int> phraseLength{0};
        std::atomic<int> maxAnswerLength{0};
        std::atomic<int> flowWindow{0};
        std::atomic<double> flowPos0{0.0};
        std::atomic<int> answerCount{0};
    };

    LindrowEngine() = default;
    LindrowEngine(const LindrowEngine&) = delete;
    LindrowEngine& operator=(const LindrowEngine&) = delete;

    /** Sizes both 12 s rings and the space stage for `sampleRate` (48000 when not above 0) and resets. */
    void prepare(double sampleRate, int maxBlock = 0);
    /** Back to the state `prepare` left, keeping the parameters, the answer count and the glides. */
    void reset() noexcept;
    /** Takes the block's record. */
    void setParams(const Params& record) noexcept { params = record; }
    /** n samples; the outputs may be the inputs. Nothing before `prepare` or for n <= 0. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    const Published& published() const noexcept { return shown; }

    Params params;

    // Read by tests on the audio side (the thread that runs `process`).
    float sampleRate = 48000.0f;
    int historySize = 0;
    int writeIndex = 0;
    float inputLevel = 0.0f;
    bool gateOpen = false;
    bool phraseActive = false;
    int silenceCount = 0;
    int phraseLength = 0;
    int maxAnswerLength = 0;
    int flowWindow = 0;
    int answerCount = 0;
    std::array<Voice, 3> voices{};
    float duckGain = 1.0f;
    float duckAmount = 0.0f;
    float smoothedMix = 0.25f;
    float smoothedFlow = 0.0f;
    float flowGain = 1.0f;
    float flowGainTarget = 1.0f;
    std::array<double, 2> flowPos{};

    /** The silence that ends a phrase at the current listen value, in samples. */
    int silenceSamples() const noexcept;
    /** The space stage's settings for the current block. */
    const LindrowSpace::Settings& spaceSettings() const noexcept { return space; }
    const LindrowSpace& spaceStage() const noexcept { return stage; }
    const std::vector<float>& ring() const noexcept { return history.samples(); }
    const std::vector<float>& inhaleRing() const noexcept { return inhaleHistory.samples(); }

    /** Dry and wet gains of the mix law for a mix value m. */
    static void mixGains(float m, float& dry, float& wet) noexcept;

private:
    void triggerResponse(int maxLength, int back, float rate) noexcept;
    int wrap(int i) const noexcept;
    float readRing(const float* source, int i0, int i1, float frac) const noexcept;
    void publish() noexcept;

    // The two 12 s rings: the input and (Inhale) the input through the space stage. The engine keeps its own write
    // index over both (the inhale ring is written only while Inhale is on) and reads them at whole positions in
    // either direction, each read between a sample and its neighbour on the reading's side.
    tolvane::dsp::DelayLine history, inhaleHistory;
    float levelAttack = 0.0f, levelRelease = 0.0f;
    float duckDown = 0.0f, duckUp = 0.0f;
    float mixSmoothing = 0.0f;
    bool smoothingStarted = false;
    float presenceCoeff = 0.0f;
    float flowGainSmoothing = 0.0f;
    float powerSmoothing = 0.0f;
    float startCompensation = 2.066f;
    int powerCount = 0;
    std::array<float, 2> presenceLow{};
    std::array<float, 2> weightedSum{};
    float rawSum = 0.0f;
    float dryPower = 0.0f, wetPower = 1e-4f;
    std::array<int, 2> flowAnchor{};
    std::array<float, 2> flowSwell{};
    bool flowStarted = false;
    LindrowSpace::Settings space;
    LindrowSpace stage;
    Published shown;
    tolvane::dsp::PeakWatch taken, spaceOut; ///< what the ring took in and the space stage gave, over the block
};

} // namespace lindrow
