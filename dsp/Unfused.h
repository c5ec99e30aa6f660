#pragma once

namespace tolvane::dsp
{

/** `x` as it is, kept in its register so that the compiler cannot fuse the operation that made it with the one that
    takes it: a product that has to round on its own before it is added stays a separate rounding, whatever the
    code around it lets the compiler contract. A float or a vector of floats. */
template <class Value>
[[gnu::always_inline]] inline Value unfused(Value x) noexcept
{
    asm("" : "+x"(x));
    return x;
}

} // namespace tolvane::dsp
