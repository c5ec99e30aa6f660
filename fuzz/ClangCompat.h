#pragma once

// Included first into every file of the fuzz build (clang). The engines' register kernels permute vector lanes
// with GCC's __builtin_shuffle, of one vector or two, which clang lacks; here it becomes a lane loop with the same
// meaning (each output lane takes the input lane its mask names, the mask taken modulo the lane count, or twice it
// for two vectors), which clang turns back into a permute. Other builds never see this file.

#if defined(__clang__) && defined(__cplusplus) && !defined(__builtin_shuffle)

namespace tolvane::fuzz::compat
{
template <typename Vector, typename Mask>
[[gnu::always_inline]] inline Vector shuffle(Vector vector, Mask mask) noexcept
{
    constexpr int lanes = static_cast<int>(sizeof(Vector) / sizeof(vector[0]));
    Vector out = vector;
    for (int lane = 0; lane < lanes; ++lane)
        out[lane] = vector[static_cast<int>(mask[lane]) & (lanes - 1)];
    return out;
}

/** The two-vector form: mask values below the lane count pick from `first`, the next ones from `second` (the mask
    taken modulo twice the lane count). */
template <typename Vector, typename Mask>
[[gnu::always_inline]] inline Vector shuffle(Vector first, Vector second, Mask mask) noexcept
{
    constexpr int lanes = static_cast<int>(sizeof(Vector) / sizeof(first[0]));
    Vector out = first;
    for (int lane = 0; lane < lanes; ++lane)
    {
        const int from = static_cast<int>(mask[lane]) & (2 * lanes - 1);
        out[lane] = from < lanes ? first[from] : second[from - lanes];
    }
    return out;
}
} // namespace tolvane::fuzz::compat

#define __builtin_shuffle(...) ::tolvane::fuzz::compat::shuffle(__VA_ARGS__)

#endif
