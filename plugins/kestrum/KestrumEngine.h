#pragma once

#include "dsp/Engine.h"
#include "effects/MediaWear.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kestrum
{

/** The memory player: 32 seconds of the left input recorded in a ring, and up to eight voices that replay
    fragments of it. An eighth-note clock may start a fragment at every tick (density); each one starts a random
    whole number of ticks back within the reach, covers half to eight ticks of memory (length), plays at the
    clock's interval times a stacked ratio, forward or reversed, panned at random, and fades in and out. The
    replays pass the media wear filter; the route decides what is recorded (the input, input plus replays, or
    mostly replays). The mix law keeps the dry signal at full level up to mix 0.5; above it a loudness match
    can lift the wet signal by the power the dry signal gave up.

    `setParams` takes the block's record once per block, then `process` renders. Audio thread only; `prepare`
    allocates the memory and runs while no block is in progress (its reset starts the smoothed mix and route
    from the record it has). */
class KestrumEngine
{
public:
    struct Params
    {
        int clock = 4;
        float density = 0.5f;
        float length = 0.5f;
        float reach = 0.4f;
        float wear = 0.25f;
        float mix = 0.25f;
        int play = 0;  ///< 0 FWD, 1 REV, 2 BOTH
        int stack = 0; ///< 0 ONE, 1 OCTAVES, 2 FIFTHS
        int route = 0; ///< 0 IN, 1 SOAK, 2 SELF
        double bpm = 100.0;
    };

    struct Voice
    {
        bool active = false;
        double position = 0.0;
        double increment = 1.0;
        int age = 0;
        int duration = 0;
        int fade = 1;
        float gainL = 0.70710677f;
        float gainR = 0.70710677f;
    };

    static constexpr int kVoices = 8;
    static constexpr int kClocks = 11;

    static float clockRatio(int index) noexcept;
    static const char* clockLabel(int index) noexcept;
    static float lengthGrids(int index) noexcept;
    static float stackMul(int mode, int k) noexcept;

    /** Sizes the memory for the rate (0 or less: 48000), about 24 MB at 192 kHz, and starts from silence. */
    void prepare(double sampleRate, int maxBlock = 0);
    /** Back to the prepared start without allocating. */
    void reset() noexcept;
    /** Renders n samples; outputs may be the inputs. Nothing happens before `prepare` or for n < 1. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    /** Takes the block's record; `process` reads it. */
    void setParams(const Params& record) noexcept { params = record; }

    /** The record in use (written by `setParams`). */
    Params params;

    // Read after `process`, on the same thread.
    bool prepared() const noexcept { return memorySize > 0; }
    int memoryLength() const noexcept { return memorySize; }
    int writePosition() const noexcept { return writePos; }
    float flash() const noexcept { return flashValue; }
    int reachTicks() const noexcept { return reachTickCount; }
    float period() const noexcept { return periodSamples; }
    int tickCount() const noexcept { return ticks; }
    int eventCount() const noexcept { return events; }
    const std::array<Voice, kVoices>& voices() const noexcept { return voiceBank; }
    float wetGain() const noexcept { return lastWetGain; }
    float dryGain() const noexcept { return lastDryGain; }
    float autoGain() const noexcept { return autoGainNow; }
    float powerIn() const noexcept { return pIn; }
    float powerWet() const noexcept { return pWet; }
    float sampleRate() const noexcept { return fs; }
    const tolvane::effects::Wear& wear() const noexcept { return wearFilter; }
    /** The memory's sample at an index (0 when not prepared), for checks. */
    float memoryAt(int index) const noexcept;

private:
    void startFragment() noexcept;
    void mixLaw(float m, float& wet, float& dry) const noexcept;

    float fs = 48000.0f;
    std::vector<float> memory;
    int memorySize = 0;
    int writePos = 0;
    std::array<Voice, kVoices> voiceBank{};
    tolvane::effects::Wear wearFilter;

    float periodSamples = 0.0f, tickPhase = 0.0f;
    int ticks = 0;
    bool primed = false;
    int events = 0;

    int reachTickCount = 1, lengthIndex = 2;
    float ratio = 0.5f;

    float mixNow = 0.25f, route2 = 0.0f, flashValue = 0.0f, voiceCount = 0.0f;

    // Loudness match.
    float ce = 0.0f, ca = 0.0f, cp = 0.0f;
    int counter = 0;
    float emphIn = 0.0f, emphWet = 0.0f, accIn = 0.0f, accWet = 0.0f, accRaw = 0.0f;
    float pIn = 2.2761e-4f, pWet = 1e-4f;
    float autoGainNow = 1.0f, autoTarget = 1.0f;

    float lastWetGain = 0.5f, lastDryGain = 1.0f;
    float lawMix = -1.0f, lawWet = 0.5f, lawDry = 1.0f; // the mix law at the last smoothed mix it was taken for
};

} // namespace kestrum
