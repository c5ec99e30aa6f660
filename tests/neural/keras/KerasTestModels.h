#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <vector>

/** Small model documents made in the tests, with random weights from a fixed seed. */
namespace keras_test
{

inline nlohmann::json randomMatrix(int rows, int cols, std::mt19937& rng, float scale)
{
    std::uniform_real_distribution<float> dist(-scale, scale);
    nlohmann::json m = nlohmann::json::array();
    for (int r = 0; r < rows; ++r)
    {
        nlohmann::json row = nlohmann::json::array();
        for (int c = 0; c < cols; ++c)
            row.push_back(dist(rng));
        m.push_back(row);
    }
    return m;
}

inline nlohmann::json randomVector(int n, std::mt19937& rng, float scale)
{
    std::uniform_real_distribution<float> dist(-scale, scale);
    nlohmann::json v = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
        v.push_back(dist(rng));
    return v;
}

inline nlohmann::json layer(const char* type, int outputs, nlohmann::json weights, const char* activation = "")
{
    return {{"type", type}, {"activation", activation}, {"shape", {nullptr, nullptr, outputs}}, {"weights", weights}};
}

inline nlohmann::json kerasLstm(int in, int hidden, std::mt19937& rng)
{
    return layer("lstm", hidden,
                 {randomMatrix(in, 4 * hidden, rng, 0.5f), randomMatrix(hidden, 4 * hidden, rng, 0.3f),
                  randomVector(4 * hidden, rng, 0.2f)});
}

inline nlohmann::json kerasDense(int in, int out, std::mt19937& rng, const char* activation = "")
{
    return layer("dense", out, {randomMatrix(in, out, rng, 0.5f), randomVector(out, rng, 0.1f)}, activation);
}

/** An AIDA-X document: in_shape [null, null, inputs] and the given layers. */
inline nlohmann::json aidaDocument(int inputs, std::vector<nlohmann::json> layers)
{
    return {{"in_shape", {nullptr, nullptr, inputs}}, {"layers", layers}};
}

/** A Proteus-layout state_dict for an LSTM of `hidden` units on `inputs` inputs. */
inline nlohmann::json torchStateDict(int inputs, int hidden, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    return {{"rec.weight_ih_l0", randomMatrix(4 * hidden, inputs, rng, 0.5f)},
            {"rec.weight_hh_l0", randomMatrix(4 * hidden, hidden, rng, 0.2f)},
            {"rec.bias_ih_l0", randomVector(4 * hidden, rng, 0.2f)},
            {"rec.bias_hh_l0", randomVector(4 * hidden, rng, 0.2f)},
            {"lin.weight", randomMatrix(1, hidden, rng, 0.3f)},
            {"lin.bias", randomVector(1, rng, 0.1f)}};
}

/** A test signal: a sine with noise and a jump, n samples. */
inline std::vector<float> signal(int n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> x((std::size_t)n);
    for (int i = 0; i < n; ++i)
        x[(std::size_t)i] = 0.6f * (float)std::sin(0.013 * i) + noise(rng) + (i > n / 2 ? 0.3f : 0.0f);
    return x;
}

} // namespace keras_test
