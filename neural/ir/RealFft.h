#pragma once

#include <cstddef>
#include <memory>

namespace neural::ir
{

/** Frees memory obtained from FFTW's allocator. */
struct FftwFree
{
    void operator() (float* p) const noexcept;
};

/** A float array aligned for FFTW's vector code (and for AVX loads), zero-filled on allocation. */
using AlignedFloats = std::unique_ptr<float[], FftwFree>;

/** Allocates `count` zeroed floats aligned for FFTW. Throws std::bad_alloc when memory runs out. */
AlignedFloats allocateAlignedFloats (std::size_t count);

/** A forward and inverse real FFT of one size, in single precision (FFTW).

    Construction and destruction plan and release FFTW plans under a process-wide lock (FFTW's planner is not
    thread-safe), so they belong on the message or a worker thread. forward() and inverse() only execute the
    plans: they allocate nothing, take no lock and may run on the audio thread, on any number of threads at
    once. Plans are made without measuring, so the same size always gives the same arithmetic and the same
    results on a given machine.

    All arrays passed to forward() and inverse() must come from allocateAlignedFloats(). */
class RealFft
{
public:
    /** Plans a transform of `size` real samples (even, at least 2). Throws std::bad_alloc or
        std::runtime_error when FFTW cannot plan it. */
    explicit RealFft (int size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** Samples per transform. */
    int size() const noexcept { return n; }

    /** Complex bins per spectrum: size / 2 + 1. */
    int bins() const noexcept { return n / 2 + 1; }

    /** `time` (size() floats, left unchanged) to `spectrum` (bins() complex values, interleaved re, im).
        Unnormalised. */
    void forward (const float* time, float* spectrum) const noexcept;

    /** `spectrum` (bins() interleaved complex values, overwritten as scratch) to `time` (size() floats).
        Unnormalised: inverse (forward (x)) is size() * x. */
    void inverse (float* spectrum, float* time) const noexcept;

private:
    struct Plans;
    int n = 0;
    std::unique_ptr<Plans> plans;
};

} // namespace neural::ir
