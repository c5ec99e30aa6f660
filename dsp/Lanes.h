#pragma once

#include <cstdint>
#include <cstring>

namespace tolvane::dsp
{

/** Eight floats as one vector (GCC's vector extension): the lanes the block forms of the DSP layer and the engines'
    side-by-side passes work in. Loads and stores go through memcpy, so any float array will do, aligned or not. */
using Floats8 = float __attribute__((vector_size(32)));

/** Eight 32-bit integers as one vector: indices and bit patterns beside a Floats8's lanes. */
using Ints8 = std::int32_t __attribute__((vector_size(32)));

/** Four doubles as one vector. */
using Doubles4 = double __attribute__((vector_size(32)));

/** Four floats and four 32-bit integers as one vector each: the half-width lanes beside a Doubles4's. */
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));

inline Floats8 loadFloats8(const float* p) noexcept
{
    Floats8 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void storeFloats8(float* p, Floats8 v) noexcept
{
    std::memcpy(p, &v, sizeof(v));
}

} // namespace tolvane::dsp
