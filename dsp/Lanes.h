#pragma once

#include <cstring>

namespace tolvane::dsp
{

/** Eight floats as one vector (GCC's vector extension): the lanes the block forms of the DSP layer and the engines'
    side-by-side passes work in. Loads and stores go through memcpy, so any float array will do, aligned or not. */
using Floats8 = float __attribute__((vector_size(32)));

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
