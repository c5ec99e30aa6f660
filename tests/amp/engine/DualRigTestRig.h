#pragma once

// A dual rig prepared for tests, its models and a block-by-block player.

#include "amp/engine/dual_rig/DualRig.h"
#include "tests/amp/engine/TestModels.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vantrel::test
{

constexpr double kRate = 48000.0;

/** A stereo render. */
struct Stereo
{
    std::vector<float> left, right;
};

/** A dual rig at 48 kHz with the gates off, its models and a block-by-block player. */
struct Rig
{
    explicit Rig(int maxBlock = 512, bool mono = false)
    {
        rig.params.gate = 0;
        rig.monoOutput = mono;
        rig.prepare({kRate, maxBlock});
    }

    template <class M>
    M* put(VantrelEngine& engine, VantrelEngine::Stage& stage, std::unique_ptr<M> model)
    {
        M* raw = model.get();
        retired.push_back(engine.install(stage, std::move(model), false));
        return raw;
    }

    /** Plays `left` and `right` in place in blocks of `block` samples; `before` runs ahead of every block. */
    template <class Before>
    Stereo play(std::vector<float> left, std::vector<float> right, int block, Before before)
    {
        for (std::size_t o = 0; o < left.size(); o += static_cast<std::size_t>(block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - o));
            before(o);
            rig.pushEngineParams();
            rig.process(left.data() + o, right.data() + o, left.data() + o, right.data() + o, n);
        }
        return {std::move(left), std::move(right)};
    }

    Stereo play(const std::vector<float>& x, int block = 256)
    {
        return play(x, x, block, [](std::size_t) {});
    }

    DualRig rig;
    std::vector<std::unique_ptr<VantrelEngine::RetiredModels>> retired;
};

/** Largest |x[i] - y[i]| over [from, to). */
inline double
largestDifference(const std::vector<float>& x, const std::vector<float>& y, std::size_t from, std::size_t to)
{
    double worst = 0.0;
    for (std::size_t i = from; i < to; ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(x[i] - y[i])));
    return worst;
}

} // namespace vantrel::test
