#pragma once

#include "plugins/tinsmor/TinsmorChorus.h"
#include "plugins/tinsmor/TinsmorPedal.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace tolvane::test::tinsmor_engine
{

/** Both outputs of one run. */
struct Stereo
{
    std::vector<float> left, right;
};

/** The chorus at the defaults of the "Subtle" check: rate, blend and spread 0.5, "Digital", warp 0.5, cavern off. */
inline tinsmor::TinsmorChorus::Params subtleDigital()
{
    tinsmor::TinsmorChorus::Params p;
    p.mode = 0;
    p.character = 0;
    return p;
}

/** A chorus prepared at `rate` with `params`. */
inline std::unique_ptr<tinsmor::TinsmorChorus> preparedChorus(const tinsmor::TinsmorChorus::Params& params,
                                                              float rate = 48000.0f)
{
    auto chorus = std::make_unique<tinsmor::TinsmorChorus>();
    chorus->params = params;
    chorus->prepare(rate);
    return chorus;
}

/** Renders the same signal on both inputs through the chorus in blocks of `block`. */
inline Stereo render(tinsmor::TinsmorChorus& chorus, const std::vector<float>& in, int block = 64)
{
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (std::size_t start = 0; start < in.size(); start += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - start));
        chorus.process(in.data() + start, in.data() + start, out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

/** A sine of `hz` at `rate`, `seconds` long, with amplitude `gain`. */
inline std::vector<float> sine(double hz, double rate, double seconds, float gain = 0.5f)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = gain * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

/** Unit impulses every `spacing` samples, `length` samples in all, the first at `first`. */
inline std::vector<float> impulses(std::size_t length, std::size_t spacing, std::size_t first = 0)
{
    std::vector<float> out(length, 0.0f);
    for (std::size_t i = first; i < length; i += spacing)
        out[i] = 1.0f;
    return out;
}

/** The largest step between neighbouring samples in [from, to). */
inline float largestStep(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float worst = 0.0f;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, x.size()); ++i)
        worst = std::max(worst, std::fabs(x[i] - x[i - 1]));
    return worst;
}

/** Local maxima of |x| in [from, to) above `floor`, as fractional positions (a parabola through the peak and
    its neighbours), at least `gap` samples apart (the larger one wins). */
inline std::vector<double>
peaks(const std::vector<float>& x, std::size_t from, std::size_t to, float floor, std::size_t gap = 6)
{
    std::vector<std::pair<float, double>> found;
    for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < std::min(to, x.size()); ++i)
    {
        const float a = std::fabs(x[i - 1]), b = std::fabs(x[i]), c = std::fabs(x[i + 1]);
        if (b > floor && b >= a && b > c)
        {
            const float denominator = a - 2.0f * b + c;
            const double shift = denominator != 0.0f ? 0.5 * (a - c) / denominator : 0.0;
            found.emplace_back(b, static_cast<double>(i) + shift);
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& p, const auto& q) { return p.first > q.first; });
    std::vector<double> kept;
    for (const auto& [height, at] : found)
        if (std::none_of(kept.begin(), kept.end(), [&](double k) { return std::fabs(k - at) < double(gap); }))
            kept.push_back(at);
    std::sort(kept.begin(), kept.end());
    return kept;
}

} // namespace tolvane::test::tinsmor_engine
