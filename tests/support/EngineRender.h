#pragma once

#include <algorithm>
#include <vector>

namespace tolvane::test
{

/** What a stereo engine rendered, one buffer a channel. */
struct Stereo
{
    std::vector<float> left, right;
};

/** Runs `inL`/`inR` through any engine with `process (inL, inR, outL, outR, n)` in blocks of `block` samples (the
    last one shorter), as a host would hand them. */
template <class Engine>
Stereo render(Engine& e, const std::vector<float>& inL, const std::vector<float>& inR, int block = 64)
{
    Stereo out{std::vector<float>(inL.size()), std::vector<float>(inR.size())};
    const int n = static_cast<int>(inL.size());
    for (int at = 0; at < n; at += block)
    {
        const int len = std::min(block, n - at);
        e.process(inL.data() + at, inR.data() + at, out.left.data() + at, out.right.data() + at, len);
    }
    return out;
}

/** The same signal on both inputs. */
template <class Engine>
Stereo render(Engine& e, const std::vector<float>& in, int block = 64)
{
    return render(e, in, in, block);
}

} // namespace tolvane::test
