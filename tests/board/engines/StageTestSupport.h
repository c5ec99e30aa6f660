#pragma once

#include "board/engines/engines.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace quorrel_engines::test
{

/** One pedal stage the suites run: its name and a maker. */
struct StageCase
{
    std::string name;
    std::function<std::unique_ptr<EngineAdapter>()> make;
};

/** Every stage of the board, in pedal order. */
inline std::vector<StageCase> allStages()
{
    return {
        {"pherrin", [] { return std::make_unique<PherrinAdapter>(); }},
        {"harnet", [] { return std::make_unique<GenericAdapter<quorrel::HarnetEngine>>(); }},
        {"wyndle", [] { return std::make_unique<GenericAdapter<quorrel::WyndleEngine>>(); }},
        {"tolsk", [] { return std::make_unique<GenericAdapter<quorrel::TolskEngine>>(); }},
        {"grilm", [] { return std::make_unique<GenericAdapter<quorrel::GrilmEngine>>(); }},
        {"krosset", [] { return std::make_unique<GenericAdapter<quorrel::KrossetEngine>>(); }},
        {"nemble", [] { return std::make_unique<GenericAdapter<quorrel::NembleEngine>>(); }},
        {"fessa", [] { return std::make_unique<GenericAdapter<quorrel::FessaEngine>>(); }},
    };
}

/** Uniform noise in [-amplitude, amplitude] from a fixed seed. */
inline std::vector<float> noise(std::size_t n, float amplitude = 1.0f, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> x(n);
    for (auto& v : x)
        v = d(rng);
    return x;
}

inline std::vector<float> sine(std::size_t n, double hz, double rate = 48000.0, float amplitude = 0.5f)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float)std::sin(2.0 * std::numbers::pi * hz * (double)i / rate);
    return x;
}

/** Stereo output of a stage fed `left` and `right` in blocks of `block`. */
struct Stereo
{
    std::vector<float> left, right;
};

inline Stereo
render(EngineAdapter& stage, const std::vector<float>& left, const std::vector<float>& right, int block = 128)
{
    Stereo out{std::vector<float>(left.size()), std::vector<float>(left.size())};
    for (std::size_t pos = 0; pos < left.size(); pos += (std::size_t)block)
    {
        const int n = (int)std::min<std::size_t>((std::size_t)block, left.size() - pos);
        stage.process(left.data() + pos, right.data() + pos, out.left.data() + pos, out.right.data() + pos, n);
    }
    return out;
}

inline Stereo render(EngineAdapter& stage, const std::vector<float>& mono, int block = 128)
{
    return render(stage, mono, mono, block);
}

inline double rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, x.size());
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += (double)x[i] * x[i];
    return to > from ? std::sqrt(sum / (double)(to - from)) : 0.0;
}

inline double peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, x.size());
    double p = 0.0;
    for (std::size_t i = from; i < to; ++i)
        p = std::max(p, (double)std::abs(x[i]));
    return p;
}

inline bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

/** RMS of consecutive windows of `window` samples. */
inline std::vector<double> envelope(const std::vector<float>& x, std::size_t window)
{
    std::vector<double> e;
    for (std::size_t pos = 0; pos + window <= x.size(); pos += window)
        e.push_back(rms(x, pos, pos + window));
    return e;
}

} // namespace quorrel_engines::test
