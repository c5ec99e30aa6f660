#include "neural/ir/RealFft.h"

#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include <fftw3.h>

namespace neural::ir
{
namespace
{
// FFTW's planner keeps global state: every plan creation and destruction in this process goes through here.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void FftwFree::operator() (float* p) const noexcept { fftwf_free (p); }

AlignedFloats allocateAlignedFloats (std::size_t count)
{
    const std::size_t n = count > 0 ? count : 1;
    auto* p = static_cast<float*> (fftwf_malloc (n * sizeof (float)));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, n * sizeof (float));
    return AlignedFloats (p);
}

struct RealFft::Plans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

RealFft::RealFft (int size) : n (size), plans (std::make_unique<Plans>())
{
    if (size < 2 || size % 2 != 0)
        throw std::runtime_error ("An FFT needs an even size of at least 2, not " + std::to_string (size) + ".");

    // The planner only looks at these arrays' alignment (no measuring); every array later handed to the
    // new-array execute calls comes from the same allocator and so has the same alignment.
    auto time = allocateAlignedFloats ((std::size_t) size);
    auto spectrum = allocateAlignedFloats (2 * (std::size_t) bins());
    auto* complex = reinterpret_cast<fftwf_complex*> (spectrum.get());

    const std::lock_guard<std::mutex> lock (plannerMutex());
    plans->forward = fftwf_plan_dft_r2c_1d (size, time.get(), complex, FFTW_ESTIMATE);
    plans->inverse = fftwf_plan_dft_c2r_1d (size, complex, time.get(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (plans->forward == nullptr || plans->inverse == nullptr)
    {
        if (plans->forward != nullptr)
            fftwf_destroy_plan (plans->forward);
        if (plans->inverse != nullptr)
            fftwf_destroy_plan (plans->inverse);
        throw std::runtime_error ("FFTW could not plan a transform of " + std::to_string (size) + " samples.");
    }
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock (plannerMutex());
    fftwf_destroy_plan (plans->forward);
    fftwf_destroy_plan (plans->inverse);
}

void RealFft::forward (const float* time, float* spectrum) const noexcept
{
    // r2c leaves its input alone in FFTW's default mode; the cast only satisfies the C signature.
    fftwf_execute_dft_r2c (plans->forward, const_cast<float*> (time), reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealFft::inverse (float* spectrum, float* time) const noexcept
{
    fftwf_execute_dft_c2r (plans->inverse, reinterpret_cast<fftwf_complex*> (spectrum), time);
}

} // namespace neural::ir
