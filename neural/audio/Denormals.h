#pragma once

#if defined(__SSE__) || defined(__x86_64__)
    #include <xmmintrin.h>
    #define NEURAL_HAS_MXCSR 1
#else
    #define NEURAL_HAS_MXCSR 0
#endif

namespace neural
{

/** Flushes denormal numbers to zero for the scope of one block (flush-to-zero and denormals-are-zero),
    restoring the caller's mode afterwards. Audio thread; costs two register writes. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if NEURAL_HAS_MXCSR
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u);
#endif
    }

    ~ScopedFlushDenormals()
    {
#if NEURAL_HAS_MXCSR
        _mm_setcsr (saved);
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    unsigned int saved = 0;
};

} // namespace neural
