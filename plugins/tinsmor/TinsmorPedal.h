#pragma once

#include "plugins/tinsmor/TinsmorChorus.h"
#include "plugins/tinsmor/TinsmorRooms.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tinsmor
{

/** The whole signal chain of the modulation pedal: the chorus feeding the rooms voice, the smoothing of "space"
    and "mix", click-free crossfades for settings changes and preset jumps, and a bypass that fades the effect
    out while the room's tail rings on.

    Shape (`tolvane::dsp::PedalEngine`): `prepare` sizes and resets, `reset` clears everything and marks the pedal
    fresh, `setParams` takes the block's record and `process` renders it. A record asking for bypass once the
    bypass has taken hold and the tail is over leaves everything as it was (a settings jump it carries is not
    taken: its owner keeps it pending) and the block passes the input untouched. Any other record becomes
    `params` and the chorus's record (its structure held while a settings crossfade runs), and a jump in it
    snaps a fresh pedal's smoothers or else starts a preset jump.

    The members below are public so that the processor and the tests can read the phases (`bypassed`,
    `fadingOut`, `fresh`, `chorusXfading`); only `setParams` writes the records.

    Threads: audio thread only; `prepare` (allocates) runs while no block is processed. */
class TinsmorPedal
{
public:
    /** The pedal's controls: the chorus's, then the room's. */
    struct Params : TinsmorChorus::Params
    {
        float space = 0.0f;
        float mix = 0.5f;
        bool bloom = false;
        bool bypass = false; ///< the block is bypassed: the effect fades out, the room rings on
        bool jump = false;   ///< the settings were set in one step (a preset, a restore)
    };

    /** A bypass transition: towards bypass, or back to the effect. */
    enum class SplitMode
    {
        FadeOut = 0,
        FadeIn = 1
    };

    /** Prepares both choruses, both rooms and the scratch for blocks of up to `maxBlock` (48000 when the rate
        is not above 0), clears everything and marks the pedal fresh. */
    void prepare(double sampleRate, int maxBlock);
    /** Back to where `prepare` leaves the pedal: the chorus's voice and modulators restarted, both rooms
        cleared with their modulation restarted, no transition running, the pedal fresh and its smoothers at
        `params`. Allocates nothing. */
    void reset() noexcept;
    /** Takes the block's record (see the class's note). */
    void setParams(const Params& record) noexcept;
    /** Whether a block asking for `bypass` passes the input untouched: the bypass has taken hold and the tail
        is over. */
    bool passesThrough(bool bypass) const noexcept { return bypass && bypassed && !fadingOut; }
    /** Renders the block the last record described; the outputs may be the inputs. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    /** Renders a bypass transition; `level` is `wetLevel`, `coef` `wetCoef`. Returns whether it still runs. */
    bool runSplit(const float* inL,
                  const float* inR,
                  float* outL,
                  float* outR,
                  int n,
                  SplitMode mode,
                  float& level,
                  float coef) noexcept;
    /** The chorus stage with its settings crossfade; `offset` is where these samples lie in the block. */
    void runChorus(const float* inL, const float* inR, float* outL, float* outR, int n, int offset) noexcept;
    /** One frame of the rooms stage with its swap crossfade; `index` is the frame's place in the last
        `runChorus` span. */
    void tickRooms(float& left, float& right, float* taps, int index) noexcept;

    TinsmorChorus chorus;
    std::array<tinsmod::ModFx, 2> rooms;
    int activeRoom = 0;
    Params params;
    double fs = 48000.0;
    float spaceSmoothed = 0.0f, spaceCoef = 1.0f;
    float mixSmoothed = 0.5f, mixCoef = 1.0f;
    float roomSpace = 0.0f;
    std::uint32_t sampleCount = 0;
    bool snapSmoothers = true;
    std::array<float, 256> splitInL{}, splitInR{}, splitWetL{}, splitWetR{}, splitLevel{};
    int fadeLen = 1;
    int fadeOutPos = 0;
    std::int64_t quietLimit = 1;
    std::int64_t quietCount = 0;
    std::int64_t bypassClock = 0;
    bool bypassed = false;
    bool fadingOut = false;
    bool fadingIn = false;
    bool fresh = true;
    float wetLevel = 1.0f, wetCoef = 1.0f;
    float inputLevel = 1.0f;
    float fadeFromInput = 0.0f, fadeFromWet = 0.0f;
    int fadeInPos = 0;
    TinsmorChorus chorusOut;
    TinsmorChorus::Params prevParams, committedParams, outgoingParams;
    int chorusXfadeLen = 1;
    int chorusXfadePos = 0;
    bool chorusXfading = false;
    bool presetJump = false;
    bool havePrev = false;
    std::vector<float> scratchL, scratchR;
    int scratchSize = 0;
    int roomSwapAt = -1;
    int blockOffset = 0;
    bool holdRoomSpace = false;
    bool roomXfading = false;
    bool lastBloom = false, oldBloom = false;
    bool bypassThisBlock = false;
    bool passThisBlock = false;
    int roomFadeInPos = 1 << 30, roomFadeOutPos = 0, oldTailFadePos = -1;
    std::int64_t roomQuietCount = 0;
    float oldSpace = 0.0f, oldRoomSpace = 0.0f, oldMix = 0.0f;

private:
    /** Renders with or without bypass; the outputs may be the inputs. */
    void processBypassable(const float* inL, const float* inR, float* outL, float* outR, int n, bool bypass) noexcept;
    /** The engaged effect outside a bypass transition. */
    void processEngaged(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    void controlStep() noexcept;
    /** Keeps the tank's damping states out of the subnormal range (the rooms that run). */
    void flushDamping() noexcept;
    /** Whether the rooms stage holds still for the piece: the space, room and mix glides have landed on this record's
        targets, and no room swap or fade-in runs, so each frame is the active room's tick alone. */
    bool roomsRest() const noexcept;
    void snapIfAsked() noexcept;
    void processPiece(const float* inL, const float* inR, float* outL, float* outR, int n, int offset) noexcept;
    /** `chorus.params` for a crossfade segment: the live values with the committed structure. */
    TinsmorChorus::Params committedLive() const noexcept;
    TinsmorChorus::Params advanced(TinsmorChorus::Params p, int samples) const noexcept;
    const TinsmorChorus::Params& live() const noexcept { return params; }
};

} // namespace tinsmor
