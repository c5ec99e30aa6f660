#include "tests/support/AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
// Per-thread count of allocations; plain integers, so counting itself never allocates.
thread_local std::size_t threadAllocations = 0;

void* allocate (std::size_t size)
{
    ++threadAllocations;
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    ++threadAllocations;
    auto align = static_cast<std::size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);
    size = (size + align - 1) / align * align;
    if (size == 0)
        size = align;
    if (void* p = std::aligned_alloc (align, size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace tolvane::test
{
AllocationGuard::AllocationGuard() noexcept : startCount (threadAllocations) {}
AllocationGuard::~AllocationGuard() = default;
std::size_t AllocationGuard::allocations() const noexcept { return threadAllocations - startCount; }
} // namespace tolvane::test

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
