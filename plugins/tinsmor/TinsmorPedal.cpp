#include "plugins/tinsmor/TinsmorPedal.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"
#include "dsp/Smoother.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tinsmor
{
namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kChunk = 256;

float clamp01(float v) noexcept
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

/** glideAndLand toward a finite target, skipped once the value is the target bit for bit (a step would leave it). */
void glideUnlessLanded(float& value, float target, float coefficient, float tolerance) noexcept
{
    if (std::bit_cast<std::uint32_t>(value) != std::bit_cast<std::uint32_t>(target))
        tolvane::dsp::glideAndLand(value, target, coefficient, tolerance);
}

/** Raised cosine from 1 down to 0 over `length` steps, at step `position`. */
float fallingCosine(int position, int length) noexcept
{
    return 0.5f + 0.5f * std::cos(kPi * static_cast<float>(position) / static_cast<float>(length));
}

int modeRow(int mode) noexcept
{
    return std::clamp(mode, 0, 9);
}

int characterClass(int character) noexcept
{
    return std::clamp(character, 0, 2);
}

/** Whether the chorus must be crossfaded to go from `a` to `b`: the structure changed, not a knob. */
bool structureDiffers(const TinsmorChorus::Params& a, const TinsmorChorus::Params& b) noexcept
{
    return modeRow(a.mode) != modeRow(b.mode) || characterClass(a.character) != characterClass(b.character) ||
           a.parkImage != b.parkImage || a.legacy != b.legacy;
}
} // namespace

void TinsmorPedal::prepare(double sampleRate, int maxBlock)
{
    fs = tolvane::dsp::usableRate(sampleRate);
    chorus.prepare(static_cast<float>(fs));
    chorusOut.prepare(static_cast<float>(fs));
    chorusXfadeLen = std::max(1, static_cast<int>(std::lround(0.025 * fs)));
    scratchSize = std::max(2048, maxBlock);
    scratchL.assign(static_cast<std::size_t>(scratchSize), 0.0f);
    scratchR.assign(static_cast<std::size_t>(scratchSize), 0.0f);
    spaceCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.05 * fs)));
    mixCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.1 * fs)));
    for (auto& room : rooms)
        room.prepare(fs);
    fadeLen = std::max(1, static_cast<int>(std::lround(0.025 * fs)));
    quietLimit = std::llround(0.5 * fs);
    wetCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * fs)));
    reset();
}

void TinsmorPedal::reset() noexcept
{
    chorus.reset();
    for (auto& room : rooms)
        room.reset();

    activeRoom = 0;
    spaceSmoothed = roomSpace = clamp01(params.space);
    mixSmoothed = clamp01(params.mix);
    holdRoomSpace = roomXfading = false;
    oldTailFadePos = -1;
    roomFadeInPos = 1 << 30;
    lastBloom = params.bloom;
    sampleCount = 0;
    snapSmoothers = true;
    bypassed = fadingOut = fadingIn = false;
    fresh = true;
    fadeInPos = fadeOutPos = 0;
    quietCount = 0;
    inputLevel = wetLevel = 1.0f;
    chorusXfadePos = 0;
    chorusXfading = presetJump = havePrev = false;
    roomSwapAt = -1;
}

void TinsmorPedal::setParams(const Params& record) noexcept
{
    bypassThisBlock = record.bypass;
    passThisBlock = passesThrough(record.bypass);
    if (passThisBlock)
        return;

    params = record;
    TinsmorChorus::Params& c = chorus.params;
    c = params;
    if (chorusXfading)
    {
        c.parkImage = committedParams.parkImage;
        c.mode = committedParams.mode;
        c.character = committedParams.character;
        c.legacy = committedParams.legacy;
    }

    if (record.jump)
    {
        if (fresh)
        {
            snapSmoothers = true;
            chorus.snapRequest = true;
        }
        else
        {
            holdRoomSpace = true;
            presetJump = true;
        }
    }
}

void TinsmorPedal::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (passThisBlock)
    {
        if (outL != inL)
            std::copy_n(inL, n, outL);
        if (outR != inR)
            std::copy_n(inR, n, outR);
        return;
    }
    processBypassable(inL, inR, outL, outR, n, bypassThisBlock);
}

