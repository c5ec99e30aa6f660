#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace vantrel
{

/** How rig B has to be delayed, inverted and scaled to sit with rig A: the result of the alignment analysis
    (`DualRig::measure`). A default-constructed record is the neutral alignment; a record whose `valid` is
    false counts as no alignment at all. A plain value: copied and moved freely. */
struct RigAlign
{
    /** One accepted lag of the analysis. */
    struct Candidate
    {
        /** Samples rig B sounds after rig A. */
        std::int32_t lag = 0;
        /** +1 or -1. */
        float polarity = 1.0f;
        /** Magnitude of the normalised correlation at the lag. */
        float score = 0.0f;
        /** Coherence gain of the four bands (60-150, 150-400, 400-1500, 1500-6000 Hz), dB. */
        std::array<float, 4> bandDb{};
    };

    /** Entries of `rho`: rig B delayed by a further 0, 0.5, ... 40 ms. */
    static constexpr int kRhoSize = 81;

    /** Samples of delay applied to rig A's output. */
    std::int32_t delayA = 0;
    /** Samples of delay applied to rig B's output. */
    std::int32_t delayB = 0;
    /** Measured delay of rig B behind rig A in samples; negative when B is ahead. */
    std::int32_t lag = 0;
    /** +1 or -1, the sign applied to rig B. */
    float polarity = 1.0f;
    /** Linear gain bringing rig B to rig A's K-weighted level, 0.25..4. */
    float gainB = 1.0f;
    /** Lowest band coherence gain of the chosen lag, dB. */
    float worstBandDb = 0.0f;
    /** The test signal was the player's own recorded playing. */
    bool fromPlaying = false;
    /** Accepted lag candidates (at most 6), strongest correlation first. */
    std::vector<Candidate> candidates;
    /** Correlation of the aligned rigs with rig B held back a further i x 0.5 ms; each -1..1. */
    std::array<float, kRhoSize> rho{1.0f};
    /** The analysis ran to the end. */
    bool valid = false;
};

/** The published alignment, shared between the message thread (which publishes) and the dual rig on the audio
    thread (which takes it over). Guarded by a one-byte spin flag: writers spin until they own it and hold it
    only for a copy; the audio thread tries it once per block and never waits. `alignmentSerial` grows with
    every publication so the dual rig can tell a new record from the one it holds. */
struct AlignmentStore
{
    /** The published record; read and written only while holding the flag. */
    RigAlign alignment;
    /** The spin flag: 1 while someone holds the record. */
    std::atomic<std::uint8_t> alignmentLock{0};
    /** Publications so far; changed only while holding the flag. */
    std::uint64_t alignmentSerial = 0;

    /** Takes the flag, spinning (message thread). */
    void lock() noexcept
    {
        while (alignmentLock.exchange(1, std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }

    /** One attempt to take the flag; true when taken (audio thread). */
    bool tryLock() noexcept { return alignmentLock.exchange(1, std::memory_order_acquire) == 0; }

    /** Releases the flag. */
    void unlock() noexcept { alignmentLock.store(0, std::memory_order_release); }

    /** Stores `record` and counts the publication. The record's storage is swapped in, so nothing allocates
        while the flag is held; the replaced record is released after. Message thread. */
    void publish(RigAlign record) noexcept
    {
        lock();
        std::swap(alignment, record);
        ++alignmentSerial;
        unlock();
    }

    /** Sets the two delays of the stored record (the latency rule's), without counting a publication. */
    void setDelays(std::int32_t delayA, std::int32_t delayB) noexcept
    {
        lock();
        alignment.delayA = delayA;
        alignment.delayB = delayB;
        unlock();
    }
};

} // namespace vantrel
