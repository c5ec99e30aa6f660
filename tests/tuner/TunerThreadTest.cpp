// Readers on other threads take copies of the reading while the analysing thread publishes it: no copy may mix
// two publications. Runs in the ThreadSanitizer build too.

#include "TunerSignals.h"

#include "tuner/Tuner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using tolvane::tuner::Tuner;
using namespace tolvane::tuner::test;

/** A reading whose every field derives from k, so a copy that mixes two writes shows at once. */
Tuner::Reading derived (std::int64_t k)
{
    Tuner::Reading r;
    r.valid = (k & 1) != 0;
    r.locked = k % 3 == 0;
    r.hz = (float) k;
    r.note = (float) k + 0.5f;
    r.centsNearest = -(float) k;
    r.centsTarget = 2.0f * (float) k;
    r.clarity = 0.25f * (float) k;
    r.nearest = (std::int32_t) k;
    r.target = (std::int32_t) k + 1;
    r.string = (std::int32_t) (k % 8);
    r.lockCount = (std::int32_t) (k / 2);
    r.hop = k;
    return r;
}

bool consistent (const Tuner::Reading& r)
{
    const auto e = derived (r.hop);
    return r.valid == e.valid && r.locked == e.locked && r.hz == e.hz && r.note == e.note
           && r.centsNearest == e.centsNearest && r.centsTarget == e.centsTarget && r.clarity == e.clarity
           && r.nearest == e.nearest && r.target == e.target && r.string == e.string && r.lockCount == e.lockCount;
}

TEST (TunerThreads, ReadersNeverTakeATornCopy)
{
    Tuner::Published published;
    constexpr std::int64_t writes = 200000; // k stays exact in a float
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, backwards { 0 }, oddCounters { 0 };
    std::atomic<std::int64_t> copies { 0 };
    std::atomic<int> readersIn { 0 };
    published.write (derived (0));

    // On a loaded machine the writer could finish before a reader first runs; it waits for both, and every
    // reader takes at least one copy.
    const auto reader = [&]
    {
        std::int64_t last = -1;
        readersIn.fetch_add (1, std::memory_order_acq_rel);
        do
        {
            const auto r = published.read();
            copies.fetch_add (1, std::memory_order_relaxed);
            torn += consistent (r) ? 0 : 1;
            backwards += r.hop < last ? 1 : 0;
            oddCounters += (r.seq & 1) != 0 ? 1 : 0;
            last = r.hop;
        } while (!done.load (std::memory_order_acquire));
    };
    std::thread a (reader), b (reader);
    std::thread writer (
        [&]
        {
            while (readersIn.load (std::memory_order_acquire) < 2)
                std::this_thread::yield();
            for (std::int64_t k = 1; k < writes; ++k)
                published.write (derived (k));
            done.store (true, std::memory_order_release);
        });
    writer.join();
    a.join();
    b.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (backwards.load(), 0);
    EXPECT_EQ (oddCounters.load(), 0);
    EXPECT_GT (copies.load(), 0);
    const auto last = published.read();
    EXPECT_EQ (last.hop, writes - 1);
    EXPECT_TRUE (consistent (last));
}

// The same through a real tracker: one thread feeds notes while another changes the mode and two read. Every copy
// must agree with itself: nearest and cents with the note, the target with the mode's rule.
TEST (TunerThreads, SnapshotsOfARunningTrackerAgreeWithThemselves)
{
    Tuner tuner;
    tuner.prepare (48000.0);
    const int eStandard[] = { 64, 59, 55, 50, 45, 40 };
    for (int i = 0; i < 6; ++i)
        tuner.strings[(std::size_t) i] = eStandard[i];
    tuner.stringCount = 6;

    std::vector<float> x;
    for (const double note : { 40.1, 52.0, 57.3, 64.0, 45.0, 71.9 })
    {
        const auto tone = makeTone (Timbre::pluck, noteToHz (note), 48000.0, 0.05, 0.35, (unsigned) note);
        x.insert (x.end(), tone.begin(), tone.end());
    }

    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 }, validCopies { 0 };
    const auto reader = [&]
    {
        std::int64_t last = 0;
        while (!done.load (std::memory_order_acquire))
        {
            const auto r = tuner.snapshot();
            bool ok = (r.seq & 1) == 0 && r.hop >= last && std::isfinite (r.note) && std::isfinite (r.hz);
            last = r.hop;
            if (r.valid)
            {
                ++validCopies;
                ok = ok && r.nearest == (int) std::round (r.note)
                     && std::abs (r.centsNearest - (r.note - (float) r.nearest) * 100.0f) < 0.01f
                     && std::abs (12.0 * std::log2 (r.hz / 440.0) + 69.0 - r.note) < 1e-3;
                if (r.string == 0)
                    ok = ok && r.target == r.nearest;
                else
                    ok = ok && r.string >= 1 && r.string <= 6 && r.target == eStandard[r.string - 1];
            }
            else
                ok = ok && r.nearest == -1 && r.target == -1 && r.hz == 0.0f && r.string == 0;
            bad += ok ? 0 : 1;
        }
    };
    std::thread a (reader), b (reader);
    std::thread settings (
        [&]
        {
            int mode = 0;
            while (!done.load (std::memory_order_acquire))
            {
                tuner.mode.store (mode, std::memory_order_release);
                mode = 1 - mode;
                std::this_thread::yield();
            }
        });
    for (std::size_t pos = 0; pos + 128 <= x.size(); pos += 128)
        tuner.feed (x.data() + pos, 128);
    done.store (true, std::memory_order_release);
    a.join();
    b.join();
    settings.join();

    EXPECT_EQ (bad.load(), 0);
    EXPECT_GT (validCopies.load(), 0);
}

} // namespace
