#include "tests/support/AllocationGuard.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

// Every heap allocation of a test binary is counted: the replaced global operator new below, and the C
// library's allocation functions, which the binary interposes (JUCE's HeapBlock and AudioBuffer, FFTW and
// Eigen allocate with malloc, calloc, realloc, aligned_alloc and posix_memalign, never through new).
//
// The C functions forward to glibc's own entry points (__libc_malloc and friends), not through dlsym, so
// forwarding never calls back into us, and counting is a thread-local integer of the executable (no TLS
// lookup that could allocate). free needs no replacing: the memory is glibc's.
//
// The sanitizer runtimes replace the allocation functions themselves (they track every block); a second
// replacement would hide blocks from them. Under a sanitizer only operator new is counted.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    #define TOLVANE_COUNT_C_ALLOCATIONS 0
#else
    #define TOLVANE_COUNT_C_ALLOCATIONS 1
#endif

namespace
{
// Per-thread count of allocations; plain integers, so counting itself never allocates.
thread_local std::size_t threadAllocations = 0;
} // namespace

#if TOLVANE_COUNT_C_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);

    void* malloc (std::size_t size) noexcept
    {
        ++threadAllocations;
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        ++threadAllocations;
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, std::size_t size) noexcept
    {
        // Shrinking in place may not allocate, but a realloc on an audio path is a fault either way; only the
        // freeing form (size 0 of a block) is left uncounted.
        if (block == nullptr || size != 0)
            ++threadAllocations;
        return __libc_realloc (block, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        ++threadAllocations;
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        ++threadAllocations;
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
            return EINVAL;
        ++threadAllocations;
        void* block = __libc_memalign (alignment, size);
        if (block == nullptr)
            return ENOMEM;
        *result = block;
        return 0;
    }

    void* valloc (std::size_t size) noexcept
    {
        ++threadAllocations;
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size) noexcept
    {
        ++threadAllocations;
        return __libc_pvalloc (size);
    }
}
#endif

namespace
{
// With the C functions counted, operator new counts through malloc; without them, it counts itself.
void* rawAllocate (std::size_t size)
{
#if ! TOLVANE_COUNT_C_ALLOCATIONS
    ++threadAllocations;
#endif
    return std::malloc (size);
}

void* rawAllocateAligned (std::size_t alignment, std::size_t size)
{
#if ! TOLVANE_COUNT_C_ALLOCATIONS
    ++threadAllocations;
#endif
    return std::aligned_alloc (alignment, size);
}

void* allocate (std::size_t size)
{
    if (size == 0)
        size = 1;
    if (void* p = rawAllocate (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    auto align = static_cast<std::size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);
    size = (size + align - 1) / align * align;
    if (size == 0)
        size = align;
    if (void* p = rawAllocateAligned (align, size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace tolvane::test
{
AllocationGuard::AllocationGuard() noexcept : startCount (threadAllocations) {}
AllocationGuard::~AllocationGuard() = default;
std::size_t AllocationGuard::allocations() const noexcept { return threadAllocations - startCount; }
bool AllocationGuard::countsCAllocations() noexcept { return TOLVANE_COUNT_C_ALLOCATIONS != 0; }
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
