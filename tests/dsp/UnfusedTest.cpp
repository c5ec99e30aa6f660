#include "dsp/Unfused.h"
#include "dsp/Lanes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// a x b + c where the fused and the separately rounded results differ: a x b = 1 + 2^-11 + 2^-24 exactly, which
// rounds to 1 + 2^-11 in single precision, so after adding c = -1 the 2^-24 is left out only when the product was
// rounded first.
constexpr float kA = 1.0f + 0x1p-12f, kB = 1.0f + 0x1p-12f, kC = -1.0f;

TEST(Unfused, AProductKeptApartRoundsBeforeTheSum)
{
    volatile float a = kA, b = kB, c = kC; // values the compiler cannot fold
    const float fused = std::fma(a, b, c);
    const float apart = tolvane::dsp::unfused(a * b) + c;
    EXPECT_EQ(apart, 0x1p-11f);
    EXPECT_NE(apart, fused);

    const tolvane::dsp::Floats8 lanes = tolvane::dsp::Floats8{} + a;
    const tolvane::dsp::Floats8 sums = tolvane::dsp::unfused(lanes * b) + c;
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(sums[k], apart);
}

TEST(Unfused, FusedRoundsOnceInEveryForm)
{
    using tolvane::dsp::fused;
    volatile float a = kA, b = kB, c = kC;
    const float once = std::fma(a, b, c);
    EXPECT_EQ(once, 0x1p-11f + 0x1p-24f);
    EXPECT_EQ(fused(a, b, c), once);
    const tolvane::dsp::Floats4 four =
        fused(tolvane::dsp::Floats4{} + a, tolvane::dsp::Floats4{} + b, tolvane::dsp::Floats4{} + c);
    const tolvane::dsp::Floats8 eight =
        fused(tolvane::dsp::Floats8{} + a, tolvane::dsp::Floats8{} + b, tolvane::dsp::Floats8{} + c);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(four[k], once);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(eight[k], once);
}
} // namespace
