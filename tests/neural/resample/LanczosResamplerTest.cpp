#include "neural/resample/LanczosResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using neural::resample::LanczosResampler;

double lanczos(double u)
{
    if (u == 0.0)
        return 1.0;
    if (std::abs(u) >= 12.0)
        return 0.0;
    return 12.0 * std::sin(M_PI * u) * std::sin(M_PI * u / 12.0) / (M_PI * M_PI * u * u);
}

/** y[j] = sum_n x[n] L(j * step - 1 - n), in double: the definition the resampler follows. */
double direct(const std::vector<float>& x, double step, int j)
{
    const double t = j * step - 1.0;
    double sum = 0.0;
    for (int n = (int)std::floor(t) - 12; n <= (int)std::floor(t) + 12; ++n)
        if (n >= 0 && n < (int)x.size())
            sum += x[(std::size_t)n] * lanczos(t - n);
    return sum;
}

TEST(LanczosResampler, FollowsTheKernelDefinition)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(3000);
    for (auto& s : x)
        s = dist(rng);

    // The long steps (a host far above the model's rate) leave the next output beyond everything buffered.
    for (double step : {160.0 / 147.0, 147.0 / 160.0, 0.5, 1.0, 2.0, 0.7315, 48.0, 96.0, 250.0})
    {
        LanczosResampler r;
        r.prepare(step, 100);
        std::vector<float> y;
        float out[400];
        for (std::size_t pos = 0; pos < x.size(); pos += 100)
        {
            r.push(x.data() + pos, 100);
            const int n = r.pull(out, 400);
            y.insert(y.end(), out, out + n);
        }
        double worst = 0.0;
        for (int j = 0; j < (int)y.size(); ++j)
            worst = std::max(worst, std::abs(y[(std::size_t)j] - direct(x, step, j)));
        EXPECT_LT(worst, 2e-6) << "step " << step;
        // Everything with more than 13 samples of input beyond its time came out.
        EXPECT_EQ((int)y.size(), (int)std::ceil((3000.0 - 13.0) / step)) << "step " << step;
    }
}

TEST(LanczosResampler, OutputIsReadyExactlyWhenEnoughInputArrived)
{
    for (double step : {160.0 / 147.0, 0.5, 2.5})
    {
        LanczosResampler r;
        r.prepare(step, 64);
        for (int pushed = 0; pushed <= 60; ++pushed)
        {
            int ready = 0;
            while (LanczosResampler::inputsNeeded(ready, step) <= pushed)
                ++ready;
            EXPECT_EQ(r.available(), ready) << "step " << step << ", " << pushed << " pushed";
            r.pushSilence(1);
        }
        float sink[128];
        const int ready = r.available();
        EXPECT_EQ(r.skip(3), 3);
        EXPECT_EQ(r.pull(sink, 128), ready - 3);
        EXPECT_EQ(r.available(), 0);
    }
}

} // namespace
