#pragma once

#include <cstddef>

namespace tolvane::test
{

/** Counts the heap allocations made by the calling thread while the guard is alive.

    Every test binary links a replaced global operator new that reports to the active guard of its
    thread, so a test can prove that an audio-thread path allocates nothing:

        AllocationGuard guard;
        engine.process (...);
        EXPECT_EQ (guard.allocations(), 0u);

    Guards nest; each one counts what happened during its own lifetime. Allocations made by other
    threads are not counted. */
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    /** Allocations made by this thread since the guard was created. */
    std::size_t allocations() const noexcept;

private:
    std::size_t startCount;
};

} // namespace tolvane::test