void TinsmorPedal::processBypassable(
    const float* inL, const float* inR, float* outL, float* outR, int n, bool bypass) noexcept
{
    if (n <= 0)
        return;
    if (bypass)
    {
        if (!bypassed)
        {
            bypassed = true;
            float g = 1.0f;
            if (fadingIn)
                g = inputLevel;
            else
                inputLevel = wetLevel = 1.0f;
            fadingIn = false;
            if (fresh)
                fadingOut = false;
            else
            {
                fadingOut = true;
                // The input fade continues the raised cosine from the level a fade-in had reached.
                if (g >= 1.0f)
                    fadeOutPos = 0;
                else if (g <= 0.0f)
                    fadeOutPos = fadeLen;
                else
                    fadeOutPos = std::min(
                        fadeLen, std::max(0, static_cast<int>(std::lround(std::acos(2.0f * g - 1.0f) *
                                                                          static_cast<float>(fadeLen) / kPi))));
            }
            quietCount = bypassClock = 0;
        }
        if (fadingOut)
            fadingOut = runSplit(inL, inR, outL, outR, n, SplitMode::FadeOut, wetLevel, wetCoef);
        else
        {
            if (outL != inL)
                std::copy_n(inL, n, outL);
            if (outR != inR)
                std::copy_n(inR, n, outR);
        }
        return;
    }

    if (bypassed)
    {
        bypassed = false;
        if (fadingOut)
        {
            fadeFromInput = inputLevel;
            fadeFromWet = wetLevel;
        }
        else
        {
            // The bypass had completed: the effect comes back from silence, with nothing left of before.
            rooms[static_cast<std::size_t>(activeRoom)].clear();
            chorus.silence();
            holdRoomSpace = roomXfading = false;
            roomFadeInPos = 1 << 30;
            roomSpace = spaceSmoothed;
            fadeFromInput = fadeFromWet = 0.0f;
        }
        fadeInPos = 0;
        fadingIn = true;
        fadingOut = false;
    }
    int k = 0;
    if (fadingIn)
    {
        k = std::min(fadeLen - fadeInPos, n);
        fadingIn = runSplit(inL, inR, outL, outR, k, SplitMode::FadeIn, wetLevel, wetCoef);
    }
    if (n - k > 0)
    {
        blockOffset = k;
        processEngaged(inL + k, inR + k, outL + k, outR + k, n - k);
        blockOffset = 0;
    }
}

void TinsmorPedal::snapIfAsked() noexcept
{
    fresh = false;
    if (snapSmoothers)
    {
        spaceSmoothed = roomSpace = clamp01(params.space);
        mixSmoothed = clamp01(params.mix);
        snapSmoothers = false;
    }
}

void TinsmorPedal::processEngaged(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    for (int start = 0; start < n; start += scratchSize)
    {
        const int length = std::min(scratchSize, n - start);
        processPiece(inL + start, inR + start, outL + start, outR + start, length, start);
    }
}

void TinsmorPedal::processPiece(
    const float* inL, const float* inR, float* outL, float* outR, int n, int offset) noexcept
{
    snapIfAsked();
    runChorus(inL, inR, outL, outR, n, offset);
    if (roomsRest())
    {
        // controlStep's glides would leave every value as it is and tickRooms would only tick the active room.
        tinsmod::ModFx& room = rooms[static_cast<std::size_t>(activeRoom)];
        const float space = spaceSmoothed, mix = mixSmoothed, size = roomSpace;
        const bool bloom = params.bloom;
        if (space > 0.0f)
            for (int i = 0; i < n; ++i)
            {
                if (++sampleCount % 64 == 0)
                    flushDamping();
                room.tick(outL[i], outR[i], space, mix, 1.0f, bloom, nullptr, size);
            }
        else
        {
            // No room runs (a tick would return at once), so one flush stands for every one the piece passes.
            const std::uint32_t before = sampleCount;
            sampleCount += static_cast<std::uint32_t>(n);
            if (before % 64 + static_cast<std::uint32_t>(n) >= 64)
                flushDamping();
        }
        if (n > 0)
            lastBloom = bloom;
    }
    else
        for (int i = 0; i < n; ++i)
        {
            controlStep();
            tickRooms(outL[i], outR[i], nullptr, i);
        }
    for (auto& room : rooms)
        room.recoverIfRanAway();
}

