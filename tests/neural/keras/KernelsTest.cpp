#include "neural/keras/Kernels.h"
#include "neural/keras/LayersT.h"
#include "neural/keras/LstmRegisters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
namespace kernels = neural::keras::kernels;

// The activations must be exact to float precision: an approximation a few thousandths off changes how a
// recurrent model sounds.
TEST(Kernels, ActivationsAreAccurate)
{
    double sigmoidError = 0.0, tanhError = 0.0;
    for (double x = -30.0; x <= 30.0; x += 0.000731)
    {
        const auto f = (float)x;
        sigmoidError = std::max(sigmoidError, std::abs(kernels::sigmoid(f) - 1.0 / (1.0 + std::exp(-(double)f))));
        tanhError = std::max(tanhError, std::abs(kernels::tanh(f) - std::tanh((double)f)));
    }
    EXPECT_LT(sigmoidError, 2e-7);
    EXPECT_LT(tanhError, 3.5e-7);
    EXPECT_EQ(kernels::tanh(0.0f), 0.0f);
    EXPECT_NEAR(kernels::tanh(1e-6f), 1e-6f, 1e-12f); // small values keep their precision

    // Far out the functions saturate instead of overflowing.
    EXPECT_NEAR(kernels::tanh(1e30f), 1.0f, 3.5e-7f);
    EXPECT_LE(kernels::tanh(1e30f), 1.0f);
    EXPECT_NEAR(kernels::tanh(-1e30f), -1.0f, 3.5e-7f);
    EXPECT_NEAR(kernels::sigmoid(-1e30f), 0.0f, 2e-7f);

    // The vector forms give the scalar forms' results exactly.
    float v[16], w[16];
    for (int i = 0; i < 16; ++i)
        v[i] = w[i] = -7.0f + 0.93f * (float)i;
    kernels::tanhInPlace(v, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], kernels::tanh(w[i])) << w[i];
}

namespace reg = neural::keras::registers;

/** tanh x and sigmoid x as the register steps take them (sigmoid through the halved argument), 8 at a time. */
template <class Isa>
inline void registerActivations(const float* x, float* t, float* s, int n)
{
    using Tanh = reg::KerasTanh<Isa>;
    for (int i = 0; i + 8 <= n; i += 8)
    {
        const auto v = reg::load<reg::V8>(x + i);
        reg::store(t + i, reg::tanhOf<Tanh>(v));
        reg::store(s + i, reg::sigmoidOfHalfOf<Tanh>(v * 0.5f));
    }
}

#if NEURAL_KERAS_AVX512_PATH
NEURAL_KERAS_AVX512 void wideActivations(const float* x, float* t, float* s, int n)
{
    registerActivations<reg::Isa<true>>(x, t, s, n);
}
#endif

// The register steps take their quotients from a reciprocal estimate and one Newton step: the activations stay
// within 1e-6 of the exact functions (relative for tanh), with either instruction set.
TEST(Kernels, RegisterActivationsAreAccurate)
{
    std::vector<float> x;
    for (double v = -9.0; v <= 9.0; v += 0.0001)
        x.push_back((float)v);
    x.resize(x.size() / 8 * 8);
    std::vector<float> t(x.size()), s(x.size());
    const auto check = [&](const char* form)
    {
        double tanhError = 0.0, sigmoidError = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double exact = std::tanh((double)x[i]);
            tanhError = std::max(tanhError, std::abs(t[i] - exact) / std::max(std::abs(exact), 1e-30));
            sigmoidError = std::max(sigmoidError, std::abs(s[i] - 1.0 / (1.0 + std::exp(-(double)x[i]))));
        }
        EXPECT_LT(tanhError, 1e-6) << form;
        EXPECT_LT(sigmoidError, 1e-6) << form;
    };
    registerActivations<reg::Isa<false>>(x.data(), t.data(), s.data(), (int)x.size());
    check("AVX2");
#if NEURAL_KERAS_AVX512_PATH
    if (kernels::wideVectorsAvailable())
    {
        wideActivations(x.data(), t.data(), s.data(), (int)x.size());
        check("AVX-512");
    }
#endif
    // Far out they saturate.
    const float far[8] = {-1e30f, -50.0f, -8.5f, 0.0f, 1e-6f, 8.5f, 50.0f, 1e30f};
    registerActivations<reg::Isa<false>>(far, t.data(), s.data(), 8);
    EXPECT_NEAR(t[0], -1.0f, 3e-7f);
    EXPECT_EQ(t[3], 0.0f);
    EXPECT_NEAR(t[4], 1e-6f, 1e-12f);
    EXPECT_NEAR(t[7], 1.0f, 3e-7f);
    EXPECT_LE(t[7], 1.0f);
    EXPECT_NEAR(s[0], 0.0f, 2e-7f);
    EXPECT_NEAR(s[7], 1.0f, 2e-7f);
}

TEST(Kernels, DotProductCoversEveryLength)
{
    float a[21], b[21];
    for (int i = 0; i < 21; ++i)
    {
        a[i] = 0.5f + (float)i;
        b[i] = 1.0f / (1.0f + (float)i);
    }
    for (int n = 0; n <= 21; ++n)
    {
        double expected = 0.0;
        for (int i = 0; i < n; ++i)
            expected += (double)a[i] * b[i];
        EXPECT_NEAR(kernels::dot(a, b, n), expected, 1e-5) << n;
    }
}

} // namespace
