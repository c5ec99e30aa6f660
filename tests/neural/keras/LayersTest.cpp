#include "neural/keras/Layers.h"
#include "neural/keras/LayersT.h"
#include "neural/keras/ModelError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace neural::keras;

std::vector<float> randomValues(std::size_t n, std::mt19937& rng, float scale)
{
    std::uniform_real_distribution<float> dist(-scale, scale);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

double sigmoid(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}

LstmWeights randomLstm(int in, int hidden, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    return {in, hidden, randomValues((std::size_t)(in * 4 * hidden), rng, 0.6f),
            randomValues((std::size_t)(hidden * 4 * hidden), rng, 0.3f),
            randomValues(4 * (std::size_t)hidden, rng, 0.3f)};
}

GruWeights randomGru(int in, int hidden, bool resetAfter, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    const auto n3 = 3 * (std::size_t)hidden;
    GruWeights g{in,
                 hidden,
                 resetAfter,
                 randomValues((std::size_t)in * n3, rng, 0.6f),
                 randomValues((std::size_t)hidden * n3, rng, 0.3f),
                 randomValues(n3, rng, 0.3f),
                 randomValues(n3, rng, 0.3f)};
    if (!resetAfter)
        std::fill(g.recurrentBias.begin(), g.recurrentBias.end(), 0.0f);
    return g;
}

/** Keras' LSTM step in double: gates i, f, c, o from x W + h U + b. */
void referenceLstm(const LstmWeights& w, const std::vector<double>& x, std::vector<double>& h, std::vector<double>& c)
{
    const int n = w.hidden;
    std::vector<double> z(4 * (std::size_t)n);
    for (int g = 0; g < 4 * n; ++g)
    {
        double s = w.bias[(std::size_t)g];
        for (int i = 0; i < w.in; ++i)
            s += x[(std::size_t)i] * w.kernel[(std::size_t)(i * 4 * n + g)];
        for (int j = 0; j < n; ++j)
            s += h[(std::size_t)j] * w.recurrent[(std::size_t)(j * 4 * n + g)];
        z[(std::size_t)g] = s;
    }
    for (int k = 0; k < n; ++k)
    {
        const double i = sigmoid(z[(std::size_t)k]), f = sigmoid(z[(std::size_t)(n + k)]);
        const double g = std::tanh(z[(std::size_t)(2 * n + k)]), o = sigmoid(z[(std::size_t)(3 * n + k)]);
        c[(std::size_t)k] = f * c[(std::size_t)k] + i * g;
        h[(std::size_t)k] = o * std::tanh(c[(std::size_t)k]);
    }
}

/** Keras' GRU step in double, gates z, r, h; reset after or before the recurrent product. */
void referenceGru(const GruWeights& w, const std::vector<double>& x, std::vector<double>& h)
{
    const int n = w.hidden;
    auto fromInput = [&](int g)
    {
        double s = w.inputBias[(std::size_t)g];
        for (int i = 0; i < w.in; ++i)
            s += x[(std::size_t)i] * w.kernel[(std::size_t)(i * 3 * n + g)];
        return s;
    };
    auto fromState = [&](int g, const std::vector<double>& state)
    {
        double s = w.recurrentBias[(std::size_t)g];
        for (int j = 0; j < n; ++j)
            s += state[(std::size_t)j] * w.recurrent[(std::size_t)(j * 3 * n + g)];
        return s;
    };
    std::vector<double> z((std::size_t)n), r((std::size_t)n), rh((std::size_t)n), next((std::size_t)n);
    for (int k = 0; k < n; ++k)
    {
        z[(std::size_t)k] = sigmoid(fromInput(k) + fromState(k, h));
        r[(std::size_t)k] = sigmoid(fromInput(n + k) + fromState(n + k, h));
        rh[(std::size_t)k] = r[(std::size_t)k] * h[(std::size_t)k];
    }
    for (int k = 0; k < n; ++k)
    {
        const double candidate = w.resetAfter
                                     ? std::tanh(fromInput(2 * n + k) + r[(std::size_t)k] * fromState(2 * n + k, h))
                                     : std::tanh(fromInput(2 * n + k) + fromState(2 * n + k, rh));
        next[(std::size_t)k] = z[(std::size_t)k] * h[(std::size_t)k] + (1.0 - z[(std::size_t)k]) * candidate;
    }
    h = next;
}

TEST(LstmLayer, FollowsKerasGateOrderAndResets)
{
    const auto w = randomLstm(2, 7, 11);
    LstmLayer layer(w);
    std::vector<double> h(7), c(7);
    std::mt19937 rng(5);
    const auto inputs = randomValues(2 * 300, rng, 1.0f);
    for (int pass = 0; pass < 2; ++pass)
    {
        layer.reset();
        std::fill(h.begin(), h.end(), 0.0);
        std::fill(c.begin(), c.end(), 0.0);
        double worst = 0.0;
        float out[7];
        for (int t = 0; t < 300; ++t)
        {
            layer.forward(&inputs[(std::size_t)(2 * t)], out);
            referenceLstm(w, {inputs[(std::size_t)(2 * t)], inputs[(std::size_t)(2 * t + 1)]}, h, c);
            for (int k = 0; k < 7; ++k)
                worst = std::max(worst, std::abs(out[k] - h[(std::size_t)k]));
        }
        EXPECT_LT(worst, 2e-6) << "pass " << pass;
    }
}

TEST(GruLayer, FollowsKerasWithTheResetGateAfterOrBefore)
{
    for (bool resetAfter : {true, false})
    {
        const auto w = randomGru(3, 6, resetAfter, 21);
        GruLayer layer(w);
        std::vector<double> h(6);
        std::mt19937 rng(8);
        const auto inputs = randomValues(3 * 300, rng, 1.0f);
        double worst = 0.0;
        float out[6];
        for (int t = 0; t < 300; ++t)
        {
            const float* x = &inputs[(std::size_t)(3 * t)];
            layer.forward(x, out);
            referenceGru(w, {x[0], x[1], x[2]}, h);
            for (int k = 0; k < 6; ++k)
                worst = std::max(worst, std::abs(out[k] - h[(std::size_t)k]));
        }
        EXPECT_LT(worst, 2e-6) << (resetAfter ? "reset after" : "reset before");
    }
}

// The LSTM twin takes its quotients from a refined reciprocal estimate and sums in another order, so it follows
// its run-time form to within rounding; the dense twin gives the same values.
TEST(LayersT, TwinsMatchTheirRunTimeForms)
{
    const auto w = randomLstm(3, 12, 4);
    std::mt19937 rng(9);
    DenseWeights d{12, 2, randomValues(24, rng, 0.5f), randomValues(2, rng, 0.5f)};
    DenseLayer denseRunTime(d);
    DenseLayerT<12, 2> denseTwin;
    denseTwin.setWeights(d);
    const auto inputs = randomValues(3 * 500, rng, 1.0f);

    std::vector<bool> widths{false};
    if (kernels::wideVectorsAvailable())
        widths.push_back(true);
    for (const bool wide : widths)
    {
        kernels::allowWideVectors(wide);
        LstmLayer runTime(w);
        LstmLayerT<3, 12> twin;
        twin.setWeights(w);
        float h[12], y1[2], y2[2];
        double worst = 0.0;
        for (int t = 0; t < 500; ++t)
        {
            runTime.forward(&inputs[(std::size_t)(3 * t)], h);
            twin.forward(&inputs[(std::size_t)(3 * t)]);
            for (int k = 0; k < 12; ++k)
                worst = std::max(worst, (double)std::abs(h[k] - twin.outputs()[k]));
            denseRunTime.forward(h, y1);
            denseTwin.forward(h, y2);
            ASSERT_EQ(y1[0], y2[0]);
            ASSERT_EQ(y1[1], y2[1]);
        }
        EXPECT_LE(worst, 1e-5) << (wide ? "AVX-512" : "AVX2");
        // The padded units stay at 0.
        for (int k = 12; k < LstmLayerT<3, 12>::frameFloats; ++k)
            EXPECT_EQ(twin.outputs()[k], 0.0f) << k;
    }
    neural::nam::wide::chooseWidth(neural::nam::wide::Width::fastest);
    LstmLayerT<2, 12> wrongSize;
    EXPECT_THROW(wrongSize.setWeights(w), ModelError);
}

TEST(ActivationLayer, AppliesEachActivation)
{
    const std::vector<float> x{-3.0f, -0.5f, 0.0f, 0.25f, 2.0f};
    const struct
    {
        const char* name;
        double (*f)(double);
    } cases[] = {
        {"", [](double v) { return v; }},
        {"linear", [](double v) { return v; }},
        {"tanh", [](double v) { return std::tanh(v); }},
        {"relu", [](double v) { return std::max(v, 0.0); }},
        {"sigmoid", [](double v) { return 1.0 / (1.0 + std::exp(-v)); }},
        {"elu", [](double v) { return v > 0.0 ? v : std::expm1(v); }},
    };
    for (const auto& c : cases)
    {
        ActivationLayer layer(5, activationFromName(c.name));
        std::vector<float> y(5);
        layer.forward(x.data(), y.data());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(y[i], c.f(x[i]), 2e-7) << c.name << " of " << x[i];
    }

    ActivationLayer softmax(5, Activation::softmax);
    std::vector<float> y(5);
    softmax.forward(x.data(), y.data());
    double total = 0.0;
    for (float v : x)
        total += std::exp((double)v);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], std::exp((double)x[i]) / total, 1e-7);

    EXPECT_THROW(activationFromName("swish"), UnsupportedLayerError);
}

TEST(PReluLayer, ScalesNegativeValuesPerChannelOrShared)
{
    const float x[3] = {-2.0f, 1.0f, -1.0f};
    float y[3];
    PReluLayer perChannel(3, {0.1f, 0.2f, 0.3f});
    perChannel.forward(x, y);
    EXPECT_FLOAT_EQ(y[0], -0.2f);
    EXPECT_FLOAT_EQ(y[1], 1.0f);
    EXPECT_FLOAT_EQ(y[2], -0.3f);
    PReluLayer shared(3, {0.5f});
    shared.forward(x, y);
    EXPECT_FLOAT_EQ(y[0], -1.0f);
    EXPECT_FLOAT_EQ(y[2], -0.5f);
}

} // namespace