bool TinsmorPedal::roomsRest() const noexcept
{
    const auto same = [](float a, float b) noexcept
    { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    const float s = clamp01(params.space);
    return roomSwapAt < 0 && !roomXfading && roomFadeInPos >= chorusXfadeLen && same(spaceSmoothed, s) &&
           (holdRoomSpace || same(roomSpace, s)) && same(mixSmoothed, clamp01(params.mix));
}

void TinsmorPedal::flushDamping() noexcept
{
    for (std::size_t r = 0; r < rooms.size(); ++r)
        if (static_cast<int>(r) == activeRoom || roomXfading)
            for (float& d : rooms[r].tank.damp)
                if (std::fabs(d) < 1e-20f)
                    d = 0.0f;
}

void TinsmorPedal::controlStep() noexcept
{
    if (++sampleCount % 64 == 0)
        flushDamping();
    const float s = clamp01(params.space);
    glideUnlessLanded(spaceSmoothed, s, spaceCoef, 0.00001f);
    if (!holdRoomSpace)
        glideUnlessLanded(roomSpace, s, spaceCoef, 0.00001f);
    glideUnlessLanded(mixSmoothed, clamp01(params.mix), mixCoef, 0.0001f);
}

bool TinsmorPedal::runSplit(const float* inL,
                            const float* inR,
                            float* outL,
                            float* outR,
                            int n,
                            SplitMode mode,
                            float& level,
                            float coef) noexcept
{
    snapIfAsked();
    const bool fadeOut = mode == SplitMode::FadeOut;
    int start = 0;
    while (start < n)
    {
        const int room = fadeOut ? kChunk - static_cast<int>(bypassClock % kChunk) : kChunk;
        const int length = std::min(room, n - start);
        std::copy_n(inL + start, length, splitInL.begin());
        std::copy_n(inR + start, length, splitInR.begin());
        for (int j = 0; j < length; ++j)
        {
            float gIn = 1.0f, gWet = 1.0f;
            if (!fadeOut)
            {
                float u = 1.0f;
                if (fadeInPos < fadeLen)
                    u = 1.0f - fallingCosine(fadeInPos++, fadeLen);
                if (u < 1.0f)
                {
                    gIn = fadeFromInput + u * (1.0f - fadeFromInput);
                    gWet = fadeFromWet + u * (1.0f - fadeFromWet);
                }
                level = gWet;
            }
            else
            {
                gIn = fadeOutPos < fadeLen ? fallingCosine(fadeOutPos++, fadeLen) : 0.0f;
                tolvane::dsp::glide(level, 0.0f, coef);
                gWet = level;
            }
            inputLevel = gIn;
            splitWetL[static_cast<std::size_t>(j)] = splitInL[static_cast<std::size_t>(j)] * gIn;
            splitWetR[static_cast<std::size_t>(j)] = splitInR[static_cast<std::size_t>(j)] * gIn;
            splitLevel[static_cast<std::size_t>(j)] = gWet;
        }
        runChorus(splitWetL.data(), splitWetR.data(), splitWetL.data(), splitWetR.data(), length, start);
        for (int j = 0; j < length; ++j)
        {
            const auto jj = static_cast<std::size_t>(j);
            float taps[4];
            controlStep();
            tickRooms(splitWetL[jj], splitWetR[jj], taps, j);
            // The room's wet part is not faded: the tail rings on while the dry path takes over.
            outL[start + j] = splitInL[jj] + splitLevel[jj] * (taps[0] - splitInL[jj]) + taps[2];
            outR[start + j] = splitInR[jj] + splitLevel[jj] * (taps[1] - splitInR[jj]) + taps[3];
            if (!fadeOut)
                continue;
            if (fadeOutPos >= fadeLen && std::fabs(taps[2]) < 0.00001f && std::fabs(taps[3]) < 0.00001f)
                ++quietCount;
            else
                quietCount = 0;
            ++bypassClock;
            if (quietCount >= quietLimit && bypassClock % kChunk == 0)
            {
                const int done = start + j + 1;
                if (outL != inL)
                    std::copy(inL + done, inL + n, outL + done);
                if (outR != inR)
                    std::copy(inR + done, inR + n, outR + done);
                return false;
            }
        }
        start += length;
    }
    if (!fadeOut)
    {
        const bool running = fadeInPos < fadeLen;
        if (!running)
            level = 1.0f;
        return running;
    }
    return true;
}

TinsmorChorus::Params TinsmorPedal::committedLive() const noexcept
{
    TinsmorChorus::Params p = live();
    p.parkImage = committedParams.parkImage;
    p.mode = committedParams.mode;
    p.character = committedParams.character;
    p.legacy = committedParams.legacy;
    return p;
}

TinsmorChorus::Params TinsmorPedal::advanced(TinsmorChorus::Params p, int samples) const noexcept
{
    if (samples > 0 && p.syncRatio > 0.0f && p.syncPpq >= 0.0)
        p.syncPpq += static_cast<double>(p.syncRatio) * 2.0 * static_cast<double>(samples) / fs;
    return p;
}

void TinsmorPedal::runChorus(const float* inL, const float* inR, float* outL, float* outR, int n, int offset) noexcept
{
    roomSwapAt = -1;
    int e = 0;
    while (e < n)
    {
        const int position = offset + e + blockOffset;
        bool startSwitch = false;
        if (!chorusXfading)
        {
            const TinsmorChorus::Params* steady = nullptr;
            if (!havePrev)
                steady = &live();
            else if (presetJump)
            {
                if (roomXfading)
                {
                    // A room from the previous jump still rings: fade its tail first and hold the chorus.
                    if (oldTailFadePos < 0)
                        oldTailFadePos = 0;
                    steady = &prevParams;
                }
                else
                    startSwitch = true;
            }
            else if (structureDiffers(live(), prevParams))
                startSwitch = true;
            else
                steady = &live();

            if (steady != nullptr)
            {
                chorus.params = advanced(*steady, position);
                chorus.process(inL + e, inR + e, outL + e, outR + e, n - e);
                if (!presetJump)
                    prevParams = live();
                havePrev = true;
                return;
            }
        }
        if (startSwitch)
        {
            chorusOut.copyFrom(chorus);
            outgoingParams = prevParams;
            committedParams = live();
            if (presetJump)
            {
                presetJump = false;
                roomSwapAt = e;
                chorus.snapRequest = true;
            }
            chorusXfading = true;
            chorusXfadePos = 0;
        }

        const int w = std::min(chorusXfadeLen - chorusXfadePos, n - e);
        chorusOut.params = advanced(outgoingParams, position);
        chorus.params = advanced(committedLive(), position);
        chorusOut.process(inL + e, inR + e, scratchL.data(), scratchR.data(), w);
        chorus.process(inL + e, inR + e, outL + e, outR + e, w);
        for (int j = 0; j < w; ++j)
        {
            const int p = chorusXfadePos + j;
            const float t = p < chorusXfadeLen ? fallingCosine(p, chorusXfadeLen) : 0.0f;
            const auto jj = static_cast<std::size_t>(j);
            outL[e + j] = scratchL[jj] + (outL[e + j] - scratchL[jj]) * (1.0f - t);
            outR[e + j] = scratchR[jj] + (outR[e + j] - scratchR[jj]) * (1.0f - t);
        }
        chorusXfadePos += w;
        prevParams = chorus.params;
        havePrev = true;
        if (chorusXfadePos >= chorusXfadeLen)
            chorusXfading = false;
        e += w;
    }
}

void TinsmorPedal::tickRooms(float& left, float& right, float* taps, int index) noexcept
{
    if (roomSwapAt >= 0 && index >= roomSwapAt)
    {
        holdRoomSpace = false;
        oldSpace = spaceSmoothed;
        oldRoomSpace = roomSpace;
        oldMix = mixSmoothed;
        oldBloom = lastBloom;
        const int previous = activeRoom;
        activeRoom ^= 1;
        tinsmod::ModFx& fresh = rooms[static_cast<std::size_t>(activeRoom)];
        fresh.clear();
        fresh.takeDynamicsFrom(rooms[static_cast<std::size_t>(previous)]);
        roomXfading = true;
        roomQuietCount = 0;
        oldTailFadePos = -1;
        roomFadeInPos = roomFadeOutPos = 0;
        roomSpace = clamp01(params.space);
        roomSwapAt = -1;
    }
    const float inL = left, inR = right;
    float gain = 1.0f;
    if (roomFadeInPos < chorusXfadeLen)
        gain = 1.0f - fallingCosine(roomFadeInPos++, chorusXfadeLen);
    rooms[static_cast<std::size_t>(activeRoom)].tick(left, right, spaceSmoothed, mixSmoothed, gain, params.bloom, taps,
                                                     roomSpace);
    lastBloom = params.bloom;

    if (!roomXfading)
        return;
    float oldGain = 0.0f;
    if (roomFadeOutPos < chorusXfadeLen)
        oldGain = fallingCosine(roomFadeOutPos++, chorusXfadeLen);
    float t4[4];
    float oL = inL, oR = inR;
    rooms[static_cast<std::size_t>(activeRoom ^ 1)].tick(oL, oR, oldSpace, oldMix, oldGain, oldBloom, t4, oldRoomSpace);
    float tail = 1.0f;
    if (oldTailFadePos >= 0)
    {
        tail = oldTailFadePos < chorusXfadeLen ? fallingCosine(oldTailFadePos, chorusXfadeLen) : 0.0f;
        ++oldTailFadePos;
    }
    left += tail * t4[2];
    right += tail * t4[3];
    if (taps != nullptr)
    {
        taps[2] += tail * t4[2];
        taps[3] += tail * t4[3];
    }
    if (roomFadeOutPos >= chorusXfadeLen && std::fabs(t4[2]) < 0.00001f && std::fabs(t4[3]) < 0.00001f)
        ++roomQuietCount;
    else
        roomQuietCount = 0;
    if (roomQuietCount >= quietLimit || oldTailFadePos >= chorusXfadeLen)
        roomXfading = false;
}

} // namespace tinsmor
