#pragma once

#include <cstddef>

namespace tolvane::test
{

/** Counts the heap allocations made by the calling thread while the guard is alive.

    Every test binary links a replaced global operator new and its own malloc, calloc, realloc,
    aligned_alloc, posix_memalign, memalign, valloc and pvalloc, which all report to the active guard of
    their thread, so a test can prove that an audio-thread path allocates nothing:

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

    /** False in the sanitizer builds: their runtimes own the C allocation functions, so there only operator
        new is counted. */
    static bool countsCAllocations() noexcept;

private:
    std::size_t startCount;
};

} // namespace tolvane::test
