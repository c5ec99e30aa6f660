// The allocation guard itself: every way a path can take memory from the heap is counted.
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using tolvane::test::AllocationGuard;

// Called through a volatile pointer, so the compiler cannot pair an allocation with its release and drop both.
template <typename Function>
Function opaque(Function function)
{
    volatile Function kept = function;
    return kept;
}

TEST(AllocationGuard, CountsOperatorNewInEveryForm)
{
    AllocationGuard guard;
    auto one = std::make_unique<int>(1);
    auto many = std::make_unique<float[]>(64);
    struct alignas(64) Wide
    {
        float lanes[16];
    };
    auto wide = std::make_unique<Wide>();
    std::vector<double> grown(100);
    EXPECT_EQ(guard.allocations(), 4u);
}

TEST(AllocationGuard, CountsTheCLibraryFunctions)
{
    if (!AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer's runtime owns the C allocation functions in this build";

    struct Case
    {
        const char* name;
        void* (*allocate)();
    };
    const Case cases[] = {
        {"malloc", [] { return opaque(&std::malloc)(32); }},
        {"calloc", [] { return opaque(&std::calloc)(8, 4); }},
        {"realloc of nothing", [] { return opaque(&std::realloc)(nullptr, 32); }},
        {"aligned_alloc", [] { return opaque(&std::aligned_alloc)(64, 128); }},
        {"posix_memalign",
         []
         {
             void* block = nullptr;
             return opaque(&posix_memalign)(&block, 64, 128) == 0 ? block : nullptr;
         }},
    };
    for (const Case& c : cases)
    {
        AllocationGuard guard;
        void* block = c.allocate();
        EXPECT_NE(block, nullptr) << c.name;
        EXPECT_EQ(guard.allocations(), 1u) << c.name;
        opaque (&std::free)(block);
    }

    // Growing a block counts; freeing it does not.
    void* block = opaque(&std::malloc)(16);
    AllocationGuard guard;
    block = opaque(&std::realloc)(block, 4096);
    EXPECT_EQ(guard.allocations(), 1u);
    opaque (&std::free)(block);
    EXPECT_EQ(guard.allocations(), 1u);
}

TEST(AllocationGuard, CountsOnlyItsOwnThread)
{
    AllocationGuard guard;
    std::vector<int>* made = nullptr;
    {
        std::thread other([&made] { made = new std::vector<int>(10); });
        const std::size_t before = guard.allocations(); // the thread itself may allocate here
        other.join();
        EXPECT_EQ(guard.allocations(), before);
    }
    delete made;
}
} // namespace
